// The update run: makes every file of the installation writable, installs
// each update entry with a backup of the file it replaces, offers Retry or
// Cancel on a failure, rolls back on Cancel (modes included), and on success
// deletes the backups and says so. Every change is written to the run's
// journal before it is made (update/journal.h), so that a run cut short can
// be put back by the next one.
#ifndef SETUP_UPDATE_UPDATE_RUN_H_
#define SETUP_UPDATE_UPDATE_RUN_H_

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "config/entry_paths.h"
#include "config/manifest.h"
#include "ui/front_end.h"
#include "update/file_digest.h"
#include "update/file_system.h"
#include "update/journal.h"
#include "update/journal_writer.h"
#include "update/rollback.h"
#include "update/run_log.h"

namespace setup {

// How many levels of folders the scan goes below the installation folder: a
// deeper tree is refused before anything is copied (no installation the
// system makes comes near it; its paths would not fit the system's own 260
// characters).
inline constexpr std::size_t kMaxScanDepth = 256;

class UpdateRun {
 public:
  UpdateRun(const Configuration& config, FrontEnd& front_end, FileSystem& files);

  // Asked before and after every operation of the attribute scan and the copy
  // loop: true stops the scan, or acts as Cancel in the copy loop once the
  // operation in progress has ended. The clearing and the rollback never ask:
  // they always run to their end.
  void SetStopCheck(std::function<bool()> stop_requested) {
    stop_requested_ = std::move(stop_requested);
  }

  // Where the run notes each file it replaces or creates, with the digests
  // of the old and the new file, and what its rollback left undone.
  void SetLog(RunLog* log) { log_ = log; }

  // Runs to the end and returns the exit status. Throws ConfigurationError,
  // before the first change, for a package file that is not as the
  // package's manifest gives it.
  int Run();

  // Every file the run touched, first touched first: where it is, its
  // backup (made->sha256 holds the replaced file's SHA-256 where the backup
  // was a copy; a backup by link reads nothing) and, once installed,
  // installed_sha256, the SHA-256 of the bytes the install wrote.
  const std::vector<TargetRecord>& Targets() const { return records_; }

 private:
  // The read-only files the scan found in one folder, waiting for their
  // batch to go to the journal before their modes change.
  struct FoundFile {
    std::string name;
    std::unique_ptr<HeldFile> held;
  };
  struct FoundFolder {
    std::shared_ptr<const Folder> folder;
    std::string route;
    std::vector<FoundFile> files;
  };

  bool StopRequested() const { return stop_requested_ && stop_requested_(); }
  ProgressWindow& Window() { return front_end_.Progress(); }

  bool ScanAttributes(int* status);
  bool ScanAndMakeWritable();
  void ClearFileAttributes(const std::shared_ptr<const Folder>& installation);
  std::vector<std::string> ClearFilesOf(const std::shared_ptr<const Folder>& folder,
                                        const std::string& route);
  void ShowSkipped();
  std::optional<std::string> SpaceRefusal();
  bool WriteAhead(int* status);
  std::optional<ListedFile> WriteEntryAhead(int entry, const ManifestFile& listed);
  std::optional<std::shared_future<std::optional<std::string>>> EarlyOldDigest(
      int entry, const FileLocation& target);
  std::shared_future<std::optional<std::string>> OldDigest(
      const std::optional<std::shared_future<std::optional<std::string>>>& early,
      const Backup& made, const FileLocation& target);
  bool MakeFoundFilesWritable();
  bool WriteAndChange(std::vector<FoundFolder>& found, bool may_stop);
  void FinishBatchAlongside();
  void PutBackScannedModes(std::vector<std::string>* not_restored);
  void PutBackModesOfFilesKept();
  void EndJournal();
  bool CopyEntries();
  bool RunStep(int entry, const std::function<void()>& operation);
  bool AskRetry(int entry, int number, const std::string& description, const std::string& path);
  const EntryPaths& Paths(int entry);
  void ShowEntry(int entry, const std::string& system_caption);
  std::shared_ptr<const Folder> OpenTargetFolder(int entry);
  std::optional<std::string> TargetFolderPath(int entry);
  const std::shared_ptr<const Folder>& PackageFolder();
  void BackUpTarget(int entry);
  void Remember(int entry, TargetRecord record);
  void InstallTarget(int entry);
  void Copy(const std::function<void()>& copy);
  void NoteInstalled(const TargetRecord& record);
  void NoteRollBack(const std::vector<std::string>& not_restored);
  void ClearBackups();
  std::vector<std::string> RollBack();
  int ShowSuccess();
  int ShowCancelled();
  int ShowIncompleteRollback(const std::vector<std::string>& not_restored);

  const Configuration& config_;
  FrontEnd& front_end_;
  FileSystem& files_;
  std::function<bool()> stop_requested_;
  std::shared_ptr<const Folder> installation_;         // open from the scan on
  std::unique_ptr<JournalWriter> journal_;             // from the scan to the end
  std::vector<FoundFolder> found_;                     // the scan's batch
  std::size_t found_files_ = 0;                        // in the batch
  std::size_t batch_alongside_ = 0;                    // 0: one thread
  std::future<void> alongside_;                        // the batch on the second thread
  std::vector<WritableFiles> made_writable_;           // in the journal, in scan order
  std::vector<std::string> skipped_;                   // by the scan: other names
  std::shared_ptr<const Folder> package_;              // open from the first install on
  std::vector<std::optional<EntryPaths>> paths_;       // by entry, once shown
  std::vector<std::optional<std::size_t>> record_of_;  // by entry, once backed up
  std::vector<TargetRecord> records_;                  // first touch first
  RunLog* log_ = nullptr;
  // By record: the replaced file's digest, worked out beside its copies.
  std::map<int, std::shared_future<std::optional<std::string>>> old_sha256_;
  // By entry: the package file written ahead beside its target until its
  // install takes it, and the digest of the target as it was then.
  std::vector<std::unique_ptr<StagedCopy>> ahead_;
  std::map<int, EarlyDigest> early_old_sha256_;
};

// The failure dialog's last line: the error number, preceded by a space when
// it is not negative, a blank, and the error's text.
std::string ErrorLine(int number, const std::string& description);

}  // namespace setup

#endif  // SETUP_UPDATE_UPDATE_RUN_H_
