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
std::string TargetIdentity(const std::string& path) {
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
    : config_(config), front_end_(front_end), files_(files), known_(config.entries.size()) {}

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
    if (!RunStep(entry, [&] {
          ShowEntry(entry, system);
          Window().Repaint();
        })) {
      return false;
    }
    if (!RunStep(entry, [&] { BackUpTarget(entry); })) return false;
    if (!RunStep(entry, [&] { InstallTarget(entry); })) return false;
  }
  return true;
}

// Runs one operation of the copy loop, again and again while the user
// chooses Retry. False on Cancel, or when a stop was requested by the time
// the operation ended, failed or not: a stop needs no dialog to confirm it.
bool UpdateRun::RunStep(int entry, const std::function<void()>& operation) {
  for (;;) {
    if (StopRequested()) return false;
    try {
      operation();
      return !StopRequested();
    } catch (const FileError& error) {
      if (StopRequested() || !AskRetry(entry, error.number(), error.description())) return false;
    } catch (const std::exception& error) {
      if (StopRequested() || !AskRetry(entry, kNoErrorNumber, error.what())) return false;
    }
  }
}

// Names the entry as the window shows it; a folder that could not be worked
// out has nothing to show.
bool UpdateRun::AskRetry(int entry, int number, const std::string& description) {
  const std::optional<KnownEntry>& known = known_[entry];
  std::string text = std::string("Instalation Update failed.") + kCrLf + kCrLf +
                     "From File: " + config_.entries[entry].file + kCrLf +
                     "To File  : " + (known ? known->paths.target_folder : "") + kCrLf + kCrLf +
                     ErrorLine(number, description);
  Button choice = front_end_.ShowMessage(
      {std::string(kProgramTitle), text, Buttons::kRetryCancel, Icon::kNone});
  return choice == Button::kRetry;
}

const UpdateRun::KnownEntry& UpdateRun::Known(int entry) {
  std::optional<KnownEntry>& known = known_[entry];
  if (!known) {
    EntryPaths paths = PathsFor(config_, entry);
    std::string identity = TargetIdentity(paths.target);
    known = KnownEntry{std::move(paths), std::move(identity)};
  }
  return *known;
}

// The window shows the entry; nothing is read back from it.
void UpdateRun::ShowEntry(int entry, const std::string& system_caption) {
  Window().SetCaption(ValueLabel::kSystem, system_caption);
  Window().SetCaption(ValueLabel::kFrom, config_.entries[entry].file);
  Window().SetCaption(ValueLabel::kTo, Known(entry).paths.target_folder);
}

// A target this run has already touched keeps the backup it has, or has
// none because the run created it: a second backup would save this run's
// own copy in place of the original.
void UpdateRun::BackUpTarget(int entry) {
  const KnownEntry& known = Known(entry);
  if (records_.contains(known.target_identity)) return;
  TargetRecord record{entry, std::nullopt, false, false};
  if (files_.Exists(known.paths.target)) {
    FileOwnership original = files_.Ownership(known.paths.target);
    FileOwnership backup = original;
    backup.mode |= S_IWUSR;
    try {
      files_.Copy(known.paths.target, known.paths.backup, backup);
    } catch (const FileError& error) {
      // The backup is whole once in place: keep it on record, for the
      // rollback to remove and for a Retry to go on from.
      if (error.destination_replaced()) Remember({entry, original, false, false});
      throw;
    }
    record.original = original;
  }
  Remember(record);
}

void UpdateRun::Remember(const TargetRecord& record) {
  const std::string& identity = Known(record.entry).target_identity;
  touched_order_.push_back(identity);
  records_.emplace(identity, record);
}

// The record is the one of the entry's target, made by its backup step or
// by an earlier entry that named the same target.
void UpdateRun::InstallTarget(int entry) {
  const KnownEntry& known = Known(entry);
  TargetRecord& record = records_.at(known.target_identity);
  try {
    files_.Copy(known.paths.source, known.paths.target, std::nullopt);
  } catch (const FileError& error) {
    if (error.destination_replaced()) record.installed = true;
    throw;
  }
  record.installed = true;
}

// Deletes only the backups this run made: a file of the same name that the
// run did not write is not its to delete.
void UpdateRun::ClearBackups() {
  for (int entry = 0; entry <= config_.LastEntry(); ++entry) {
    try {
      ShowEntry(entry, "Clearing Rollback Details For " + config_.entries[entry].system);
      Window().Repaint();
      const KnownEntry& known = Known(entry);
      auto found = records_.find(known.target_identity);
      if (found == records_.end()) continue;
      TargetRecord& record = found->second;
      if (!record.original || record.backup_deleted) continue;
      record.backup_deleted = true;
      files_.Delete(known.paths.backup);
    } catch (const std::exception&) {
      // The update is complete; a backup left behind harms nothing in it.
    }
  }
}

// Newest first, from the record alone. Returns what could not be put back.
std::vector<std::string> UpdateRun::RollBack() {
  std::vector<std::string> not_restored;
  for (auto identity = touched_order_.rbegin(); identity != touched_order_.rend(); ++identity) {
    const TargetRecord& record = records_.at(*identity);
    ShowEntry(record.entry, "Rolling back " + config_.entries[record.entry].system);
    Window().Repaint();
    RollBackTarget(record, &not_restored);
  }
  return not_restored;
}

// A failing step is noted and the rollback goes on; a backup whose restore
// failed is kept, since it is then the only original left. The paths are
// those of the entry that first named the target.
void UpdateRun::RollBackTarget(const TargetRecord& record, std::vector<std::string>* not_restored) {
  const std::string& target = Known(record.entry).paths.target;
  const std::string& backup = Known(record.entry).paths.backup;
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
