#include "config/pre_flight.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "config/entry_paths.h"

namespace setup {
namespace {

std::string UserName() {
  uid_t uid = ::geteuid();
  if (const passwd* user = ::getpwuid(uid)) return user->pw_name;
  return std::to_string(uid);
}

// Root writes anything; another user only what the permission bits let it
// change. A file it does not own cannot keep its owner when replaced.
void CheckUserMayChange(const std::string& path, const struct stat& status) {
  if (::geteuid() == 0) return;
  if (S_ISDIR(status.st_mode) && ::access(path.c_str(), W_OK | X_OK) != 0)
    throw ConfigurationError("Root is needed to update " + path + ": user " + UserName() +
                             " may not write in it");
  if (!S_ISDIR(status.st_mode) && status.st_uid != ::geteuid())
    throw ConfigurationError("Root is needed to update " + path + ": it belongs to another user");
}

void CheckPackageFile(const std::string& source, PlannedChange& change) {
  struct stat status {};
  if (::stat(source.c_str(), &status) != 0)
    throw ConfigurationError("The package file " + source +
                             " cannot be found: " + std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    throw ConfigurationError("The package file " + source + " is not a regular file");
  change.new_size = static_cast<std::uint64_t>(status.st_size);
}

void CheckTargetFolder(const std::string& folder, const std::string& section) {
  // Without its closing "/", so that a file in the folder's place is told
  // apart from a folder that is not there.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0)
    throw ConfigurationError("The target folder " + folder + " of section " + section +
                             " cannot be found: " + std::strerror(errno));
  if (!S_ISDIR(status.st_mode))
    throw ConfigurationError("The target folder " + folder + " of section " + section +
                             " is not a folder");
  CheckUserMayChange(folder, status);
}

void LookAtTarget(const std::string& target, PlannedChange& change) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) return;
    throw ConfigurationError("The installed file " + target +
                             " cannot be looked at: " + std::strerror(errno));
  }
  // What the run does with a link or anything else in the way is its own
  // rule; here it only counts as replaced.
  CheckUserMayChange(target, status);
  change.replaces = true;
  if (S_ISREG(status.st_mode)) change.old_size = static_cast<std::uint64_t>(status.st_size);
}

// One spelling of a target however its folder was written.
std::string Normal(const std::string& path) {
  return std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace

std::vector<PlannedChange> CheckBeforeTheFirstChange(const Configuration& config) {
  std::vector<PlannedChange> changes;
  std::set<std::string> seen;
  for (int entry = 0; entry <= config.LastEntry(); ++entry) {
    EntryPaths paths = PathsFor(config, entry);
    PlannedChange change;
    change.target = paths.target;
    change.source = paths.source;
    CheckPackageFile(paths.source, change);
    CheckTargetFolder(paths.target_folder, config.entries[entry].system);
    LookAtTarget(paths.target, change);
    if (seen.insert(Normal(paths.target)).second) changes.push_back(change);
  }
  return changes;
}

}  // namespace setup
