// The SHA-256 digest of a file as it is now, for the log of runs: the file
// a copy is about to replace (the new file's is taken as it is written).
// Looked at through its open folder, never through a link, and only when it
// is a regular file.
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

// What a file was at one moment: the same file, its size and its times of
// change. A file written to since, or another file put under its name,
// has another stamp.
struct FileStamp {
  FileIdentity identity;
  long long size = 0;
  long long modified_seconds = 0;
  long long modified_nanoseconds = 0;
  long long changed_seconds = 0;
  long long changed_nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file there; nothing for anything else.
std::optional<FileStamp> StampOf(const FileLocation& file);

// A digest begun ahead of time, with the stamp of the file as it was
// opened for it: it is the digest of the file there later only while the
// file there has that stamp.
struct EarlyDigest {
  std::shared_future<std::optional<std::string>> sha256;
  std::optional<FileStamp> stamp;
};
EarlyDigest Sha256OfAlongsideStamped(const FileLocation& file);

}  // namespace setup

#endif  // SETUP_UPDATE_FILE_DIGEST_H_
