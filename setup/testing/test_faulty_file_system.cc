#include "testing/test_faulty_file_system.h"

namespace setup::test {

void FaultyFileSystem::Fail(const std::string& operation, const std::string& path_end, int error,
                            int times) {
  faults_.push_back({operation, path_end, error, times});
}

void FaultyFileSystem::FailAfter(const std::string& operation, const std::string& path_end,
                                 int error, int times) {
  faults_.push_back({operation, path_end, error, times, true});
}

void FaultyFileSystem::MaybeFail(const std::string& operation, const std::string& path,
                                 bool after) {
  if (before_each && !after) before_each(operation, path);
  for (Fault& fault : faults_) {
    if (fault.times == 0 || fault.operation != operation || fault.after != after) continue;
    if (path.size() < fault.path_end.size() ||
        path.compare(path.size() - fault.path_end.size(), std::string::npos, fault.path_end) != 0) {
      continue;
    }
    --fault.times;
    if (on_fault) on_fault();
    FileError error = FileError::FromErrno(fault.error, path);
    if (after && operation == "copy") error.MarkDestinationReplaced();
    throw error;
  }
}

FolderContents FaultyFileSystem::ListFolder(const std::string& folder) {
  MaybeFail("list", folder);
  return disk_.ListFolder(folder);
}

void FaultyFileSystem::MakeNormal(const std::string& path) {
  MaybeFail("normal", path);
  disk_.MakeNormal(path);
  log.push_back("normal " + path);
  MaybeFail("normal", path, true);
}

bool FaultyFileSystem::Exists(const std::string& path) {
  MaybeFail("exists", path);
  return disk_.Exists(path);
}

FileOwnership FaultyFileSystem::Ownership(const std::string& path) {
  MaybeFail("ownership", path);
  return disk_.Ownership(path);
}

void FaultyFileSystem::Copy(const std::string& from, const std::string& to,
                            const std::optional<FileOwnership>& as) {
  MaybeFail("copy", to);
  disk_.Copy(from, to, as);
  log.push_back("copy " + from + " -> " + to);
  MaybeFail("copy", to, true);
}

void FaultyFileSystem::Delete(const std::string& path) {
  MaybeFail("delete", path);
  disk_.Delete(path);
  log.push_back("delete " + path);
  MaybeFail("delete", path, true);
}

}  // namespace setup::test
