// The update run: makes every file of the installation writable, installs
// each update entry with a backup of the file it replaces, offers Retry or
// Cancel on a failure, rolls back on Cancel, and on success deletes the
// backups and says so.
#ifndef SETUP_UPDATE_UPDATE_RUN_H_
#define SETUP_UPDATE_UPDATE_RUN_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "config/entry_paths.h"
#include "ui/front_end.h"
#include "update/file_system.h"

namespace setup {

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

  // Runs to the end and returns the exit status.
  int Run();

 private:
  // An entry as this run knows it from the first time it shows it: its paths,
  // and the identity of its target, which keys the record. Both are worked
  // out once; every later phase takes them from here.
  struct KnownEntry {
    EntryPaths paths;
    std::string target_identity;
  };

  // What this run did to one target file, in the order it first touched it;
  // the rollback undoes it from this record alone.
  struct TargetRecord {
    int entry;                              // the first entry that named the target
    std::optional<FileOwnership> original;  // set when a backup was made
    bool installed = false;
    bool backup_deleted = false;
  };

  bool StopRequested() const { return stop_requested_ && stop_requested_(); }
  ProgressWindow& Window() { return front_end_.Progress(); }

  bool ScanAttributes(int* status);
  void ClearFileAttributes(const std::string& folder);
  bool CopyEntries();
  bool RunStep(int entry, const std::function<void()>& operation);
  bool AskRetry(int entry, int number, const std::string& description);
  const KnownEntry& Known(int entry);
  void ShowEntry(int entry, const std::string& system_caption);
  void BackUpTarget(int entry);
  void InstallTarget(int entry);
  void ClearBackups();
  std::vector<std::string> RollBack();
  void RollBackTarget(const TargetRecord& record, std::vector<std::string>* not_restored);
  int ShowSuccess();
  int ShowIncompleteRollback(const std::vector<std::string>& not_restored);

  void Remember(const TargetRecord& record);

  const Configuration& config_;
  FrontEnd& front_end_;
  FileSystem& files_;
  std::function<bool()> stop_requested_;
  std::vector<std::optional<KnownEntry>> known_;  // by entry, once shown
  std::vector<std::string> touched_order_;        // target identities, first touch first
  std::map<std::string, TargetRecord> records_;   // by target identity
};

// The failure dialog's last line: the error number, preceded by a space when
// it is not negative, a blank, and the error's text.
std::string ErrorLine(int number, const std::string& description);

}  // namespace setup

#endif  // SETUP_UPDATE_UPDATE_RUN_H_
