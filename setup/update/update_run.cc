#include "update/update_run.h"

#include <cerrno>
#include <filesystem>
#include <future>
#include <map>
#include <stdexcept>

#include "config/state_folder.h"
#include "exit_status.h"
#include "update/answering_window.h"
#include "update/file_digest.h"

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

std::string JoinRoute(const std::string& route, const std::string& name) {
  return route.empty() ? name : route + "/" + name;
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
  ShowSkipped();
  if (!CopyEntries()) {
    std::vector<std::string> not_restored = RollBack();
    PutBackScannedModes(&not_restored);
    EndJournal();
    NoteRollBack(not_restored);
    if (!not_restored.empty()) return ShowIncompleteRollback(not_restored);
    // A stop asked for by a signal needs no box to confirm it.
    if (StopRequested()) return kExitRolledBack;
    return ShowCancelled();
  }
  ClearBackups();
  PutBackModesOfFilesKept();
  EndJournal();
  return ShowSuccess();
}

// A failure of the scan has touched nothing but modes, which go back before
// the run ends with a report; a stop request ends it as a cancel. The
// installation folder stays open for the rest of the run: every plain
// target folder is found from it.
bool UpdateRun::ScanAttributes(int* status) {
  bool scanned = false;
  try {
    installation_ = files_.OpenInstallation(config_.ep_folder);
    if (std::optional<std::string> refusal = SpaceRefusal()) {
      front_end_.ShowMessage({std::string(kUpdateTitle), *refusal, Buttons::kOk, Icon::kCritical});
      *status = kExitStopped;
      return false;
    }
    if (!WriteAhead(status)) return false;
    const FileIdentity& ep = installation_->identity();
    journal_ = JournalWriter::Start(files_, files_.OpenStateFolder(config_.state_folder),
                                    JournalNameFor(ep.device, ep.inode));
    scanned = ScanAndMakeWritable();
  } catch (const FileError& error) {
    PutBackScannedModes(nullptr);
    EndJournal();
    front_end_.ShowMessage(
        {std::string(kUpdateTitle),
         error.path() + kCrLf + kCrLf + ErrorLine(error.number(), error.description()),
         Buttons::kOk, Icon::kCritical});
    *status = kExitStopped;
    return false;
  } catch (...) {
    // Memory running out, say: the modes go back all the same.
    PutBackScannedModes(nullptr);
    EndJournal();
    throw;
  }
  if (!scanned || StopRequested()) {
    PutBackScannedModes(nullptr);
    EndJournal();
    *status = kExitRolledBack;
    return false;
  }
  return true;
}

// False when a stop was asked for.
bool UpdateRun::ScanAndMakeWritable() {
  batch_alongside_ = files_.ScanBatchAlongside();
  ClearFileAttributes(installation_);
  if (StopRequested() || !MakeFoundFilesWritable()) return false;
  FinishBatchAlongside();
  journal_->Phase(JournalPhase::kCopying);
  return true;
}

// Depth first, a folder's own files before its subfolders, without
// recursion: one frame a level, holding the folder and the subfolders still
// to visit, so that memory follows the tree's width and a tree deeper than
// kMaxScanDepth is refused before its frames could grow without end. Each
// subfolder is opened from the folder that listed it, never by its path, and
// never through a link.
void UpdateRun::ClearFileAttributes(const std::shared_ptr<const Folder>& installation) {
  struct Frame {
    std::shared_ptr<const Folder> folder;
    std::string route;
    std::vector<std::string> subfolders;
    std::size_t next = 0;
  };
  std::vector<Frame> frames;
  auto enter = [&](std::shared_ptr<const Folder> folder, std::string route) {
    if (frames.size() > kMaxScanDepth) {
      throw FileError(ENAMETOOLONG,
                      "Folders nested deeper than " + std::to_string(kMaxScanDepth) + " levels",
                      folder->path());
    }
    std::vector<std::string> subfolders = ClearFilesOf(folder, route);
    frames.push_back({std::move(folder), std::move(route), std::move(subfolders)});
  };
  enter(installation, "");
  while (!frames.empty() && !StopRequested()) {
    Frame& frame = frames.back();
    if (frame.next == frame.subfolders.size()) {
      frames.pop_back();
      continue;
    }
    const std::string& name = frame.subfolders[frame.next++];
    Window().ProcessPendingEvents();
    if (std::shared_ptr<const Folder> subfolder = files_.OpenSubfolder(*frame.folder, name)) {
      enter(std::move(subfolder), JoinRoute(frame.route, name));
    }
  }
}

// Holds the read-only files of one folder for their batch and returns its
// subfolders. A file with other names is left as it is and named at the end
// of the scan.
std::vector<std::string> UpdateRun::ClearFilesOf(const std::shared_ptr<const Folder>& folder,
                                                 const std::string& route) {
  const std::size_t batch_files = batch_alongside_ ? batch_alongside_ : files_.MaxHeldFiles();
  FolderContents contents = files_.ListFolder(*folder);
  for (const std::string& name : contents.files) {
    if (StopRequested()) return {};
    if (route.empty() && name == kJournalName) continue;
    std::unique_ptr<HeldFile> held;
    try {
      held = files_.HoldIfReadOnly({folder, name});
    } catch (const FileError& error) {
      if (error.number() != EMLINK) throw;
      skipped_.push_back(error.path());
    }
    if (held) {
      if (found_.empty() || found_.back().folder != folder) found_.push_back({folder, route, {}});
      found_.back().files.push_back({name, std::move(held)});
      if (++found_files_ >= batch_files && !MakeFoundFilesWritable()) return {};
    }
    Window().SetCaption(ValueLabel::kFrom, name);
    Window().ProcessPendingEvents();
  }
  return std::move(contents.subfolders);
}

// Before the first change: the room the update needs at most on each file
// system (a backup of every target there is, unless it is a link, and every
// new file), against
// the room left there. The text of the refusal, or nothing when it fits. A
// folder or file that cannot be looked at yet counts for nothing here; the
// copy loop reports it in its failure box.
std::optional<std::string> UpdateRun::SpaceRefusal() {
  struct Need {
    std::shared_ptr<const Folder> folder;  // the first target folder there
    unsigned long long bytes = 0;
  };
  std::map<unsigned long long, Need> needs;  // by device
  for (int entry = 0; entry < static_cast<int>(config_.entries.size()); ++entry) {
    const std::string& file = config_.entries[entry].file;
    std::optional<std::string> folder;
    try {
      folder = TargetFolderPath(entry);
    } catch (const std::exception&) {
    }
    if (!folder) continue;
    std::optional<SpaceTaken> source =
        files_.SpaceTakenBy(*installation_, config_.installer_folder, file);
    std::optional<SpaceTaken> target = files_.SpaceTakenBy(*installation_, *folder, file);
    if (!source || !target) continue;
    Need& need = needs[target->folder->identity().device];
    if (!need.folder) need.folder = target->folder;
    // A backup by link is a second name, which takes no room.
    need.bytes += (target->backup_by_link ? 0 : target->bytes) + source->bytes;
  }
  constexpr unsigned long long kMiB = 1 << 20;
  for (const auto& [device, need] : needs) {
    std::optional<unsigned long long> free = files_.FreeSpace(*need.folder);
    if (!free || need.bytes <= *free) continue;
    return "There is not enough free space for this update on the disk that holds " +
           need.folder->path() + ":" + kCrLf + kCrLf + "it needs " +
           std::to_string((need.bytes + kMiB - 1) / kMiB) + " MiB (" + std::to_string(need.bytes) +
           " bytes), and " + std::to_string(*free / kMiB) + " MiB (" + std::to_string(*free) +
           " bytes) are free." + kCrLf + kCrLf + "Nothing was changed.";
  }
  return std::nullopt;
}

// Before the first change, every package file is checked against the
// package's manifest, and where it can be, the check is the copy itself:
// the file is written ahead into a file without a name beside its target,
// hashed as it is written, and its install later gives it only its owner,
// mode and name. So the package is read once, a damaged file is found with
// nothing changed, and the installation changes only over the moments of
// the renames. A file that cannot be written ahead is read and hashed
// here. False when the run ends here (Cancel at a failure, or a stop);
// throws ConfigurationError for a file that is not as the manifest gives
// it.
bool UpdateRun::WriteAhead(int* status) {
  if (config_.package_files.empty() || config_.package_read) return true;
  ahead_.resize(config_.entries.size());
  std::vector<ListedFile> unread;
  for (int entry = 0; entry <= config_.LastEntry(); ++entry) {
    auto listed = config_.package_files.find(config_.entries[entry].file);
    // The start-up refuses a list with a file the manifest does not have.
    if (listed == config_.package_files.end()) continue;
    std::optional<ListedFile> not_written;
    if (!RunStep(entry, [&] { not_written = WriteEntryAhead(entry, listed->second); })) {
      ahead_.clear();
      *status = StopRequested() ? kExitRolledBack : ShowCancelled();
      return false;
    }
    if (not_written) {
      unread.push_back(*not_written);
      continue;
    }
    const ManifestFile found{ahead_[entry]->size(), ahead_[entry]->sha256()};
    if (std::optional<std::string> mismatch = ManifestMismatch(
            Paths(entry).source, found, listed->second, config_.manifest_path)) {
      ahead_.clear();
      throw ConfigurationError(*mismatch);
    }
  }
  CheckPackageFiles(unread, config_.manifest_path);
  Window().SetCaption(ValueLabel::kSystem, "Checking System Attributes ...");
  Window().SetCaption(ValueLabel::kFrom, "");
  Window().SetCaption(ValueLabel::kTo, "");
  return true;
}

// The package file of the entry, written ahead beside the target; the file
// to read and check instead where the file system cannot do that there.
// The digest of the target it replaces, for the log, is read meanwhile.
std::optional<ListedFile> UpdateRun::WriteEntryAhead(int entry, const ManifestFile& listed) {
  ShowEntry(entry, config_.entries[entry].system);
  Window().Repaint();
  ahead_[entry].reset();
  const std::string& file = config_.entries[entry].file;
  LocatedFile from = files_.Locate(PackageFolder(), file);
  if (!from.exists) throw FileError::FromErrno(ENOENT, from.at.Path());
  LocatedFile to = files_.Locate(OpenTargetFolder(entry), file);
  std::optional<EarlyDigest> old;
  if (log_ && to.exists && !to.other_names) old = Sha256OfAlongsideStamped(to.at);
  Copy([&] { ahead_[entry] = files_.Stage(from.at, to.at); });
  if (old) {
    // One digest at a time beside the copies.
    old->sha256.wait();
    early_old_sha256_[entry] = std::move(*old);
  }
  if (!ahead_[entry]) return ListedFile{Paths(entry).source, &listed};
  return std::nullopt;
}

// The files the scan left read-only because they have other names: the
// administrator learns which, before the copies, and the copy of any of them
// is refused in its failure box.
void UpdateRun::ShowSkipped() {
  constexpr std::size_t kShown = 20;
  if (skipped_.empty()) return;
  std::string text = std::string(
                         "These files have more than one name (hard links), so setup left them as "
                         "they are:") +
                     kCrLf;
  for (std::size_t i = 0; i < skipped_.size() && i < kShown; ++i) text += kCrLf + skipped_[i];
  if (skipped_.size() > kShown) {
    text += kCrLf + std::string("and ") + std::to_string(skipped_.size() - kShown) + " more";
  }
  front_end_.ShowMessage({std::string(kUpdateTitle), text, Buttons::kOk, Icon::kInformation});
}

// Hands the batch found so far on: to the second thread, once the batch
// before it is done there, or else through its journal record and mode
// changes here and now. False when a stop came in between.
bool UpdateRun::MakeFoundFilesWritable() {
  if (found_.empty()) return true;
  std::vector<FoundFolder> found = std::move(found_);
  found_.clear();
  found_files_ = 0;
  if (batch_alongside_ == 0) return WriteAndChange(found, /*may_stop=*/true);
  FinishBatchAlongside();
  // The batch alone is handed over: the second thread touches nothing else
  // of the run but the journal and made_writable_, which this thread leaves
  // alone until the batch is done.
  alongside_ = std::async(std::launch::async, [this, found = std::move(found)]() mutable {
    WriteAndChange(found, /*may_stop=*/false);
  });
  return true;
}

// The batch goes to the journal, then each file's mode changes, and the
// file is let go while it is at hand. Last found, first changed: the files
// looked at last are still in the processor's caches. On the second thread
// the batch runs to its end: the scan sees a stop on its own thread and
// waits for the batch before the modes go back. False when a stop came in
// between.
bool UpdateRun::WriteAndChange(std::vector<FoundFolder>& found, bool may_stop) {
  std::vector<WritableFiles> batch;
  for (const FoundFolder& folder : found) {
    batch.push_back({folder.route, folder.files.front().held->mode(), {}});
    batch.back().names.reserve(folder.files.size());
    for (const FoundFile& file : folder.files) {
      unsigned mode = file.held->mode();
      if (mode != batch.back().mode) batch.push_back({folder.route, mode, {}});
      batch.back().names.push_back(file.name);
    }
  }
  journal_->MadeWritable(batch);
  made_writable_.insert(made_writable_.end(), std::make_move_iterator(batch.begin()),
                        std::make_move_iterator(batch.end()));
  for (auto folder = found.rbegin(); folder != found.rend(); ++folder) {
    // One location per folder, its name swapped per file: the journal has
    // the names by now.
    FileLocation at{std::move(folder->folder), {}};
    for (auto file = folder->files.rbegin(); file != folder->files.rend(); ++file) {
      if (may_stop && StopRequested()) return false;
      at.name = std::move(file->name);
      files_.MakeWritable(at, *file->held);
      file->held.reset();
    }
  }
  return true;
}

// Waits for the batch on the second thread. Its failure is thrown here, on
// the scan's own thread, to the scan's one handler.
void UpdateRun::FinishBatchAlongside() {
  if (!alongside_.valid()) return;
  std::future<void> batch = std::move(alongside_);
  batch.get();
}

// Every file the journal names as made writable, whether its change was
// made or not: a file whose mode is not the scan's is left alone.
void UpdateRun::PutBackScannedModes(std::vector<std::string>* not_restored) {
  // The batch on the second thread ends first. A failure there is one more
  // reason for what is under way already: its changes go back with the
  // rest.
  try {
    FinishBatchAlongside();
  } catch (...) {
  }
  found_.clear();
  found_files_ = 0;
  if (!installation_) return;
  std::vector<std::string> ignored;
  PutBackModes(files_, installation_, made_writable_, not_restored ? not_restored : &ignored);
}

// After a complete update, the files it did not replace are read-only
// again as the administrator made them; a file the update replaced keeps
// the mode it was installed with. A mode that cannot go back harms nothing
// in the installation.
void UpdateRun::PutBackModesOfFilesKept() {
  std::vector<FileLocation> replaced;
  for (const TargetRecord& record : records_) {
    if (record.installed) replaced.push_back(record.target);
  }
  std::vector<std::string> ignored;
  PutBackModes(files_, installation_, made_writable_, &ignored, replaced);
}

// The run has ended in a way the journal need not outlive. A journal that
// cannot be removed describes a run that is over: the next run finds
// nothing left to put back.
void UpdateRun::EndJournal() {
  if (!journal_) return;
  try {
    journal_->Remove();
  } catch (const FileError&) {
  }
  journal_.reset();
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
      if (StopRequested() || !AskRetry(entry, error.number(), error.description(), error.path()))
        return false;
    } catch (const std::exception& error) {
      if (StopRequested() || !AskRetry(entry, kNoErrorNumber, error.what(), "")) return false;
    }
  }
}

// Names the entry as the window shows it; a folder that could not be worked
// out has nothing to show. The line for stderr names the very path that
// failed (`path`), where the box shows only the entry.
bool UpdateRun::AskRetry(int entry, int number, const std::string& description,
                         const std::string& path) {
  const std::optional<EntryPaths>& paths = paths_[entry];
  std::string text = std::string("Instalation Update failed.") + kCrLf + kCrLf +
                     "From File: " + config_.entries[entry].file + kCrLf +
                     "To File  : " + (paths ? paths->target_folder : "") + kCrLf + kCrLf +
                     ErrorLine(number, description);
  std::string concerns = !path.empty() ? path : paths ? paths->target : config_.entries[entry].file;
  front_end_.ReportNextBox("Instalation Update failed: " + concerns + ":" +
                           ErrorLine(number, description));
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
  std::optional<std::string> path = TargetFolderPath(entry);
  if (!path) {
    throw std::invalid_argument("The folder " + config_.entries[entry].folder +
                                " leaves the installation");
  }
  return files_.OpenFolder(*installation_, *path);
}

// Relative to the installation folder, or absolute; nothing for a folder
// that would leave the installation.
std::optional<std::string> UpdateRun::TargetFolderPath(int entry) {
  const std::string& folder = config_.entries[entry].folder;
  if (ReadFolderSpelling(folder).form == FolderSpelling::Form::kBelowEp) {
    return FolderBelowEp(folder);
  }
  std::filesystem::path target_folder = Paths(entry).target_folder;
  return std::filesystem::absolute(target_folder).string();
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
  if (target.other_names) throw OtherNamesError(target.at.Path());
  for (std::size_t known = 0; known < records_.size(); ++known) {
    if (SameFile(records_[known].target, target.at)) {
      record_of_[entry] = known;
      return;
    }
  }
  TargetRecord record;
  record.entry = entry;
  record.number = static_cast<int>(records_.size());
  record.target = target.at;
  record.backup = {folder, "OLD" + file};
  journal_->Target(record.number,
                   {config_.entries[entry].system, file, Paths(entry).target_folder,
                    target.at.folder->route(), target.at.name, folder->route(), "OLD" + file});
  if (target.exists) {
    Backup made;
    JournalWriter::Witness witness(*journal_, journal_records::CopyRole::kBackup, record.number,
                                   folder->route());
    // Looked at before the backup, whose second name changes the file's
    // stamp.
    std::optional<std::shared_future<std::optional<std::string>>> early;
    if (log_) early = EarlyOldDigest(entry, target.at);
    try {
      Copy([&] { files_.BackUp(target.at, record.backup, &made, &witness); });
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
    if (log_) old_sha256_[record.number] = OldDigest(early, made, target.at);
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
  InstallRule rule(record.made || record.installed ? Placement::kReplace : Placement::kNew);
  if (auto listed = config_.package_files.find(config_.entries[entry].file);
      listed != config_.package_files.end()) {
    rule.sha256 = listed->second.sha256;
  }
  // Taken by this install whether it succeeds or not: a Retry copies.
  std::unique_ptr<StagedCopy> ahead;
  if (static_cast<std::size_t>(entry) < ahead_.size()) ahead = std::move(ahead_[entry]);
  rule.staged = ahead.get();
  if (record.made && record.made->linked) rule.linked_backup = record.made->copy;
  JournalWriter::Witness witness(*journal_, journal_records::CopyRole::kInstall, record.number,
                                 record.target.folder->route());
  try {
    Copy([&] { record.installed_sha256 = files_.Install(source.at, record.target, rule, &witness); });
  } catch (const FileError& error) {
    if (witness.written()) record.installed_as.push_back(*witness.written());
    if (error.destination_replaced()) record.installed = true;
    throw;
  }
  if (witness.written()) record.installed_as.push_back(*witness.written());
  record.installed = true;
  NoteInstalled(record);
}

// The digest begun when the entry was written ahead, while the file there
// is still as it was then.
std::optional<std::shared_future<std::optional<std::string>>> UpdateRun::EarlyOldDigest(
    int entry, const FileLocation& target) {
  auto early = early_old_sha256_.find(entry);
  if (early != early_old_sha256_.end() && early->second.stamp &&
      early->second.stamp == StampOf(target)) {
    return early->second.sha256;
  }
  return std::nullopt;
}

// The replaced file's digest for the log: the early one; else the one a
// backup by copy took as it read the file; else (a backup by link) read
// beside the install, from the file opened now, before the install takes
// its name.
std::shared_future<std::optional<std::string>> UpdateRun::OldDigest(
    const std::optional<std::shared_future<std::optional<std::string>>>& early,
    const Backup& made, const FileLocation& target) {
  if (early) return *early;
  if (made.linked || made.sha256.empty()) return Sha256OfAlongside(target);
  std::promise<std::optional<std::string>> copied;
  copied.set_value(made.sha256);
  return copied.get_future().share();
}

// On the disk the copy runs beside the window, which goes on answering.
void UpdateRun::Copy(const std::function<void()>& copy) {
  if (files_.CopiesOnAnotherThread()) {
    RunWhileAnswering(Window(), copy);
  } else {
    copy();
  }
}

// The new file's digest is the one the install took of the bytes it wrote
// (checked against the manifest's, when there is one): no second read.
void UpdateRun::NoteInstalled(const TargetRecord& record) {
  if (!log_) return;
  auto old = old_sha256_.find(record.number);
  bool replaced = old != old_sha256_.end();
  std::optional<std::string> new_sha256;
  if (!record.installed_sha256.empty()) new_sha256 = record.installed_sha256;
  log_->NoteInstalled(record.target.Path(), replaced, replaced ? old->second.get() : std::nullopt,
                      new_sha256);
}

void UpdateRun::NoteRollBack(const std::vector<std::string>& not_restored) {
  if (!log_) return;
  log_->Note(StopRequested() ? "rolled back after a stop signal" : "rolled back after Cancel");
  for (const std::string& line : not_restored) log_->Note("not put back: " + line);
}

// Deletes only the backups this run made, and only while they are the files
// it made: a file of the same name that the run did not write is not its to
// delete. From the journal's phase on, a run cut short is finished, not
// rolled back: everything is installed.
void UpdateRun::ClearBackups() {
  journal_->GoOnWithoutFailing();
  journal_->Phase(JournalPhase::kClearing);
  for (int entry = 0; entry <= config_.LastEntry(); ++entry) {
    try {
      ShowEntry(entry, "Clearing Rollback Details For " + config_.entries[entry].system);
      Window().Repaint();
      if (!record_of_[entry]) continue;
      TargetRecord& record = records_[*record_of_[entry]];
      if (!record.made || record.backup_deleted) continue;
      record.backup_deleted = true;
      journal_->BackupDeleting(record.number);
      files_.Delete(record.backup, record.made->copy);
    } catch (const std::exception&) {
      // The update is complete; a backup left behind harms nothing in it.
    }
  }
}

// Newest first, from the record alone. Returns what could not be put back.
// The rollback goes on when the journal can no longer be written: putting
// the files back matters more than being able to finish it after a crash.
std::vector<std::string> UpdateRun::RollBack() {
  journal_->GoOnWithoutFailing();
  journal_->Phase(JournalPhase::kRollingBack);
  std::vector<std::string> not_restored;
  for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
    ShowEntry(record->entry, "Rolling back " + config_.entries[record->entry].system);
    Window().Repaint();
    RollBackTarget(files_, journal_.get(), *record, &not_restored);
  }
  return not_restored;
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

int UpdateRun::ShowCancelled() {
  Window().Hide();
  Window().IgnoreCloseRequests(false);
  front_end_.ShowMessage({std::string(kUpdateTitle),
                          std::string("The update was cancelled.") + kCrLf + kCrLf +
                              "Every file was put back as it was.",
                          Buttons::kOk, Icon::kInformation});
  return kExitRolledBack;
}

int UpdateRun::ShowIncompleteRollback(const std::vector<std::string>& not_restored) {
  std::string text =
      std::string("The update was cancelled, but these files could not be put back:") + kCrLf;
  for (const std::string& line : not_restored) text += kCrLf + line;
  front_end_.ShowMessage({std::string(kUpdateTitle), text, Buttons::kOk, Icon::kCritical});
  return kExitStopped;
}

}  // namespace setup
