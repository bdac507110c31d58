#include "config/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/configuration.h"
#include "config/state_folder.h"

namespace setup {
namespace {

using common::UniqueFd;

[[noreturn]] void RefuseLockFile(const std::string& path, const std::string& why) {
  throw ConfigurationError("The lock " + path + " cannot be used: " + why);
}

// The lock file, made where missing; one that someone else made or could
// open is refused rather than shared.
UniqueFd OpenLockFile(int state, const std::string& name, const std::string& path) {
  UniqueFd fd(::openat(state, name.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (fd.get() < 0) RefuseLockFile(path, std::strerror(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) RefuseLockFile(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) RefuseLockFile(path, "it is not a regular file");
  if (st.st_uid != ::geteuid()) RefuseLockFile(path, "it belongs to another account");
  if (st.st_nlink != 1) RefuseLockFile(path, "it has other names (hard links)");
  if ((st.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0)
    RefuseLockFile(path, std::strerror(errno));
  return fd;
}

}  // namespace

std::unique_ptr<InstallationLock> InstallationLock::Take(const std::string& ep_folder,
                                                         const std::string& state_folder) {
  // The installation as the run opens it, a link to it followed: the same
  // folder by any path gets the same lock.
  struct stat ep;
  if (::stat(ep_folder.c_str(), &ep) != 0 || !S_ISDIR(ep.st_mode)) return nullptr;
  UniqueFd state = OpenStateFolder(state_folder);
  std::string name = LockNameFor(ep.st_dev, ep.st_ino);
  UniqueFd fd = OpenLockFile(state.get(), name, state_folder + "/" + name);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    if (error == EINTR) continue;
    if (error == EWOULDBLOCK)
      throw ConfigurationError("Another update of " + ep_folder + " is running.");
    // A file system without flock cannot hold two runs apart either way;
    // going on is no worse than the installer has always been.
    return nullptr;
  }
  return std::unique_ptr<InstallationLock>(new InstallationLock(std::move(fd)));
}

}  // namespace setup
