// The SHA-256 digest of a file as it is now, for the log of runs: the file
// a copy is about to replace, or a package file without a manifest to take
// its digest from. Looked at through its open folder, never through a link,
// and only when it is a regular file.
#ifndef SETUP_UPDATE_FILE_DIGEST_H_
#define SETUP_UPDATE_FILE_DIGEST_H_

#include <optional>
#include <string>

#include "update/file_system.h"

namespace setup {

// Lower-case hex; nothing when the file cannot be read, or lies on a file
// system that is not the disk.
std::optional<std::string> Sha256Of(const FileLocation& file);

}  // namespace setup

#endif  // SETUP_UPDATE_FILE_DIGEST_H_
