// The disk file system with faults on demand and a log of what was done,
// for the update run's tests.
#ifndef SETUP_TESTING_TEST_FAULTY_FILE_SYSTEM_H_
#define SETUP_TESTING_TEST_FAULTY_FILE_SYSTEM_H_

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "update/disk_file_system.h"

namespace setup::test {

class FaultyFileSystem : public FileSystem {
 public:
  // Makes the next `times` calls of `operation` ("open" for a folder along a
  // path, "list", "subfolder", "normal" for a mode the scan sets, "mode" for
  // one put back, "locate", "copy" for a backup, an install or a restore,
  // "stage" for a package file written ahead, "delete" for a deletion or a
  // discard, "journal" for an append to the journal) whose path (for a copy:
  // the destination) ends in `path_end` fail with `error` before they touch
  // anything.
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

  // "copy <from> -> <to>", "delete <path>", "normal <path>", "mode
  // <path>": the changes that went through (a FailAfter fault included), in
  // order. The journal's appends are not in it.
  std::vector<std::string> log;

  std::shared_ptr<const Folder> OpenInstallation(const std::string& path) override;
  std::shared_ptr<const Folder> OpenFolder(const Folder& from, const std::string& path) override;
  FolderContents ListFolder(const Folder& folder) override;
  std::shared_ptr<const Folder> OpenSubfolder(const Folder& folder,
                                              const std::string& name) override;
  void MakeNormal(const FileLocation& file) override;
  std::unique_ptr<HeldFile> HoldIfReadOnly(const FileLocation& file) override;
  void MakeWritable(const FileLocation& file, const HeldFile& held) override;
  std::size_t MaxHeldFiles() override;
  std::size_t ScanBatchAlongside() override { return batch_alongside; }
  bool CopiesOnAnotherThread() override { return copies_alongside; }
  void PutBackMode(const FileLocation& file, unsigned mode) override;
  LocatedFile Locate(const std::shared_ptr<const Folder>& folder, const std::string& name) override;
  void BackUp(const FileLocation& from, const FileLocation& to, Backup* made,
              CopyWitness* witness) override;
  std::string Install(const FileLocation& from, const FileLocation& to, const InstallRule& rule,
                      CopyWitness* witness) override;
  void Restore(const FileLocation& from, const FileLocation& to, const Backup& backup,
               CopyWitness* witness) override;
  void Delete(const FileLocation& file, const std::optional<FileIdentity>& only) override;
  bool Discard(const FileLocation& file, const std::vector<FileIdentity>& ours) override;
  std::optional<unsigned long long> FreeSpace(const Folder& folder) override;
  std::optional<SpaceTaken> SpaceTakenBy(const Folder& from, const std::string& path,
                                         const std::string& name) override;
  std::shared_ptr<const Folder> OpenStateFolder(const std::string& path) override;
  std::unique_ptr<JournalFile> OpenJournal(const std::shared_ptr<const Folder>& state,
                                           const std::string& name) override;
  std::unique_ptr<JournalFile> CreateJournal(const std::shared_ptr<const Folder>& state,
                                             const std::string& name) override;
  std::optional<FileFacts> Examine(const FileLocation& file) override;
  // "stage" for its faults; not in the log, which it does not change.
  std::unique_ptr<StagedCopy> Stage(const FileLocation& from, const FileLocation& to) override;

  // At most this many files held by the scan at once (the disk's own
  // figure when 0).
  std::size_t max_held_files = 0;
  // The scan's batches for its second thread (none when 0). The faults and
  // the log may then be reached from both threads; before_each and
  // on_fault are for one thread only.
  std::size_t batch_alongside = 0;
  // Copies on a thread of their own, as on the disk; before_each and
  // on_fault then run there.
  bool copies_alongside = false;
  // Whether package files are written ahead, as on a disk that makes files
  // without names; when not, as on one that makes none, the run reads each
  // to check it, and each copy is checked as it is written.
  bool writes_ahead = true;
  // The room every file system has left, in bytes (the disk's own figure
  // when not set).
  std::optional<unsigned long long> free_space;

  // A disk with no room left: from now on every write of data (a copy's
  // bytes, the journal's appends) fails with ENOSPC; a rename, a link and a
  // deletion, which write no data, still go through.
  bool disk_full = false;

  // The disk below, for its settings.
  DiskFileSystem& disk() { return disk_; }

 private:
  struct Fault {
    std::string operation;
    std::string path_end;
    int error;
    int times;
    bool after = false;
  };
  void MaybeFail(const std::string& operation, const std::string& path, bool after = false);
  void Strike(const std::string& operation, const std::string& path, bool after);
  class Journal;
  // A copy of any kind, logged and failed as "copy".
  template <typename Operation>
  void Copy(const FileLocation& from, const FileLocation& to, Operation operation);

  DiskFileSystem disk_;
  std::vector<Fault> faults_;
  std::mutex mutex_;  // guards faults_ and log
};

}  // namespace setup::test

#endif  // SETUP_TESTING_TEST_FAULTY_FILE_SYSTEM_H_
