/*
 * Gives tests a self-removing temporary folder and byte-exact helpers to write, read and snapshot
 * files. TempDir's destructor first gives the owner full rights on every folder below it, so
 * entries of read-only folders can be removed, then deletes the tree, ignoring errors.
 * SnapshotTree records each entry's st_mode and, through ReadFile, the contents of regular files
 * or, without following them, the targets of symlinks.
 */
#include "common/testing/test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace common::test {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs this writable buffer, e.g.
  // /tmp/tarnwick-test-XXXXXX.
  std::string pattern = (parent / "tarnwick-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Read-only folders made by a test must not keep their files.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

void WriteFile(const fs::path& path, const std::string& bytes, mode_t mode) {
  fs::create_directories(path.parent_path());
  struct stat st;
  // An existing read-only file is made writable first, or the ofstream could not truncate it.
  if (lstat(path.c_str(), &st) == 0) chmod(path.c_str(), 0644);
  {
    // The inner scope closes the stream before the final chmod, so a mode such as 0444 is set only
    // after the bytes are written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  chmod(path.c_str(), mode);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::map<std::string, std::string> SnapshotTree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    std::string description = "mode " + std::to_string(info.st_mode) + " ";
    if (S_ISREG(info.st_mode)) description += ReadFile(entry.path());
    if (S_ISLNK(info.st_mode)) description += fs::read_symlink(entry.path()).string();
    tree[fs::relative(entry.path(), root).string()] = description;
  }
  return tree;
}

}  // namespace common::test
