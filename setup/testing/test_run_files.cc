#include "testing/test_run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace setup::runtest {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

namespace {
struct stat StatOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  return st;
}
}  // namespace

mode_t ModeOf(const std::string& path) { return StatOf(path).st_mode & 07777; }
uid_t OwnerOf(const std::string& path) { return StatOf(path).st_uid; }
gid_t GroupOf(const std::string& path) { return StatOf(path).st_gid; }

void CreateLinkOwnedBy(const std::string& target, const std::string& link, uid_t owner) {
  fs::create_symlink(target, link);
  if (::lchown(link.c_str(), owner, owner) != 0) {
    throw std::runtime_error("cannot give " + link + " away");
  }
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::ostream& operator<<(std::ostream& out, const FileState& state) {
  return out << state.path << " [" << state.content.size() << " bytes, mode " << std::oct
             << state.mode << std::dec << ", " << state.owner << ":" << state.group << "]";
}

std::vector<FileState> Snapshot(const std::string& folder) {
  std::vector<FileState> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    std::string path = entry.path().string();
    files.push_back({fs::relative(entry.path(), folder).string(), common::test::ReadFile(path),
                     ModeOf(path), OwnerOf(path), GroupOf(path)});
  }
  std::sort(files.begin(), files.end(),
            [](const FileState& a, const FileState& b) { return a.path < b.path; });
  return files;
}

}  // namespace setup::runtest
