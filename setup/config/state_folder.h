// The folder where setup keeps what it must be able to trust: the journal of
// a run and the lock of an installation. It lies outside the installation,
// where only the account running setup can write (for root
// /var/lib/tarnwick-setup), so that nothing the installation's own accounts
// plant there is ever believed. One journal and one lock per installation,
// named by the installation folder's device and inode, which a rename of the
// folder or a link to it does not change.
#ifndef SETUP_CONFIG_STATE_FOLDER_H_
#define SETUP_CONFIG_STATE_FOLDER_H_

#include <sys/types.h>

#include <string>

#include "common/unique_fd.h"

namespace setup {

// The state folder of the account `uid`: /var/lib/tarnwick-setup for root;
// for anyone else tarnwick-setup in `xdg_state_home` when that is an
// absolute path, else in `home`/.local/state. Empty when no absolute place
// is known.
std::string StateFolderFor(uid_t uid, const char* xdg_state_home, const char* home);

// StateFolderFor the running account and its environment.
std::string DefaultStateFolder();

// Where the account `uid` keeps its record of every run (update/run_log.h):
// /var/log/tarnwick-setup.log for root, as the system's own logs are; for
// anyone else beside its state folder, as tarnwick-setup.log. Empty when no
// absolute place is known.
std::string RunLogPathFor(uid_t uid, const char* xdg_state_home, const char* home);

// RunLogPathFor the running account and its environment.
std::string DefaultRunLogPath();

// Opens the state folder at the absolute `path`, making it (mode 0700) and
// any missing folder on the way (0700) first. Links on the way are followed
// only when root or the running account owns them. Throws
// ConfigurationError naming the folder when it, or any folder on the way,
// could be changed by an account other than root and the running one: owned
// by another account, or writable by group or others without the sticky bit.
// The state folder itself is left mode 0700.
common::UniqueFd OpenStateFolder(const std::string& path);

// The names of the journal and of the lock of the installation folder on
// `device` at `inode`.
std::string JournalNameFor(dev_t device, ino_t inode);
std::string LockNameFor(dev_t device, ino_t inode);

}  // namespace setup

#endif  // SETUP_CONFIG_STATE_FOLDER_H_
