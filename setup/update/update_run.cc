#include "update/update_run.h"

#include <sys/stat.h>

#include <filesystem>

#include "exit_status.h"

namespace setup {
namespace {

constexpr char kCrLf[] = "\r\n";

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// One name for one file however an entry spells its folder: linked folders
// resolved, so that a target reached by two paths is still backed up once.
// The file's own name is kept, a link there is a file of its own.
std::string NormalPath(const std::string& path) {
  std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  std::error_code error;
  std::filesystem::path folder = std::filesystem::weakly_canonical(normal.parent_path(), error);
  if (error) return normal.string();
  return (folder / normal.filename()).string();
}

// Failures that are not the file system's (an entry's folder that cannot be
// resolved) carry no error number of their own.
constexpr int kNoErrorNumber = -1;

}  // namespace

std::string ErrorLine(int number, const std::string& description) {
  std::string digits = std::to_string(number);
  return (number >= 0 ? " " + digits : digits) + " " + description;
}

UpdateRun::UpdateRun(const Configuration& config, FrontEnd& front_end, FileSystem& files)
    : config_(config), front_end_(front_end), files_(files) {}

int UpdateRun::Run() {
  // Leaving the window in the middle would leave a half-installed update.
  Window().IgnoreCloseRequests(true);
  Window().Show();
  Window().SetCaption(ValueLabel::kSystem, "Checking System Attributes ...");
  int status = kExitSuccess;
  if (!ScanAttributes(&status)) return status;
  if (!CopyEntries()) {
    std::vector<std::string> not_restored = RollBack();
    if (!not_restored.empty()) return ShowIncompleteRollback(not_restored);
    return kExitRolledBack;
  }
  ClearBackups();
  return ShowSuccess();
}

// A failure of the scan has touched nothing but modes, so it ends the run
// with a report; a stop request ends it as a cancel with nothing to undo.
bool UpdateRun::ScanAttributes(int* status) {
  try {
    ClearFileAttributes(config_.ep_folder);
  } catch (const FileError& error) {
    front_end_.ShowMessage(
        {std::string(kUpdateTitle),
         error.path() + kCrLf + kCrLf + ErrorLine(error.number(), error.description()),
         Buttons::kOk, Icon::kCritical});
    *status = kExitStopped;
    return false;
  }
  if (StopRequested()) {
    *status = kExitRolledBack;
    return false;
  }
  return true;
}

// Depth first, a folder's own files before its subfolders.
void UpdateRun::ClearFileAttributes(const std::string& folder) {
  FolderContents contents = files_.ListFolder(folder);
  for (const std::string& name : contents.files) {
    if (StopRequested()) return;
    files_.MakeNormal(JoinPath(folder, name));
    Window().SetCaption(ValueLabel::kFrom, name);
    Window().ProcessPendingEvents();
  }
  for (const std::string& name : contents.subfolders) {
    if (StopRequested()) return;
    Window().ProcessPendingEvents();
    ClearFileAttributes(JoinPath(folder, name));
  }
}

// False when the run is to be rolled back.
bool UpdateRun::CopyEntries() {
  for (int entry = 0; entry <= config_.LastEntry(); ++entry) {
    const std::string& system = config_.entries[entry].system;
    if (!RunStep([&] {
          ShowEntry(entry, system);
          Window().Repaint();
        })) {
      return false;
    }
    if (!RunStep([&] { BackUpTarget(entry); })) return false;
    if (!RunStep([&] { InstallTarget(entry); })) return false;
  }
  return true;
}

// Runs one operation of the copy loop, again and again while the user
// chooses Retry. False on Cancel, or when a stop was requested by the time
// the operation ended, failed or not: a stop needs no dialog to confirm it.
bool UpdateRun::RunStep(const std::function<void()>& operation) {
  for (;;) {
    if (StopRequested()) return false;
    try {
      operation();
      return !StopRequested();
    } catch (const FileError& error) {
      if (StopRequested() || !AskRetry(error.number(), error.description())) return false;
    } catch (const std::exception& error) {
      if (StopRequested() || !AskRetry(kNoErrorNumber, error.what())) return false;
    }
  }
}

bool UpdateRun::AskRetry(int number, const std::string& description) {
  std::string text = std::string("Instalation Update failed.") + kCrLf + kCrLf +
                     "From File: " + Window().Caption(ValueLabel::kFrom) + kCrLf +
                     "To File  : " + Window().Caption(ValueLabel::kTo) + kCrLf + kCrLf +
                     ErrorLine(number, description);
  Button choice = front_end_.ShowMessage(
      {std::string(kProgramTitle), text, Buttons::kRetryCancel, Icon::kNone});
  return choice == Button::kRetry;
}

void UpdateRun::ShowEntry(int entry, const std::string& system_caption) {
  const UpdateEntry& update = config_.entries[entry];
  Window().SetCaption(ValueLabel::kSystem, system_caption);
  Window().SetCaption(ValueLabel::kFrom, update.file);
  Window().SetCaption(ValueLabel::kTo, ResolveTargetFolder(config_.ep_folder, update.folder));
}

std::string UpdateRun::TargetPath() const {
  const ProgressWindow& window = front_end_.Progress();
  return window.Caption(ValueLabel::kTo) + window.Caption(ValueLabel::kFrom);
}

std::string UpdateRun::BackupPath() const {
  const ProgressWindow& window = front_end_.Progress();
  return window.Caption(ValueLabel::kTo) + "OLD" + window.Caption(ValueLabel::kFrom);
}

std::string UpdateRun::SourcePath() const {
  return JoinPath(config_.installer_folder, front_end_.Progress().Caption(ValueLabel::kFrom));
}

UpdateRun::TargetRecord* UpdateRun::FindRecord(const std::string& target) {
  auto found = records_.find(NormalPath(target));
  return found == records_.end() ? nullptr : &found->second;
}

// A target this run has already touched keeps the backup it has, or has
// none because the run created it: a second backup would save this run's
// own copy in place of the original.
void UpdateRun::BackUpTarget(int entry) {
  std::string target = TargetPath();
  if (FindRecord(target) != nullptr) return;
  TargetRecord record{entry, std::nullopt, false, false};
  if (files_.Exists(target)) {
    FileOwnership original = files_.Ownership(target);
    FileOwnership backup = original;
    backup.mode |= S_IWUSR;
    try {
      files_.Copy(target, BackupPath(), backup);
    } catch (const FileError& error) {
      // The backup is whole once in place: keep it on record, for the
      // rollback to remove and for a Retry to go on from.
      if (error.destination_replaced()) Remember(target, {entry, original, false, false});
      throw;
    }
    record.original = original;
  }
  Remember(target, record);
}

void UpdateRun::Remember(const std::string& target, const TargetRecord& record) {
  touched_order_.push_back(NormalPath(target));
  records_.emplace(NormalPath(target), record);
}

void UpdateRun::InstallTarget(int /*entry*/) {
  std::string target = TargetPath();
  try {
    files_.Copy(SourcePath(), target, std::nullopt);
  } catch (const FileError& error) {
    if (error.destination_replaced()) FindRecord(target)->installed = true;
    throw;
  }
  FindRecord(target)->installed = true;
}

// Deletes only the backups this run made: a file of the same name that the
// run did not write is not its to delete.
void UpdateRun::ClearBackups() {
  for (int entry = 0; entry <= config_.LastEntry(); ++entry) {
    try {
      ShowEntry(entry, "Clearing Rollback Details For " + config_.entries[entry].system);
      Window().Repaint();
      TargetRecord* record = FindRecord(TargetPath());
      if (record == nullptr || !record->original || record->backup_deleted) continue;
      record->backup_deleted = true;
      files_.Delete(BackupPath());
    } catch (const std::exception&) {
      // The update is complete; a backup left behind harms nothing in it.
    }
  }
}

// Newest first, from the record alone. Returns what could not be put back.
std::vector<std::string> UpdateRun::RollBack() {
  std::vector<std::string> not_restored;
  for (auto target = touched_order_.rbegin(); target != touched_order_.rend(); ++target) {
    TargetRecord& record = records_.at(*target);
    try {
      ShowEntry(record.entry, "Rolling back " + config_.entries[record.entry].system);
      Window().Repaint();
    } catch (const std::exception& error) {
      not_restored.push_back(*target + " (" + error.what() + ")");
      continue;
    }
    RollBackTarget(record, &not_restored);
  }
  return not_restored;
}

// A failing step is noted and the rollback goes on; a backup whose restore
// failed is kept, since it is then the only original left.
void UpdateRun::RollBackTarget(TargetRecord& record, std::vector<std::string>* not_restored) {
  std::string target = TargetPath();
  std::string backup = BackupPath();
  if (record.original && record.installed) {
    try {
      files_.Copy(backup, target, record.original);
    } catch (const FileError& error) {
      not_restored->push_back(target + " (" + error.description() + "; the original is kept as " +
                              backup + ")");
      return;
    }
  }
  if (record.original) {
    try {
      files_.Delete(backup);
    } catch (const FileError& error) {
      not_restored->push_back(backup + " (" + error.description() + ")");
    }
    return;
  }
  if (!record.installed) return;
  try {
    // The run created this file; its mode came from the package and may be
    // read-only, which must not keep the run from taking it away again.
    files_.MakeNormal(target);
    files_.Delete(target);
  } catch (const FileError& error) {
    not_restored->push_back(target + " (" + error.description() + "; installed by this update)");
  }
}

int UpdateRun::ShowSuccess() {
  Window().Hide();
  Window().IgnoreCloseRequests(false);
  front_end_.ShowMessage(
      {std::string(kUpdateTitle),
       std::string("Congratulations!") + kCrLf + "Your update has completed successfully.",
       Buttons::kOk, Icon::kInformation});
  return kExitSuccess;
}

int UpdateRun::ShowIncompleteRollback(const std::vector<std::string>& not_restored) {
  std::string text =
      std::string("The update was cancelled, but these files could not be put back:") + kCrLf;
  for (const std::string& line : not_restored) text += kCrLf + line;
  front_end_.ShowMessage({std::string(kUpdateTitle), text, Buttons::kOk, Icon::kCritical});
  return kExitStopped;
}

}  // namespace setup
