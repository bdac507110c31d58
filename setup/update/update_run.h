// The update run: makes every file of the installation writable, installs
// each update entry with a backup of the file it replaces, offers Retry or
// Cancel on a failure, rolls back on Cancel, and on success deletes the
// backups and says so.
#ifndef SETUP_UPDATE_UPDATE_RUN_H_
#define SETUP_UPDATE_UPDATE_RUN_H_

#include <cstddef>
#include <functional>
#include <memory>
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
  // What this run did to one target file, in the order it first touched it;
  // the rollback undoes it from this record alone. The files are named by
  // the folders opened for them, never by a path looked up again.
  struct TargetRecord {
    int entry;                   // the first entry that named the target
    FileLocation target;         // the installed file (a trusted link followed)
    FileLocation backup;         // "OLD" and the name, beside the name the entry gave
    std::optional<Backup> made;  // set when a backup was made
    bool installed = false;
    bool backup_deleted = false;
  };

  bool StopRequested() const { return stop_requested_ && stop_requested_(); }
  ProgressWindow& Window() { return front_end_.Progress(); }

  bool ScanAttributes(int* status);
  void ClearFileAttributes(const std::shared_ptr<const Folder>& folder);
  bool CopyEntries();
  bool RunStep(int entry, const std::function<void()>& operation);
  bool AskRetry(int entry, int number, const std::string& description);
  const EntryPaths& Paths(int entry);
  void ShowEntry(int entry, const std::string& system_caption);
  std::shared_ptr<const Folder> OpenTargetFolder(int entry);
  const std::shared_ptr<const Folder>& PackageFolder();
  void BackUpTarget(int entry);
  void Remember(int entry, TargetRecord record);
  void InstallTarget(int entry);
  void ClearBackups();
  std::vector<std::string> RollBack();
  void RollBackTarget(const TargetRecord& record, std::vector<std::string>* not_restored);
  int ShowSuccess();
  int ShowIncompleteRollback(const std::vector<std::string>& not_restored);

  const Configuration& config_;
  FrontEnd& front_end_;
  FileSystem& files_;
  std::function<bool()> stop_requested_;
  std::shared_ptr<const Folder> installation_;         // open from the scan on
  std::shared_ptr<const Folder> package_;              // open from the first install on
  std::vector<std::optional<EntryPaths>> paths_;       // by entry, once shown
  std::vector<std::optional<std::size_t>> record_of_;  // by entry, once backed up
  std::vector<TargetRecord> records_;                  // first touch first
};

// The failure dialog's last line: the error number, preceded by a space when
// it is not negative, a blank, and the error's text.
std::string ErrorLine(int number, const std::string& description);

}  // namespace setup

#endif  // SETUP_UPDATE_UPDATE_RUN_H_
