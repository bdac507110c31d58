// Temporary folders and files for the tests.
#ifndef COMMON_TESTING_TEST_FILES_H_
#define COMMON_TESTING_TEST_FILES_H_

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace common::test {

// A fresh folder under the system's temporary folder, removed with all it
// holds (read-only files and folders included) when the object goes.
class TempDir {
 public:
  TempDir();
  // A fresh folder in `parent` instead.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path` exactly, making the folders it needs, and gives
// the file `mode` exactly (a read-only file is written over too).
void WriteFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode = 0644);
// The whole content of a file; throws std::runtime_error when it cannot be
// read, so that two missing files never compare equal.
std::string ReadFile(const std::filesystem::path& path);

// Everything below `root`: each entry's relative path mapped to its kind,
// mode and content, for "nothing was touched" comparisons.
std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root);

}  // namespace common::test

#endif  // COMMON_TESTING_TEST_FILES_H_
