// Only one update of an installation runs at a time: the lock is an flock on
// the installation's lock file in setup's state folder (config/state_folder.h),
// where no other account can open it, held until the holder is destroyed or
// the process ends. Nothing of the lock is ever in the installation.
#ifndef SETUP_CONFIG_INSTALLATION_LOCK_H_
#define SETUP_CONFIG_INSTALLATION_LOCK_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace setup {

// The process that holds the flock on the file at `major`:`minor`, `inode`,
// as the kernel's list of locks (/proc/locks) names it; nothing when the
// list names none. Waiters ("->") hold nothing.
std::optional<long> FlockHolderIn(std::string_view proc_locks, unsigned major, unsigned minor,
                                  unsigned long long inode);

class InstallationLock {
 public:
  // Takes the lock of the installation at `ep_folder` in the state folder
  // at `state_folder`. Returns null when the installation folder cannot be
  // opened (the attribute scan reports a missing EP folder); throws
  // ConfigurationError when another process holds the lock (naming it, its
  // number and its name, where the system tells), or when the state folder
  // or the lock file there is not to be trusted.
  static std::unique_ptr<InstallationLock> Take(const std::string& ep_folder,
                                                const std::string& state_folder);

  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

 private:
  explicit InstallationLock(common::UniqueFd fd) : fd_(std::move(fd)) {}
  common::UniqueFd fd_;
};

}  // namespace setup

#endif  // SETUP_CONFIG_INSTALLATION_LOCK_H_
