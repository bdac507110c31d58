#include "update/update_run.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "exit_status.h"

namespace setup {
namespace {

constexpr char kCrLf[] = "\r\n";

// Failures that are not the file system's (an entry's folder that cannot be
// resolved) carry no error number of their own.
constexpr int kNoErrorNumber = -1;

bool SameFile(const FileLocation& a, const FileLocation& b) {
  return a.folder->identity().device == b.folder->identity().device &&
         a.folder->identity().inode == b.folder->identity().inode && a.name == b.name;
}

}  // namespace

std::string ErrorLine(int number, const std::string& description) {
  std::string digits = std::to_string(number);
  return (number >= 0 ? " " + digits : digits) + " " + description;
}

UpdateRun::UpdateRun(const Configuration& config, FrontEnd& front_end, FileSystem& files)
    : config_(config),
      front_end_(front_end),
      files_(files),
      paths_(config.entries.size()),
      record_of_(config.entries.size()) {}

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
// The installation folder stays open for the rest of the run: every plain
// target folder is found from it.
bool UpdateRun::ScanAttributes(int* status) {
  try {
    installation_ = files_.OpenInstallation(config_.ep_folder);
    ClearFileAttributes(installation_);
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

// Depth first, a folder's own files before its subfolders. Each subfolder is
// opened from the folder that listed it, never by its path, and never
// through a link.
void UpdateRun::ClearFileAttributes(const std::shared_ptr<const Folder>& folder) {
  FolderContents contents = files_.ListFolder(*folder);
  for (const std::string& name : contents.files) {
    if (StopRequested()) return;
    files_.MakeNormal({folder, name});
    Window().SetCaption(ValueLabel::kFrom, name);
    Window().ProcessPendingEvents();
  }
  for (const std::string& name : contents.subfolders) {
    if (StopRequested()) return;
    Window().ProcessPendingEvents();
    if (std::shared_ptr<const Folder> subfolder = files_.OpenSubfolder(*folder, name)) {
      ClearFileAttributes(subfolder);
    }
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
  const std::optional<EntryPaths>& paths = paths_[entry];
  std::string text = std::string("Instalation Update failed.") + kCrLf + kCrLf +
                     "From File: " + config_.entries[entry].file + kCrLf +
                     "To File  : " + (paths ? paths->target_folder : "") + kCrLf + kCrLf +
                     ErrorLine(number, description);
  Button choice = front_end_.ShowMessage(
      {std::string(kProgramTitle), text, Buttons::kRetryCancel, Icon::kNone});
  return choice == Button::kRetry;
}

const EntryPaths& UpdateRun::Paths(int entry) {
  std::optional<EntryPaths>& paths = paths_[entry];
  if (!paths) paths = PathsFor(config_, entry);
  return *paths;
}

// The window shows the entry; nothing is read back from it.
void UpdateRun::ShowEntry(int entry, const std::string& system_caption) {
  Window().SetCaption(ValueLabel::kSystem, system_caption);
  Window().SetCaption(ValueLabel::kFrom, config_.entries[entry].file);
  Window().SetCaption(ValueLabel::kTo, Paths(entry).target_folder);
}

// A plain folder is opened from the installation folder, by the names it
// goes down; a "%NAME%" folder from wherever its variable points.
std::shared_ptr<const Folder> UpdateRun::OpenTargetFolder(int entry) {
  const std::string& folder = config_.entries[entry].folder;
  if (ReadFolderSpelling(folder).form == FolderSpelling::Form::kBelowEp) {
    std::optional<std::string> below = FolderBelowEp(folder);
    if (!below) throw std::invalid_argument("The folder " + folder + " leaves the installation");
    return files_.OpenFolder(*installation_, *below);
  }
  std::filesystem::path target_folder = Paths(entry).target_folder;
  return files_.OpenFolder(*installation_, std::filesystem::absolute(target_folder).string());
}

const std::shared_ptr<const Folder>& UpdateRun::PackageFolder() {
  if (!package_) package_ = files_.OpenFolder(*installation_, config_.installer_folder);
  return package_;
}

// A target this run has already touched keeps the backup it has, or has
// none because the run created it: a second backup would save this run's
// own copy in place of the original. Until the backup is made, a Retry
// looks at the folder and the target afresh.
void UpdateRun::BackUpTarget(int entry) {
  if (record_of_[entry]) return;
  std::shared_ptr<const Folder> folder = OpenTargetFolder(entry);
  const std::string& file = config_.entries[entry].file;
  LocatedFile target = files_.Locate(folder, file);
  for (std::size_t known = 0; known < records_.size(); ++known) {
    if (SameFile(records_[known].target, target.at)) {
      record_of_[entry] = known;
      return;
    }
  }
  TargetRecord record{entry, target.at, {folder, "OLD" + file}, std::nullopt};
  if (target.exists) {
    Backup made;
    try {
      files_.BackUp(target.at, record.backup, &made);
    } catch (const FileError& error) {
      // The backup is whole once in place: keep it on record, for the
      // rollback to remove and for a Retry to go on from.
      if (error.destination_replaced()) {
        record.made = made;
        Remember(entry, std::move(record));
      }
      throw;
    }
    record.made = made;
  }
  Remember(entry, std::move(record));
}

void UpdateRun::Remember(int entry, TargetRecord record) {
  records_.push_back(std::move(record));
  record_of_[entry] = records_.size() - 1;
}

// The record is the one of the entry's target, made by its backup step or
// by an earlier entry that named the same target. A file the run creates
// goes only where nothing is: one that has appeared since the target was
// looked at has no backup, and a rollback would delete it.
void UpdateRun::InstallTarget(int entry) {
  TargetRecord& record = records_.at(record_of_[entry].value());
  LocatedFile source = files_.Locate(PackageFolder(), config_.entries[entry].file);
  if (!source.exists) throw FileError::FromErrno(ENOENT, source.at.Path());
  Placement placement = record.made || record.installed ? Placement::kReplace : Placement::kNew;
  try {
    files_.Install(source.at, record.target, placement);
  } catch (const FileError& error) {
    if (error.destination_replaced()) record.installed = true;
    throw;
  }
  record.installed = true;
}

// Deletes only the backups this run made, and only while they are the files
// it made: a file of the same name that the run did not write is not its to
// delete.
void UpdateRun::ClearBackups() {
  for (int entry = 0; entry <= config_.LastEntry(); ++entry) {
    try {
      ShowEntry(entry, "Clearing Rollback Details For " + config_.entries[entry].system);
      Window().Repaint();
      if (!record_of_[entry]) continue;
      TargetRecord& record = records_[*record_of_[entry]];
      if (!record.made || record.backup_deleted) continue;
      record.backup_deleted = true;
      files_.Delete(record.backup, record.made->copy);
    } catch (const std::exception&) {
      // The update is complete; a backup left behind harms nothing in it.
    }
  }
}

// Newest first, from the record alone. Returns what could not be put back.
std::vector<std::string> UpdateRun::RollBack() {
  std::vector<std::string> not_restored;
  for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
    ShowEntry(record->entry, "Rolling back " + config_.entries[record->entry].system);
    Window().Repaint();
    RollBackTarget(*record, &not_restored);
  }
  return not_restored;
}

// A failing step is noted and the rollback goes on; a backup whose restore
// failed is kept, since it is then the only original left.
void UpdateRun::RollBackTarget(const TargetRecord& record, std::vector<std::string>* not_restored) {
  const std::string target = record.target.Path();
  const std::string backup = record.backup.Path();
  if (record.made && record.installed) {
    try {
      files_.Restore(record.backup, record.target, *record.made);
    } catch (const FileError& error) {
      // A backup that is no longer the file the run made holds no original.
      not_restored->push_back(
          error.number() == ESTALE
              ? target + " (its backup " + backup + " was replaced by another file)"
              : target + " (" + error.description() + "; the original is kept as " + backup + ")");
      return;
    }
  }
  if (record.made) {
    try {
      files_.Delete(record.backup, record.made->copy);
    } catch (const FileError& error) {
      not_restored->push_back(backup + " (" + error.description() + ")");
    }
    return;
  }
  if (!record.installed) return;
  try {
    // The run created this file; its mode came from the package and may be
    // read-only, which must not keep the run from taking it away again.
    files_.MakeNormal(record.target);
    files_.Delete(record.target, std::nullopt);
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
