/*
 * Reads and sets the metadata of real files for the update run's tests: mode, owner, modification
 * time, extended attributes, ACL entries, space on disk and the journal path of an installation.
 * Snapshot gathers each regular file's content and metadata into a FileState, so two snapshots
 * compare with ==, while operator<< prints a state without its content or attribute values.
 * ModeOf, OwnerOf and GroupOf follow symbolic links and throw on a missing file. FileExists,
 * ModifiedOf, SpaceTakenBy and the attribute and time setters look at a link itself.
 */
#include "testing/test_run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "config/state_folder.h"

namespace setup::runtest {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {
struct stat StatOf(const std::string& path) {
  struct stat st;
  // stat follows links, so the getters built on it report a link's target and throw when the link
  // dangles.
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st;
}
}  // namespace

// 07777 keeps the permission bits with setuid, setgid and sticky and drops the file type: a
// regular file of mode 0100644 gives 0644.
mode_t ModeOf(const std::string& path) { return StatOf(path).st_mode & 07777; }
uid_t OwnerOf(const std::string& path) { return StatOf(path).st_uid; }
gid_t GroupOf(const std::string& path) { return StatOf(path).st_gid; }

void CreateLinkOwnedBy(const std::string& target, const std::string& link, uid_t owner) {
  fs::create_symlink(target, link);
  // lchown changes the link itself, not its target, and sets the group to the same number as the
  // owner; without root it fails and this throws.
  if (::lchown(link.c_str(), owner, owner) != 0) {
    throw std::runtime_error("cannot give " + link + " away");
  }
}

std::string JournalPath(const std::string& state, const std::string& ep) {
  struct stat st;
  // A missing installation folder gets a fixed path under `state` instead of an error.
  if (::stat(ep.c_str(), &st) != 0) return state + "/journal-of-a-missing-folder";
  // The name depends only on the device and inode of the installation folder, not on its path.
  return state + "/" + JournalNameFor(st.st_dev, st.st_ino);
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  // directory_iterator skips "." and ".." and throws filesystem_error when the folder cannot be
  // opened.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string ModifiedOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  // Seconds and nanoseconds are printed as two separate integers, so 5 s and 7 ns reads "5.7": the
  // text is fit for equality only, not for ordering.
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

std::vector<std::string> AttributesOf(const std::string& path) {
  std::vector<std::string> attributes;
  std::string names(65536, '\0');
  // llistxattr fills the buffer with NUL-terminated names one after another; a negative size, as
  // on a file system without extended attributes, yields an empty list.
  ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
  if (size < 0) return attributes;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    // Reading up to the next NUL takes one name, and `at` then steps past the name and its
    // terminator.
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value(65536, '\0');
    ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (length < 0) throw std::runtime_error("cannot read " + name + " of " + path);
    // Resizing to the returned length keeps any NUL bytes inside a binary value such as an ACL.
    value.resize(static_cast<std::size_t>(length));
    attributes.push_back(name + "=" + value);
  }
  // Sorted so that attributes listed in another order still compare equal.
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const FileState& state) {
  out << state.path << " [" << state.content.size() << " bytes, mode " << std::oct << state.mode
      << std::dec << ", " << state.owner << ":" << state.group << ", modified " << state.modified;
  for (const std::string& attribute : state.attributes) {
    // Only each attribute's name and the length of its whole "name=value" text are printed, which
    // keeps binary values out of a test's message.
    out << ", " << attribute.substr(0, attribute.find('=')) << " (" << attribute.size() << ")";
  }
  return out << "]";
}

unsigned long long SpaceTakenBy(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot look at " + path);
  return static_cast<unsigned long long>(st.st_blocks) * 512;
}

void SetModified(const std::string& path, long seconds) {
  // The first time is the access time and the second the modification time, whose nonzero
  // nanoseconds a copy keeping only whole seconds would lose in FileState::modified.
  const struct timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the time of " + path);
  }
}

bool SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
  return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

bool AddAclEntry(const std::string& path, uid_t user) {
  std::string command = "setfacl -m u:" + std::to_string(user) + ":r '" + path + "' 2>/dev/null";
  int status = std::system(command.c_str());
  // -1 means the shell could not be run; setfacl ending by a signal or with a nonzero exit also
  // gives false.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool AddDefaultAclEntry(const std::string& folder, uid_t user) {
  std::string command =
      "setfacl -d -m u:" + std::to_string(user) + ":rwx '" + folder + "' 2>/dev/null";
  int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<FileState> Snapshot(const std::string& folder) {
  std::vector<FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Links are skipped before is_regular_file, which would follow them; folders, devices and
    // other kinds are left out as well.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    std::string path = entry.path().string();
    // Paths are made relative to `folder`, so snapshots of two different folders can be compared.
    files.push_back({fs::relative(entry.path(), folder).string(), common::test::ReadFile(path),
                     ModeOf(path), OwnerOf(path), GroupOf(path), ModifiedOf(path),
                     AttributesOf(path)});
  }
  std::sort(files.begin(), files.end(),
            [](const FileState& a, const FileState& b) { return a.path < b.path; });
  return files;
}

std::string HeldBy(pid_t holder) {
  std::string name = common::test::ReadFile("/proc/" + std::to_string(holder) + "/comm");
  // /proc/<pid>/comm ends in a newline; the leading space lets the text follow the message's full
  // stop directly.
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return " It is held by process " + std::to_string(holder) + " (" + name + ").";
}

}  // namespace setup::runtest
