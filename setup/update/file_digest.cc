#include "update/file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

#include "common/unique_fd.h"
#include "config/manifest.h"
#include "update/disk_folder.h"

namespace setup {

std::optional<std::string> Sha256Of(const FileLocation& file) {
  int folder = -1;
  try {
    folder = OnDisk(*file.folder).fd();
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  common::UniqueFd fd(::openat(folder, file.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::optional<ManifestFile> digest = DigestOfOpenFile(fd.get());
  if (!digest) return std::nullopt;
  return digest->sha256;
}

}  // namespace setup
