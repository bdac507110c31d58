// The disk file system with faults on demand and a log of what was done,
// for the update run's tests.
#ifndef SETUP_TESTING_TEST_FAULTY_FILE_SYSTEM_H_
#define SETUP_TESTING_TEST_FAULTY_FILE_SYSTEM_H_

#include <functional>
#include <string>
#include <vector>

#include "update/disk_file_system.h"

namespace setup::test {

class FaultyFileSystem : public FileSystem {
 public:
  // Makes the next `times` calls of `operation` ("list", "normal", "exists",
  // "ownership", "copy", "delete") whose path (for a copy: the destination)
  // ends in `path_end` fail with `error` before they touch anything.
  void Fail(const std::string& operation, const std::string& path_end, int error, int times = 1);

  // Called before every operation with its name and path (for a copy: the
  // destination), before any fault: a test can look at the run there.
  std::function<void(const std::string& operation, const std::string& path)> before_each;

  // Like Fail, but the fault strikes once the operation has done its work,
  // as a failing flush after a copy's rename does.
  void FailAfter(const std::string& operation, const std::string& path_end, int error,
                 int times = 1);

  // Runs when a fault strikes, before the operation throws.
  std::function<void()> on_fault;

  // "copy <from> -> <to>", "delete <path>", "normal <path>": the operations
  // that went through (a FailAfter fault included), in order.
  std::vector<std::string> log;

  FolderContents ListFolder(const std::string& folder) override;
  void MakeNormal(const std::string& path) override;
  bool Exists(const std::string& path) override;
  FileOwnership Ownership(const std::string& path) override;
  void Copy(const std::string& from, const std::string& to,
            const std::optional<FileOwnership>& as) override;
  void Delete(const std::string& path) override;

 private:
  struct Fault {
    std::string operation;
    std::string path_end;
    int error;
    int times;
    bool after = false;
  };
  void MaybeFail(const std::string& operation, const std::string& path, bool after = false);

  DiskFileSystem disk_;
  std::vector<Fault> faults_;
};

}  // namespace setup::test

#endif  // SETUP_TESTING_TEST_FAULTY_FILE_SYSTEM_H_
