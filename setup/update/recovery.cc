#include "update/recovery.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "config/configuration.h"
#include "config/state_folder.h"
#include "update/journal.h"
#include "update/journal_checks.h"
#include "update/journal_writer.h"
#include "update/rollback.h"

namespace setup {
namespace {

constexpr char kCrLf[] = "\r\n";

MessageBox RecoveryBox(bool finishing) {
  return {std::string(kUpdateTitle),
          std::string("An earlier update of this installation was interrupted.") + kCrLf + kCrLf +
              (finishing ? "setup will now finish that update."
                         : "setup will now put back every file that update changed."),
          Buttons::kOkCancel, Icon::kInformation};
}

// Puts back one interrupted run from what its journal says.
class Recovery {
 public:
  Recovery(FileSystem& files, FrontEnd& front_end, std::shared_ptr<const Folder> installation,
           const JournalState& state, std::unique_ptr<JournalFile> journal)
      : files_(files),
        front_end_(front_end),
        installation_(std::move(installation)),
        state_(state),
        journal_(std::move(journal), state) {
    // Whatever cannot be written down now is put back all the same: there
    // is nothing left to lose by going on.
    journal_.GoOnWithoutFailing();
  }

  // Returns the files that could not be put back.
  std::vector<std::string> Run(RecoveryReport& report) {
    report_ = &report;
    ProgressWindow& window = front_end_.Progress();
    window.IgnoreCloseRequests(true);
    window.Show();
    RemoveTemporaries();
    if (state_.phase == JournalPhase::kClearing) {
      report.finished = true;
      FinishClearing();
    } else {
      RollBack();
    }
    journal_.Remove();
    window.Hide();
    window.IgnoreCloseRequests(false);
    return not_restored_;
  }

 private:
  // The folder at `route`, opened once; nothing when it cannot be opened
  // (noted, with its error, in `error`).
  std::shared_ptr<const Folder> FolderAt(const std::string& route,
                                         std::optional<FileError>* error) {
    auto known = folders_.find(route);
    if (known == folders_.end() && !IsPlainRoute(route)) {
      // The journal says where to look, only ever below the installation.
      errors_.emplace(
          route, FileError(EPERM, "not a folder below the installation folder", JoinedPath(route)));
      known = folders_.emplace(route, nullptr).first;
    }
    if (known == folders_.end()) {
      try {
        known = folders_.emplace(route, files_.OpenFolder(*installation_, route)).first;
      } catch (const FileError& failure) {
        errors_.emplace(route, failure);
        known = folders_.emplace(route, nullptr).first;
      }
    }
    auto failure = errors_.find(route);
    if (error != nullptr && failure != errors_.end()) *error = failure->second;
    return known->second;
  }

  std::string JoinedPath(const std::string& route) const {
    return FileLocation{installation_, route}.Path();
  }

  // The temporary file a copy made, as the journal names it: under a name
  // the copies give, with the identity recorded once it was created. One
  // created just before the crash, with no identity recorded yet, is
  // still empty: a file of the running account, 0600, with no other name.
  std::optional<FileIdentity> OurTemporary(const JournaledTemporary& temporary,
                                           const FileLocation& at) {
    if (!IsTemporaryName(temporary.name)) return std::nullopt;
    std::optional<FileFacts> facts = files_.Examine(at);
    if (!facts || !facts->regular || facts->links != 1) return std::nullopt;
    if (temporary.identity) {
      // The copy gives the file its final owner and group later: the file
      // is known by its device and inode, which no other file can have
      // while it exists.
      if (facts->identity.device != at.folder->identity().device ||
          facts->identity.inode != temporary.identity->inode)
        return std::nullopt;
      return facts->identity;
    }
    if (facts->size != 0 || facts->mode != 0600 || facts->identity.owner != ::geteuid())
      return std::nullopt;
    return facts->identity;
  }

  // A crash leaves at most the temporary files of the copies in progress;
  // what their names hold now that is not one of them is left alone.
  void RemoveTemporaries() {
    for (const JournaledTemporary& temporary : state_.temporaries) {
      std::shared_ptr<const Folder> folder = FolderAt(temporary.route, nullptr);
      if (!folder) continue;
      FileLocation at{folder, temporary.name};
      try {
        std::optional<FileIdentity> ours = OurTemporary(temporary, at);
        if (!ours) continue;
        files_.Discard(at, {*ours});
      } catch (const FileError& error) {
        if (error.number() == ELOOP || error.number() == EISDIR || error.number() == EINVAL) {
          continue;
        }
        not_restored_.push_back(at.Path() + " (" + error.description() +
                                "; a temporary file of the interrupted update)");
      }
    }
  }

  void Show(const JournaledTarget& target, const std::string& system_caption) {
    ProgressWindow& window = front_end_.Progress();
    window.SetCaption(ValueLabel::kSystem, system_caption);
    window.SetCaption(ValueLabel::kFrom, target.place.file);
    window.SetCaption(ValueLabel::kTo, target.place.shown_folder);
    window.Repaint();
  }

  // The record the rollback works from, with the folders opened again by
  // their routes. Inodes the journal kept come back with the device of the
  // folder they are in.
  std::optional<TargetRecord> RecordOf(int n, const JournaledTarget& target) {
    std::optional<FileError> error;
    const TargetPlace& place = target.place;
    std::shared_ptr<const Folder> folder = FolderAt(place.route, &error);
    std::shared_ptr<const Folder> backup_folder = FolderAt(place.backup_route, &error);
    if (!folder || !backup_folder) {
      not_restored_.push_back(error->path() + " (" + error->description() + "; " + place.file +
                              " could not be put back)");
      return std::nullopt;
    }
    TargetRecord record;
    record.number = n;
    record.target = {folder, place.name};
    record.backup = {backup_folder, place.backup_name};
    if (target.backup) {
      record.made = target.backup;
      record.made->copy.device = backup_folder->identity().device;
    }
    record.installed = target.install_begun;
    for (FileIdentity identity : target.installed_as) {
      identity.device = folder->identity().device;
      record.installed_as.push_back(identity);
    }
    record.backup_deleted = target.backup_deleting;
    return record;
  }

  // The backup on the disk must be the file the run made, as it made it:
  // its identity, mode and size as recorded, no second name. The restore
  // then gives the target the backup's owner and group and its mode
  // without the owner's write bit the backup added (unless the original
  // had it), so that no record alone makes a file root's or set-id. False,
  // with the target named, for a backup that is not to be restored.
  bool TakeOwnershipFromBackup(const JournaledTarget& target, TargetRecord& record) {
    Backup& made = *record.made;
    std::optional<FileFacts> facts = files_.Examine(record.backup);
    // A backup already gone is the rollback's to report (or the clearing's
    // to pass by).
    if (!facts) return true;
    if (!BackupIsOurs(target, record, *facts)) return false;
    // A backup by link is the original itself: restored by a rename, it
    // keeps its own owner and mode, and nothing of the record is given to
    // it.
    if (made.linked) return true;
    made.original.owner = facts->identity.owner;
    made.original.group = facts->identity.group;
    made.original.mode = (facts->mode & ~0200u) | (made.original.mode & 0200u);
    return true;
  }

  // Whether the backup is still the file the update made, with the mode
  // and size the journal gives it: a copy with no other name, or for a
  // backup by link the original, with no name but the backup's, or the
  // target's too when the install never took it. False, with the target
  // named, when it is not.
  bool BackupIsOurs(const JournaledTarget& target, const TargetRecord& record,
                    const FileFacts& facts) {
    bool ours = facts.regular && facts.identity == record.made->copy;
    if (ours && record.made->linked && facts.links == 2) {
      std::optional<FileFacts> at_target = files_.Examine(record.target);
      ours = at_target && at_target->identity == facts.identity;
    } else if (ours) {
      ours = facts.links == 1;
    }
    if (!ours) return BackupNotRestored(record, "was replaced by another file");
    if (!target.backup_shape || facts.mode != target.backup_shape->mode ||
        facts.size != target.backup_shape->size) {
      return BackupNotRestored(record, "was changed since the update made it");
    }
    return true;
  }

  // Names the target whose backup is not to be restored, and why; false.
  bool BackupNotRestored(const TargetRecord& record, const std::string& why) {
    not_restored_.push_back(record.target.Path() + " (its backup " + record.backup.Path() + " " +
                            why + ")");
    return false;
  }

  // Only the modes of plain names in plain routes go back: a journal's
  // "writable" record never reaches outside the installation.
  std::vector<WritableFiles> PlainWritableRecords() {
    std::vector<WritableFiles> plain;
    for (const WritableFiles& group : state_.made_writable) {
      bool names_plain = true;
      for (const std::string& name : group.names) names_plain = names_plain && IsPlainName(name);
      if (IsPlainRoute(group.folder) && names_plain) {
        plain.push_back(group);
      } else {
        not_restored_.push_back(JoinedPath(group.folder) +
                                " (not a folder below the installation folder; the modes of "
                                "its files were not put back)");
      }
    }
    return plain;
  }

  // Newest first, as the run's own rollback; then the modes.
  void RollBack() {
    journal_.Phase(JournalPhase::kRollingBack);
    for (int n = static_cast<int>(state_.targets.size()) - 1; n >= 0; --n) {
      const JournaledTarget& target = state_.targets[static_cast<std::size_t>(n)];
      if (!target.backup && !target.install_begun) continue;
      Show(target, "Rolling back " + target.place.system);
      std::optional<TargetRecord> record = RecordOf(n, target);
      if (!record) continue;
      if (record->made && !TakeOwnershipFromBackup(target, *record)) continue;
      std::size_t failures = not_restored_.size();
      RollBackTarget(files_, &journal_, *record, &not_restored_);
      if (not_restored_.size() == failures)
        (record->made ? report_->put_back : report_->removed).push_back(record->target.Path());
    }
    std::vector<WritableFiles> writable = PlainWritableRecords();
    for (const WritableFiles& group : writable) report_->modes += group.names.size();
    PutBackModes(files_, installation_, writable, &not_restored_);
  }

  // Everything was installed: what is left is deleting the backups this
  // run made, while they are those files. As the run's own clearing, a
  // backup left behind harms nothing in the installation.
  // Then, as after a complete run, the files the update did not replace
  // are read-only again where the scan made them writable.
  void FinishClearing() {
    std::vector<FileLocation> replaced;
    for (int n = 0; n < static_cast<int>(state_.targets.size()); ++n) {
      const JournaledTarget& target = state_.targets[static_cast<std::size_t>(n)];
      if (!target.backup && !target.install_begun) continue;
      std::optional<TargetRecord> record = RecordOf(n, target);
      if (!record) continue;
      replaced.push_back(record->target);
      if (!target.backup) continue;
      Show(target, "Clearing Rollback Details For " + target.place.system);
      journal_.BackupDeleting(n);
      try {
        files_.Delete(record->backup, record->made->copy);
        ++report_->backups_deleted;
      } catch (const FileError&) {
      }
    }
    std::vector<std::string> ignored;
    PutBackModes(files_, installation_, PlainWritableRecords(), &ignored, replaced);
  }

  FileSystem& files_;
  FrontEnd& front_end_;
  std::shared_ptr<const Folder> installation_;
  const JournalState& state_;
  JournalWriter journal_;
  std::map<std::string, std::shared_ptr<const Folder>> folders_;
  std::map<std::string, FileError> errors_;
  std::vector<std::string> not_restored_;
  RecoveryReport* report_ = nullptr;
};

void ShowIncompleteRecovery(FrontEnd& front_end, const std::vector<std::string>& not_restored) {
  std::string text =
      std::string(
          "The interrupted update could not be put back completely. These files could "
          "not be put back:") +
      kCrLf;
  for (const std::string& line : not_restored) text += kCrLf + line;
  front_end.ShowMessage({std::string(kUpdateTitle), text, Buttons::kOk, Icon::kCritical});
}

}  // namespace

RecoveryOutcome RecoverInterruptedUpdate(FileSystem& files, FrontEnd& front_end,
                                         const std::string& ep_folder,
                                         const std::string& state_folder, RecoveryReport* report) {
  RecoveryReport ignored;
  if (report == nullptr) report = &ignored;
  std::shared_ptr<const Folder> installation;
  try {
    installation = files.OpenInstallation(ep_folder);
  } catch (const FileError&) {
    // No installation folder holds no journal; the scan reports the
    // folder as it always has.
    return RecoveryOutcome::kNothingToRecover;
  }
  std::shared_ptr<const Folder> state_place = files.OpenStateFolder(state_folder);
  const FileIdentity& ep = installation->identity();
  std::string name = JournalNameFor(ep.device, ep.inode);
  std::unique_ptr<JournalFile> journal = files.OpenJournal(state_place, name);
  if (!journal) return RecoveryOutcome::kNothingToRecover;
  JournalState state;
  try {
    state = ReadJournal(journal->ReadAll());
  } catch (const UnreadableJournal& error) {
    throw UnreadableJournal("The journal " + FileLocation{state_place, name}.Path() +
                            " cannot be read: " + error.what());
  }
  if (!state.MayHaveChanged()) {
    // Cut short before its first change: nothing to put back.
    journal->Remove();
    return RecoveryOutcome::kNothingToRecover;
  }
  if (front_end.ShowMessage(RecoveryBox(state.phase == JournalPhase::kClearing)) ==
      Button::kCancel) {
    return RecoveryOutcome::kCancelled;
  }
  Recovery recovery(files, front_end, installation, state, std::move(journal));
  std::vector<std::string> not_restored = recovery.Run(*report);
  if (not_restored.empty()) return RecoveryOutcome::kRecovered;
  ShowIncompleteRecovery(front_end, not_restored);
  return RecoveryOutcome::kIncomplete;
}

}  // namespace setup
