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

// Where no thread can be started, the digest is read here and now: the
// log is never the reason a copy fails.
std::shared_future<std::optional<std::string>> Sha256OfAlongside(const FileLocation& file) {
  auto fd = std::make_shared<common::UniqueFd>(OpenToDigest(file));
  try {
    return std::async(std::launch::async, [fd] { return DigestOf(*fd); });
  } catch (const std::system_error&) {
    std::promise<std::optional<std::string>> digest;
    digest.set_value(DigestOf(*fd));
    return digest.get_future().share();
  }
}

}  // namespace setup
