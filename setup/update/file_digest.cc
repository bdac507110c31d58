/*
 * Opens a file through its folder's descriptor for a SHA-256 digest or a stamp, and gives nothing
 * for anything that is not a regular file on the disk. The variants that work alongside open the
 * file immediately and pass the descriptor to a std::async task, so the digest is of the file that
 * was opened even if its name later goes to another. Sha256OfAlongsideStamped takes the stamp from
 * the same descriptor, so the stamp and the digest describe the same file.
 */
#include "update/file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <system_error>

#include "common/unique_fd.h"
#include "config/manifest.h"
#include "update/disk_folder.h"

namespace setup {

namespace {

// The regular file there, opened without following a link; invalid for
// anything else.
common::UniqueFd OpenToDigest(const FileLocation& file) {
  // A folder that OnDisk rejects with std::invalid_argument yields an invalid descriptor rather
  // than an error.
  int folder = -1;
  try {
    folder = OnDisk(*file.folder).fd();
  } catch (const std::invalid_argument&) {
    return common::UniqueFd();
  }
  common::UniqueFd fd(::openat(folder, file.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  // A failed open, a failed fstat and a file that is not regular all give an invalid descriptor.
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return fd;
}

FileStamp StampFrom(const struct stat& st) {
  return {IdentityOf(st),          st.st_size,          st.st_mtim.tv_sec,
          st.st_mtim.tv_nsec,      st.st_ctim.tv_sec,   st.st_ctim.tv_nsec};
}

std::optional<std::string> DigestOf(const common::UniqueFd& fd) {
  // An invalid descriptor gives nothing without any attempt to read.
  if (fd.get() < 0) return std::nullopt;
  std::optional<ManifestFile> digest = DigestOfOpenFile(fd.get());
  if (!digest) return std::nullopt;
  return digest->sha256;
}

// Where no thread can be started, the digest is read here and now: the
// log is never the reason a copy fails.
std::shared_future<std::optional<std::string>> DigestAlongside(
    std::shared_ptr<common::UniqueFd> fd) {
  try {
    // The task holds its own copy of the shared pointer, so the descriptor stays open until the
    // digest is done, whatever the caller does with its copy.
    return std::async(std::launch::async, [fd] { return DigestOf(*fd); });
  } catch (const std::system_error&) {
    // std::async throws std::system_error when it cannot start a thread; the digest is then
    // computed here and returned as an already ready future.
    std::promise<std::optional<std::string>> digest;
    digest.set_value(DigestOf(*fd));
    return digest.get_future().share();
  }
}

}  // namespace

std::optional<std::string> Sha256Of(const FileLocation& file) {
  return DigestOf(OpenToDigest(file));
}

std::shared_future<std::optional<std::string>> Sha256OfAlongside(const FileLocation& file) {
  return DigestAlongside(std::make_shared<common::UniqueFd>(OpenToDigest(file)));
}

std::optional<FileStamp> StampOf(const FileLocation& file) {
  common::UniqueFd fd = OpenToDigest(file);
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return std::nullopt;
  return StampFrom(st);
}

EarlyDigest Sha256OfAlongsideStamped(const FileLocation& file) {
  auto fd = std::make_shared<common::UniqueFd>(OpenToDigest(file));
  EarlyDigest early;
  struct stat st {};
  // When the file could not be opened or stat'ed the stamp stays empty, and the digest still
  // started gives nothing.
  if (fd->get() >= 0 && ::fstat(fd->get(), &st) == 0) early.stamp = StampFrom(st);
  early.sha256 = DigestAlongside(std::move(fd));
  return early;
}

}  // namespace setup
