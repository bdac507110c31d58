/*
 * Picks the state folder and run log paths from the account and its environment. It opens the
 * state folder one name at a time from "/" with openat, so each folder is checked by descriptor
 * before the next name is looked up in it. A link is never opened through: its text is read, its
 * names are pushed in front of those still to walk, and the walk restarts at "/" when the text is
 * absolute. That way every folder the link leads through is checked too. Journal and lock names
 * come from a device and an inode number.
 */
#include "config/state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "config/configuration.h"

namespace setup {
namespace {

using common::UniqueFd;

constexpr char kFolderName[] = "tarnwick-setup";
// As many links as one path may take, as the kernel allows.
constexpr int kMaxLinks = 40;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Splits on '/', dropping empty names and "." but keeping "..". For example, "/a//./b/" gives a,
// b.
std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> names;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = slash + 1;
  }
  return names;
}

[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
  throw ConfigurationError("The state folder of setup " + folder + " cannot be used: " + why);
}

[[noreturn]] void RefuseErrno(const std::string& folder, int error) {
  Refuse(folder, std::strerror(error));
}

// True only for root or the effective uid.
bool TrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// Whether an account other than root and the running one could change what
// the folder holds: rename the next folder away or put another in its place.
void CheckFolder(const struct stat& st, const std::string& shown) {
  if (!TrustedOwner(st.st_uid)) Refuse(shown, "it belongs to another account");
  // A folder writable by group or others is refused unless it has the sticky bit, which stops
  // accounts renaming or removing entries they do not own. So 01777 passes and 0770 is refused.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
    Refuse(shown, "other accounts may write it");
}

std::string Joined(const std::string& folder, const std::string& name) {
  // Avoids a doubled slash after the root: "/" and "var" give "/var".
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder `name` in `parent`, made when missing. A link is followed
// only when a trusted account made it: its text goes back into `names`.
// Returns an invalid descriptor when a link was taken.
UniqueFd OpenOrMake(int parent, const std::string& name, const std::string& shown,
                    std::deque<std::string>& names, int* links_left, bool* restart) {
  *restart = false;
  // First try: open fails with ENOENT and mkdirat makes the folder. EEXIST is accepted because the
  // folder may have been made in between. Second try opens it. If both tries find nothing, the
  // loop ends at the final refusal.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_NOFOLLOW makes a link fail with ELOOP, and O_DIRECTORY makes a non-folder fail with
    // ENOTDIR. fstatat without following then tells which one is there.
    UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() >= 0) return fd;
    int error = errno;
    if (error == ENOENT) {
      if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) RefuseErrno(shown, errno);
      continue;
    }
    if (error != ELOOP && error != ENOTDIR) RefuseErrno(shown, error);
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) RefuseErrno(shown, errno);
    if (!S_ISLNK(st.st_mode)) RefuseErrno(shown, ENOTDIR);
    if (!TrustedOwner(st.st_uid)) Refuse(shown, "it is a link made by another account");
    // links_left is shared by the whole walk. The check refuses when a link would go past
    // kMaxLinks.
    if (--*links_left < 0) RefuseErrno(shown, ELOOP);
    // readlinkat adds no terminator and returns the byte count, so the buffer is cut to what was
    // read.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    ssize_t got = ::readlinkat(parent, name.c_str(), text.data(), text.size());
    if (got < 0) RefuseErrno(shown, errno);
    text.resize(static_cast<std::size_t>(got));
    std::deque<std::string> linked = NamesOf(text);
    // The link's names go before the names still to walk. For example, "ours" linking to
    // "/t/real", with "state" left, gives t, real, state. A relative text is walked from the
    // current folder, and an absolute one sets *restart.
    names.insert(names.begin(), linked.begin(), linked.end());
    *restart = !text.empty() && text[0] == '/';
    return UniqueFd();
  }
  RefuseErrno(shown, ENOENT);
}

}  // namespace

std::string StateFolderFor(uid_t uid, const char* xdg_state_home, const char* home) {
  // Root's folder ignores the environment. For anyone else, IsAbsolute turns away a null, empty or
  // relative value, so "state" falls back to home.
  if (uid == 0) return std::string("/var/lib/") + kFolderName;
  if (IsAbsolute(xdg_state_home)) return std::string(xdg_state_home) + "/" + kFolderName;
  if (IsAbsolute(home)) return std::string(home) + "/.local/state/" + kFolderName;
  return "";
}

std::string DefaultStateFolder() {
  return StateFolderFor(::geteuid(), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string RunLogPathFor(uid_t uid, const char* xdg_state_home, const char* home) {
  if (uid == 0) return std::string("/var/log/") + kFolderName + ".log";
  std::string state = StateFolderFor(uid, xdg_state_home, home);
  // For example, the state folder "/home/x/.state/tarnwick-setup" gives the log
  // "/home/x/.state/tarnwick-setup.log". No state folder gives no log.
  return state.empty() ? "" : state + ".log";
}

std::string DefaultRunLogPath() {
  return RunLogPathFor(::geteuid(), std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

UniqueFd OpenStateFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') Refuse(path, "it is not an absolute path");
  UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) RefuseErrno("/", errno);
  std::string shown = "/";
  std::deque<std::string> names = NamesOf(path);
  int links_left = kMaxLinks;
  struct stat st;
  while (!names.empty()) {
    // Every folder on the way, "/" included, has its owner and mode checked before a name is
    // looked up in it.
    if (::fstat(folder.get(), &st) != 0) RefuseErrno(shown, errno);
    CheckFolder(st, shown);
    std::string name = names.front();
    names.pop_front();
    if (name == "..") {
      // Only link text climbs; a path given to us is plain.
      UniqueFd up(::openat(folder.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (up.get() < 0) RefuseErrno(shown, errno);
      folder = std::move(up);
      shown = Joined(shown, name);
      continue;
    }
    bool restart = false;
    UniqueFd next =
        OpenOrMake(folder.get(), name, Joined(shown, name), names, &links_left, &restart);
    // An invalid descriptor means a link was taken. For an absolute link the walk goes back to
    // "/"; for a relative one it stays in the current folder. Either way the link's names are now
    // first in the queue.
    if (next.get() < 0) {
      if (restart) {
        folder = UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) RefuseErrno("/", errno);
        shown = "/";
      }
      continue;
    }
    folder = std::move(next);
    shown = Joined(shown, name);
  }
  // The last folder opened is checked more strictly than those on the way: it must belong to the
  // effective uid itself, so a root-owned one is refused for other accounts. The 07777 mask also
  // catches set-id and sticky bits, so 01700 is reset to 0700 as well.
  if (::fstat(folder.get(), &st) != 0) RefuseErrno(path, errno);
  if (st.st_uid != ::geteuid()) Refuse(path, "it belongs to another account");
  if ((st.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) RefuseErrno(path, errno);
  return folder;
}

// Decimal device and inode with a hyphen between them, so device 1, inode 2 gives "journal-1-2".
// The separator keeps (1, 23) apart from (12, 3).
std::string JournalNameFor(dev_t device, ino_t inode) {
  return "journal-" + std::to_string(device) + "-" + std::to_string(inode);
}

std::string LockNameFor(dev_t device, ino_t inode) {
  return "lock-" + std::to_string(device) + "-" + std::to_string(inode);
}

}  // namespace setup
