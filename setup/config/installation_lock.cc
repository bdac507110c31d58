#include "config/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "config/configuration.h"

namespace setup {

std::unique_ptr<InstallationLock> InstallationLock::Take(const std::string& ep_folder) {
  int fd = open(ep_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    if (error == EINTR) continue;
    close(fd);
    if (error == EWOULDBLOCK)
      throw ConfigurationError("Another update of " + ep_folder + " is running.");
    // A file system without flock cannot hold two runs apart either way;
    // going on is no worse than the installer has always been.
    return nullptr;
  }
  return std::unique_ptr<InstallationLock>(new InstallationLock(fd));
}

InstallationLock::~InstallationLock() { close(fd_); }

}  // namespace setup
