// Only one update of an installation runs at a time: the lock is an flock on
// the EP folder itself (no lock file is ever left in the installation), held
// until the holder is destroyed or the process ends.
#ifndef SETUP_CONFIG_INSTALLATION_LOCK_H_
#define SETUP_CONFIG_INSTALLATION_LOCK_H_

#include <memory>
#include <string>

namespace setup {

class InstallationLock {
 public:
  // Takes the lock on `ep_folder`. Returns null when the folder cannot be
  // opened (the attribute scan reports a missing EP folder); throws
  // ConfigurationError when another process holds the lock.
  static std::unique_ptr<InstallationLock> Take(const std::string& ep_folder);

  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

 private:
  explicit InstallationLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace setup

#endif  // SETUP_CONFIG_INSTALLATION_LOCK_H_
