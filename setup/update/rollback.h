// Putting the installation back as it was before an update: the files the
// update replaced from their backups, the files it created removed, the
// modes the attribute scan changed. The update run does it on Cancel from
// its own record; the recovery does it for an interrupted run from that
// run's journal. Either way each change is written to the journal first, so
// that a rollback cut short is finished by the next run.
#ifndef SETUP_UPDATE_ROLLBACK_H_
#define SETUP_UPDATE_ROLLBACK_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/file_system.h"
#include "update/journal.h"
#include "update/journal_writer.h"

namespace setup {

// What an update did to one target file, in the order it first touched it.
// The files are named by the folders opened for them.
struct TargetRecord {
  int entry = -1;              // the first entry that named it (-1: from a journal)
  int number = 0;              // its number in the journal
  FileLocation target;         // the installed file (a trusted link followed)
  FileLocation backup;         // "OLD" and the name, beside the name the entry gave
  std::optional<Backup> made;  // set when a backup was made
  // An install may have replaced the target: it did, or it began and was
  // cut short.
  bool installed = false;
  std::vector<FileIdentity> installed_as;  // what the installs wrote
  std::string installed_sha256;            // the digest of what the last install wrote
  bool backup_deleted = false;             // the backup's deletion has begun
};

// Puts one target back: a replaced file from its backup, which then goes;
// a created file removed, only while it is the one the update wrote. A step
// that fails is named in `not_restored` and the rest goes on; a backup whose
// restore failed is kept, being then the only original left. `journal` may
// be null.
void RollBackTarget(FileSystem& files, JournalWriter* journal, const TargetRecord& record,
                    std::vector<std::string>* not_restored);

// Clears the owner's write bit the scan set on each file of `writable`,
// wherever its mode is still what the scan made it. The folders are walked
// down from the installation without following any link, as the scan went.
// The files at `except` (the update's own, after a complete run) are left
// as they are.
void PutBackModes(FileSystem& files, const std::shared_ptr<const Folder>& installation,
                  const std::vector<WritableFiles>& writable,
                  std::vector<std::string>* not_restored,
                  const std::vector<FileLocation>& except = {});

}  // namespace setup

#endif  // SETUP_UPDATE_ROLLBACK_H_
