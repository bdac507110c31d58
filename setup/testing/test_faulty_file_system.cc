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

std::shared_ptr<const Folder> FaultyFileSystem::OpenInstallation(const std::string& path) {
  MaybeFail("open", path);
  return disk_.OpenInstallation(path);
}

std::shared_ptr<const Folder> FaultyFileSystem::OpenFolder(const Folder& from,
                                                           const std::string& path) {
  MaybeFail("open", path);
  return disk_.OpenFolder(from, path);
}

FolderContents FaultyFileSystem::ListFolder(const Folder& folder) {
  MaybeFail("list", folder.path());
  return disk_.ListFolder(folder);
}

std::shared_ptr<const Folder> FaultyFileSystem::OpenSubfolder(const Folder& folder,
                                                              const std::string& name) {
  MaybeFail("subfolder", folder.path() + "/" + name);
  return disk_.OpenSubfolder(folder, name);
}

void FaultyFileSystem::MakeNormal(const FileLocation& file) {
  MaybeFail("normal", file.Path());
  disk_.MakeNormal(file);
  log.push_back("normal " + file.Path());
  MaybeFail("normal", file.Path(), true);
}

LocatedFile FaultyFileSystem::Locate(const std::shared_ptr<const Folder>& folder,
                                     const std::string& name) {
  MaybeFail("locate", FileLocation{folder, name}.Path());
  return disk_.Locate(folder, name);
}

template <typename Operation>
void FaultyFileSystem::Copy(const FileLocation& from, const FileLocation& to, Operation operation) {
  MaybeFail("copy", to.Path());
  operation();
  log.push_back("copy " + from.Path() + " -> " + to.Path());
  MaybeFail("copy", to.Path(), true);
}

void FaultyFileSystem::BackUp(const FileLocation& from, const FileLocation& to, Backup* made) {
  Copy(from, to, [&] { disk_.BackUp(from, to, made); });
}

void FaultyFileSystem::Install(const FileLocation& from, const FileLocation& to,
                               Placement placement) {
  Copy(from, to, [&] { disk_.Install(from, to, placement); });
}

void FaultyFileSystem::Restore(const FileLocation& from, const FileLocation& to,
                               const Backup& backup) {
  Copy(from, to, [&] { disk_.Restore(from, to, backup); });
}

void FaultyFileSystem::Delete(const FileLocation& file, const std::optional<FileIdentity>& only) {
  MaybeFail("delete", file.Path());
  disk_.Delete(file, only);
  log.push_back("delete " + file.Path());
  MaybeFail("delete", file.Path(), true);
}

}  // namespace setup::test
