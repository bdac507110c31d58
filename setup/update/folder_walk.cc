/*
 * Opens a folder along a path so that no untrusted link can steer the walk. OpenFolderAlong first
 * lets the kernel walk the whole path refusing every link; where it cannot, WalkFolders goes one
 * name at a time, each opened through the folder opened before it, and follows a link only when
 * LinkTrust::Follows approves it, walking its text from the folder holding it. One *links_left
 * budget serves the whole walk, nested links included.
 */
#include "update/folder_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "update/file_system.h"

namespace setup {
namespace {

[[noreturn]] void Throw(int error, const std::string& shown) {
  throw FileError::FromErrno(error, shown);
}

UniqueFd OpenOrThrow(int folder, const char* name, int flags, const std::string& shown) {
  UniqueFd fd(::openat(folder, name, flags | O_CLOEXEC));
  if (fd.get() < 0) Throw(errno, shown);
  return fd;
}

std::string ReadLinkText(int link, const std::string& shown) {
  std::vector<char> text(256);
  for (;;) {
    ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0) Throw(errno, shown);
    // A text that fills the buffer may have been cut short, so the buffer doubles and the link is
    // read again.
    if (static_cast<std::size_t>(length) < text.size()) return std::string(text.data(), length);
    text.resize(text.size() * 2);
  }
}

// The kernel's own walk, refusing every link: one call where the path holds
// none, as nearly every path does. Nothing when the kernel cannot walk it
// so (a link on the way, or no openat2).
std::optional<UniqueFd> OpenWithoutLinks(int start, const std::string& path,
                                         const std::string& shown) {
#ifdef SYS_openat2
  struct open_how how = {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, start, path.c_str(), &how, sizeof how);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
  int error = errno;
  // These errors mean the kernel would not or could not make this walk (ELOOP: a link on the way;
  // ENOSYS: no openat2), so the caller walks the path by hand; any other error is thrown.
  if (error == ELOOP || error == EAGAIN || error == ENOSYS || error == EINVAL || error == E2BIG ||
      error == EPERM) {
    return std::nullopt;
  }
  Throw(error, shown);
#else
  (void)start;
  (void)path;
  (void)shown;
  return std::nullopt;
#endif
}

// One folder at a time; returns a path-only descriptor of the folder.
UniqueFd WalkFolders(int start, std::string_view path, const LinkTrust& trust, int* links_left,
                     const std::string& shown) {
  // openat ignores the folder for an absolute name, so "/" starts an absolute path at the root and
  // "." starts a relative one at `start`.
  UniqueFd current =
      OpenOrThrow(start, path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY, shown);
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string name(path.substr(0, slash));
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    // Doubled and trailing slashes give empty names; ".." is looked at like any name, so it leads
    // to the parent of the folder reached so far, past any link.
    if (name.empty() || name == ".") continue;
    LookedAt looked = LookWithoutFollowing(current.get(), name, trust, links_left, shown);
    if (looked.link) {
      current = WalkFolders(current.get(), *looked.link, trust, links_left, shown);
    } else if (S_ISDIR(looked.st.st_mode)) {
      current = std::move(looked.at);
    } else {
      Throw(ENOTDIR, shown);
    }
  }
  return current;
}

}  // namespace

bool LinkTrust::Follows(const struct stat& link, const struct stat& folder) const {
  if (link.st_nlink > 1) return false;
  if (!as_root) return Trusts(link.st_uid);
  bool others_may_rename =
      (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0;
  return link.st_uid == 0 && folder.st_uid == 0 && !others_may_rename;
}

UniqueFd OpenFolderAlong(int start, const std::string& path, const LinkTrust& trust,
                         int* links_left, const std::string& shown) {
  if (std::optional<UniqueFd> direct = OpenWithoutLinks(start, path.empty() ? "." : path, shown)) {
    return std::move(*direct);
  }
  UniqueFd folder = WalkFolders(start, path, trust, links_left, shown);
  // The walk ends on a path-only descriptor; reopening "." through it gives one that can be read.
  return OpenOrThrow(folder.get(), ".", O_RDONLY | O_DIRECTORY, shown);
}

LookedAt LookWithoutFollowing(int folder, const std::string& name, const LinkTrust& trust,
                              int* links_left, const std::string& shown) {
  LookedAt looked{OpenOrThrow(folder, name.c_str(), O_PATH | O_NOFOLLOW, shown), {}, {}};
  if (::fstat(looked.at.get(), &looked.st) != 0) Throw(errno, shown);
  if (!S_ISLNK(looked.st.st_mode)) return looked;
  struct stat folder_st;
  if (::fstat(folder, &folder_st) != 0) Throw(errno, shown);
  // Only trusted links spend the budget; with 40 left, the forty-first link is refused.
  if (!trust.Follows(looked.st, folder_st) || --*links_left < 0) Throw(ELOOP, shown);
  looked.link = ReadLinkText(looked.at.get(), shown);
  return looked;
}

}  // namespace setup
