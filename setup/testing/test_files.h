// Temporary folders and file trees for the tests.
#ifndef SETUP_TESTING_TEST_FILES_H_
#define SETUP_TESTING_TEST_FILES_H_

#include <filesystem>
#include <map>
#include <string>

namespace setup::test {

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path` exactly, making the folders it needs.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Everything below `root`: each entry's relative path mapped to its kind,
// mode and content, for "nothing was touched" comparisons.
std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root);

}  // namespace setup::test

#endif  // SETUP_TESTING_TEST_FILES_H_
