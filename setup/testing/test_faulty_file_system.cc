/*
 * Wraps a DiskFileSystem and passes each call through to it. Around most calls it checks the
 * faults a test registered, and it logs the changes that went through. Each fault has a remaining
 * count and a before or after phase. Strike matches a fault by operation, phase and path suffix,
 * then throws a FileError built from its errno. Backups, installs and restores share the Copy
 * template, and a nested Journal lets appends to the journal fail. mutex_ guards the fault counts
 * and the log.
 */
#include "testing/test_faulty_file_system.h"

#include <cerrno>

#include "config/configuration.h"

namespace setup::test {

// `after` stays false, so the fault strikes before the disk is called, and each strike takes one
// off `times`.
void FaultyFileSystem::Fail(const std::string& operation, const std::string& path_end, int error,
                            int times) {
  faults_.push_back({operation, path_end, error, times});
}

// Here the disk has done the work, and the log has its entry, by the time the error is thrown.
void FaultyFileSystem::FailAfter(const std::string& operation, const std::string& path_end,
                                 int error, int times) {
  faults_.push_back({operation, path_end, error, times, true});
}

void FaultyFileSystem::MaybeFail(const std::string& operation, const std::string& path,
                                 bool after) {
  // before_each runs only on the before-check, so a test sees each operation once rather than
  // twice.
  if (before_each && !after) before_each(operation, path);
  Strike(operation, path, after);
}

void FaultyFileSystem::Strike(const std::string& operation, const std::string& path, bool after) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Fault& fault : faults_) {
    // Spent faults stay in the list and are skipped. Faults are tried in the order they were
    // added, and the first match throws, so an earlier fault on the same operation and path is
    // used up before a later one.
    if (fault.times == 0 || fault.operation != operation || fault.after != after) continue;
    // Suffix match, with the size test first so the subtraction cannot wrap. Example: for
    // "/ep/Bin/A.dll" and "A.dll", the last 5 of the 13 characters are compared, and they match.
    if (path.size() < fault.path_end.size() ||
        path.compare(path.size() - fault.path_end.size(), std::string::npos, fault.path_end) != 0) {
      continue;
    }
    --fault.times;
    if (on_fault) on_fault();
    FileError error = FileError::FromErrno(fault.error, path);
    // An after-fault on a copy comes once the destination was already written, and the error is
    // marked to say so.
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
  // This is reached only if the before-check and the disk call returned, so a before-fault leaves
  // no entry.
  log.push_back("normal " + file.Path());
  MaybeFail("normal", file.Path(), true);
}

// A test looks at the run where the scan looks at a file; the fault comes
// where the mode changes.
std::unique_ptr<HeldFile> FaultyFileSystem::HoldIfReadOnly(const FileLocation& file) {
  if (before_each) before_each("normal", file.Path());
  return disk_.HoldIfReadOnly(file);
}

void FaultyFileSystem::MakeWritable(const FileLocation& file, const HeldFile& held) {
  // Strike is called directly, without before_each, because HoldIfReadOnly already ran before_each
  // as "normal" for this file.
  Strike("normal", file.Path(), false);
  disk_.MakeWritable(file, held);
  {
    // With batch_alongside set, this can run on the scan's second thread, so the entry is added
    // under mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    log.push_back("normal " + file.Path());
  }
  Strike("normal", file.Path(), true);
}

std::size_t FaultyFileSystem::MaxHeldFiles() {
  return max_held_files != 0 ? max_held_files : disk_.MaxHeldFiles();
}

void FaultyFileSystem::PutBackMode(const FileLocation& file, unsigned mode) {
  MaybeFail("mode", file.Path());
  disk_.PutBackMode(file, mode);
  log.push_back("mode " + file.Path());
  MaybeFail("mode", file.Path(), true);
}

std::optional<unsigned long long> FaultyFileSystem::FreeSpace(const Folder& folder) {
  // A set free_space answers for every folder without asking the disk.
  if (free_space) return free_space;
  return disk_.FreeSpace(folder);
}

std::optional<SpaceTaken> FaultyFileSystem::SpaceTakenBy(const Folder& from,
                                                         const std::string& path,
                                                         const std::string& name) {
  return disk_.SpaceTakenBy(from, path, name);
}

LocatedFile FaultyFileSystem::Locate(const std::shared_ptr<const Folder>& folder,
                                     const std::string& name) {
  MaybeFail("locate", FileLocation{folder, name}.Path());
  return disk_.Locate(folder, name);
}

template <typename Operation>
void FaultyFileSystem::Copy(const FileLocation& from, const FileLocation& to, Operation operation) {
  // Faults match on the destination path. The log line names both ends and is written only if
  // `operation` returned.
  MaybeFail("copy", to.Path());
  operation();
  log.push_back("copy " + from.Path() + " -> " + to.Path());
  MaybeFail("copy", to.Path(), true);
}

void FaultyFileSystem::BackUp(const FileLocation& from, const FileLocation& to, Backup* made,
                              CopyWitness* witness) {
  Copy(from, to, [&] {
    disk_.BackUp(from, to, made, witness);
    // Only a copy needed room: the backup it made goes again.
    if (disk_full && !made->linked) {
      // The deletion goes straight to disk_, so it is neither fault-checked nor logged. The throw
      // also skips Copy's log entry and its after-check.
      disk_.Delete(to, made->copy);
      throw FileError::FromErrno(ENOSPC, to.Path());
    }
  });
}

std::string FaultyFileSystem::Install(const FileLocation& from, const FileLocation& to,
                                     const InstallRule& rule, CopyWitness* witness) {
  std::string digest;
  Copy(from, to, [&] {
    // ENOSPC is thrown before the disk is touched, so the empty digest is never returned.
    if (disk_full) throw FileError::FromErrno(ENOSPC, to.Path());
    digest = disk_.Install(from, to, rule, witness);
  });
  return digest;
}

std::unique_ptr<StagedCopy> FaultyFileSystem::Stage(const FileLocation& from,
                                                    const FileLocation& to) {
  // With writes_ahead false, this returns nullptr before any fault check.
  if (!writes_ahead) return nullptr;
  MaybeFail("stage", to.Path());
  if (disk_full) throw FileError::FromErrno(ENOSPC, to.Path());
  return disk_.Stage(from, to);
}

void FaultyFileSystem::Restore(const FileLocation& from, const FileLocation& to,
                               const Backup& backup, CopyWitness* witness) {
  Copy(from, to, [&] {
    // A restore from a linked backup writes no data, so a full disk lets it through.
    if (disk_full && !backup.linked) throw FileError::FromErrno(ENOSPC, to.Path());
    disk_.Restore(from, to, backup, witness);
  });
}

void FaultyFileSystem::Delete(const FileLocation& file, const std::optional<FileIdentity>& only) {
  MaybeFail("delete", file.Path());
  disk_.Delete(file, only);
  log.push_back("delete " + file.Path());
  MaybeFail("delete", file.Path(), true);
}

bool FaultyFileSystem::Discard(const FileLocation& file, const std::vector<FileIdentity>& ours) {
  MaybeFail("delete", file.Path());
  bool discarded = disk_.Discard(file, ours);
  // A file that was not discarded gets no entry, but the after-check still runs.
  if (discarded) log.push_back("delete " + file.Path());
  MaybeFail("delete", file.Path(), true);
  return discarded;
}

// The disk's journal, with the faults of "journal" on its appends.
class FaultyFileSystem::Journal : public JournalFile {
 public:
  Journal(FaultyFileSystem& files, std::unique_ptr<JournalFile> disk, std::string path)
      : files_(files), disk_(std::move(disk)), path_(std::move(path)) {}
  std::string ReadAll() override { return disk_->ReadAll(); }
  void Append(const std::string& bytes) override {
    // Matched on the journal's full path; before_each is not called for appends. The fault check
    // comes before the full-disk check.
    files_.Strike("journal", path_, false);
    if (files_.disk_full) throw FileError::FromErrno(ENOSPC, path_);
    disk_->Append(bytes);
  }
  // Truncate, Remove and ReadAll pass through without faults.
  void Truncate(std::size_t bytes) override { disk_->Truncate(bytes); }
  void Remove() override { disk_->Remove(); }

 private:
  // A reference, so a Journal must not outlive the FaultyFileSystem that made it.
  FaultyFileSystem& files_;
  std::unique_ptr<JournalFile> disk_;
  std::string path_;
};

std::shared_ptr<const Folder> FaultyFileSystem::OpenStateFolder(const std::string& path) {
  return disk_.OpenStateFolder(path);
}

std::unique_ptr<JournalFile> FaultyFileSystem::OpenJournal(
    const std::shared_ptr<const Folder>& state, const std::string& name) {
  std::unique_ptr<JournalFile> disk = disk_.OpenJournal(state, name);
  // When the disk has no journal to open, null is passed on unwrapped.
  if (!disk) return nullptr;
  return std::make_unique<Journal>(*this, std::move(disk), FileLocation{state, name}.Path());
}

std::unique_ptr<JournalFile> FaultyFileSystem::CreateJournal(
    const std::shared_ptr<const Folder>& state, const std::string& name) {
  return std::make_unique<Journal>(*this, disk_.CreateJournal(state, name),
                                   FileLocation{state, name}.Path());
}

std::optional<FileFacts> FaultyFileSystem::Examine(const FileLocation& file) {
  return disk_.Examine(file);
}

}  // namespace setup::test
