// The SHA-256 digest of a file as it is now, for the log of runs: the file
// a copy is about to replace (the new file's is taken as it is written). Looked at through its open folder, never through a link,
// and only when it is a regular file.
#ifndef SETUP_UPDATE_FILE_DIGEST_H_
#define SETUP_UPDATE_FILE_DIGEST_H_

#include <future>
#include <optional>
#include <string>

#include "update/file_system.h"

namespace setup {

// Lower-case hex; nothing when the file cannot be read, or lies on a file
// system that is not the disk.
std::optional<std::string> Sha256Of(const FileLocation& file);

// The same, read on a thread of its own while the caller goes on: the file
// is opened here and now, so that the digest is of the file as it is now,
// even when its name is given to another file before the digest is done.
// A copy over it then takes no longer for the digest.
std::shared_future<std::optional<std::string>> Sha256OfAlongside(const FileLocation& file);

}  // namespace setup

#endif  // SETUP_UPDATE_FILE_DIGEST_H_
