/*
 * Helpers for tests that work on real files. TempDir makes a unique folder with mkdtemp and
 * deletes the whole tree when it is destroyed. WriteFile and ReadFile move raw bytes, and
 * SnapshotTree records every entry below a root.
 */
#include "testing/test_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace setup::test {

TempDir::TempDir() {
  // mkdtemp fills in the XXXXXX in place, so the buffer must be writable, and afterwards it names
  // the folder made.
  std::string pattern = (std::filesystem::temp_directory_path() / "setup-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Only error_code overloads are used, so the destructor never throws, and a failure just leaves
  // files behind.
  std::error_code error;
  // Read-only folders made by a test must not keep their files.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields an empty string, since the failed stream's iterator starts at its end.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info {};
    // lstat describes a symlink itself rather than its target. The mode goes in as the decimal
    // st_mode; a folder gets nothing more, while a regular file adds its contents and a link adds
    // its target.
    lstat(entry.path().c_str(), &info);
    std::string description = "mode " + std::to_string(info.st_mode) + " ";
    if (S_ISREG(info.st_mode)) description += ReadFile(entry.path());
    if (S_ISLNK(info.st_mode)) description += std::filesystem::read_symlink(entry.path()).string();
    tree[std::filesystem::relative(entry.path(), root).string()] = description;
  }
  return tree;
}

}  // namespace setup::test
