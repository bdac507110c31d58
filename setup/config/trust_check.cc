/*
 * Checks, before root reads a configuration file or works in the installation folder, that no
 * account other than root or the effective user could have changed it. A file is lstat'ed so that
 * a link is refused, not followed; then its type, size, owner and mode are tested in that order.
 * The folders leading to it are listed both as written and as realpath resolves them, and each is
 * lstat'ed in turn. Every refusal throws ConfigurationError naming the path and one reason.
 */
#include "config/trust_check.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/configuration.h"

namespace setup {
namespace {

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

bool OthersMayWrite(const struct stat& st) {
  // Group or other write bits count only without the sticky bit: 01777 passes, while 0777 and 0775
  // do not.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
}

// "/a/b/c" gives "/", "/a", "/a/b", "/a/b/c"; a relative path the same
// from the working folder's own path.
std::vector<std::string> FoldersAlong(const std::string& folder) {
  std::string absolute = folder;
  // A relative path is prefixed with getcwd's result; when getcwd fails, the path becomes "/" +
  // folder.
  if (absolute.empty() || absolute[0] != '/') {
    std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    absolute = std::string(here ? here.get() : "") + "/" + folder;
  }
  std::vector<std::string> along = {"/"};
  std::string prefix;
  std::string::size_type start = 1;
  while (start <= absolute.size()) {
    std::string::size_type slash = absolute.find('/', start);
    if (slash == std::string::npos) slash = absolute.size();
    std::string name = absolute.substr(start, slash - start);
    start = slash + 1;
    // Empty names from doubled or trailing slashes, and ".", are skipped: "/a//b/./" gives "/",
    // "/a", "/a/b".
    if (name.empty() || name == ".") continue;
    prefix += "/" + name;
    along.push_back(prefix);
  }
  return along;
}

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  // A bare name gives ".", "/x" gives "/", and "/a/b" gives "/a".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The folders on the way as written and as they resolve; "" when every
// one may be trusted, otherwise the first that may not.
std::string UntrustedFolderAlong(const std::string& folder, bool owners_count) {
  std::vector<std::string> along = FoldersAlong(folder);
  // The written list holds a link on the way as itself, while the resolved list holds the folders
  // it leads to, so both get checked. When realpath fails, only the written steps are checked.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                       &std::free);
  if (resolved) {
    std::vector<std::string> real = FoldersAlong(resolved.get());
    along.insert(along.end(), real.begin(), real.end());
  }
  for (const std::string& step : along) {
    struct stat st;
    // A step that cannot be lstat'ed is skipped, not refused.
    if (::lstat(step.c_str(), &st) != 0) continue;
    // A link's own mode bits are not looked at; only its owner is tested.
    if (S_ISLNK(st.st_mode)) {
      if (!TrustedOwner(st.st_uid)) return step;
      continue;
    }
    // With owners_count false only writability matters, so a folder that another account owns
    // passes at 0755.
    if (OthersMayWrite(st) || (owners_count && !TrustedOwner(st.st_uid))) return step;
  }
  return "";
}

std::string SizeText(std::size_t bytes) {
  // Only whole mebibytes are shown as MiB: 1048576 gives "1 MiB", while 1048577 gives "1048577
  // bytes".
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw ConfigurationError(path + " cannot be trusted: " + why);
}

}  // namespace

void CheckTrustedFile(const std::string& path, std::size_t max_bytes) {
  struct stat st;
  // A folder of that name is no file, as it has always been.
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    throw ConfigurationError(path + " not found.");
  if (S_ISLNK(st.st_mode)) Refuse(path, "it is a symbolic link");
  if (!S_ISREG(st.st_mode)) Refuse(path, "it is not a regular file");
  // The checks run in a fixed order, so the message names the first reason found.
  if (static_cast<unsigned long long>(st.st_size) > max_bytes)
    Refuse(path, "it is larger than " + SizeText(max_bytes));
  if (!TrustedOwner(st.st_uid)) Refuse(path, "it belongs to another account than root");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) Refuse(path, "other accounts may write it");
  std::string folder = UntrustedFolderAlong(FolderOf(path), true);
  if (!folder.empty())
    Refuse(path, "other accounts may change the folder " + folder + " on the way to it");
}

// A missing ep returns without error, as the header describes.
void CheckInstallationFolder(const std::string& ep) {
  struct stat st;
  if (::stat(ep.c_str(), &st) != 0) return;
  std::string folder = UntrustedFolderAlong(ep, false);
  if (folder.empty()) return;
  // Comparing with the last written step keeps the "may write it" wording for a relative or
  // trailing-slash ep such as "srv/ep/", instead of "on the way to it".
  if (folder == ep || FoldersAlong(ep).back() == folder)
    Refuse("The installation folder " + ep, "other accounts may write it");
  Refuse("The installation folder " + ep,
         "other accounts may write the folder " + folder + " on the way to it");
}

}  // namespace setup
