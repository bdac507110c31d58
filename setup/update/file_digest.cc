#include "update/file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

#include "common/unique_fd.h"
#include "config/manifest.h"
#include "update/disk_folder.h"

namespace setup {

namespace {

// The regular file there, opened without following a link; invalid for
// anything else.
common::UniqueFd OpenToDigest(const FileLocation& file) {
  int folder = -1;
  try {
    folder = OnDisk(*file.folder).fd();
  } catch (const std::invalid_argument&) {
    return common::UniqueFd();
  }
  common::UniqueFd fd(::openat(folder, file.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return fd;
}

std::optional<std::string> DigestOf(const common::UniqueFd& fd) {
  if (fd.get() < 0) return std::nullopt;
  std::optional<ManifestFile> digest = DigestOfOpenFile(fd.get());
  if (!digest) return std::nullopt;
  return digest->sha256;
}

}  // namespace

std::optional<std::string> Sha256Of(const FileLocation& file) {
  return DigestOf(OpenToDigest(file));
}

std::shared_future<std::optional<std::string>> Sha256OfAlongside(const FileLocation& file) {
  return std::async(std::launch::async, [fd = OpenToDigest(file)] { return DigestOf(fd); });
}

}  // namespace setup
