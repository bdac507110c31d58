#include "config/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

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

// What /proc/PID/comm says, the newline left off; empty when it cannot be
// read (the process has ended, or /proc is not there).
std::string CommandOf(long process) {
  std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// " It is held by process PID (name)." or nothing, for the message.
std::string HolderOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return "";
  std::ifstream list("/proc/locks");
  std::stringstream locks;
  locks << list.rdbuf();
  std::optional<long> holder =
      FlockHolderIn(locks.str(), major(st.st_dev), minor(st.st_dev), st.st_ino);
  if (!holder) return "";
  std::string name = CommandOf(*holder);
  return " It is held by process " + std::to_string(*holder) +
         (name.empty() ? "." : " (" + name + ").");
}

}  // namespace

std::optional<long> FlockHolderIn(std::string_view proc_locks, unsigned major, unsigned minor,
                                  unsigned long long inode) {
  std::istringstream lines{std::string(proc_locks)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> word;
    for (std::string w; words >> w;) word.push_back(w);
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:131090 0 EOF"
    if (word.size() < 6 || word[1] != "FLOCK") continue;
    unsigned file_major = 0, file_minor = 0;
    unsigned long long file_inode = 0;
    long process = 0;
    char end = 0;
    if (std::sscanf(word[5].c_str(), "%x:%x:%llu%c", &file_major, &file_minor, &file_inode, &end) !=
            3 ||
        std::sscanf(word[4].c_str(), "%ld%c", &process, &end) != 1)
      continue;
    if (file_major == major && file_minor == minor && file_inode == inode && process > 0)
      return process;
  }
  return std::nullopt;
}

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
      throw ConfigurationError("Another update of " + ep_folder + " is running." +
                               HolderOf(fd.get()));
    // A file system without flock cannot hold two runs apart either way;
    // going on is no worse than the installer has always been.
    return nullptr;
  }
  return std::unique_ptr<InstallationLock>(new InstallationLock(std::move(fd)));
}

}  // namespace setup
