// Writes the journal of a run (update/journal.h) through the file system:
// every record that describes a change is on the disk before the change is
// made. Records that describe no change by themselves (a target looked at)
// wait for the next one and go to the disk with it.
#ifndef SETUP_UPDATE_JOURNAL_WRITER_H_
#define SETUP_UPDATE_JOURNAL_WRITER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/file_system.h"
#include "update/journal.h"

namespace setup {

class JournalWriter {
 public:
  // Starts the journal `name` of a new run in the state folder. Throws
  // FileError (EEXIST when a journal is already there).
  static std::unique_ptr<JournalWriter> Start(FileSystem& files,
                                              const std::shared_ptr<const Folder>& state,
                                              const std::string& name);
  // Goes on writing the journal of an interrupted run, after its last whole
  // record (what a crash tore after it goes).
  JournalWriter(std::unique_ptr<JournalFile> file, const JournalState& state);

  // From here on a record that cannot be written is given up, and the
  // change it describes is made all the same: a rollback puts files back
  // even when the journal's disk is full.
  void GoOnWithoutFailing() { go_on_without_failing_ = true; }

  // The phase changes no file: it goes to the disk with the next record.
  void Phase(JournalPhase phase);
  // A batch of the scan's files, one flush for all of them.
  void MadeWritable(const std::vector<WritableFiles>& files);
  // Target n from here on; written with the next record.
  void Target(int n, const TargetPlace& place);
  void BackupDeleting(int n);
  void CreatedRemoving(int n);

  // A copy's witness: writes the temporary file it creates, and what it
  // made (a backup's identity and its original's ownership, an installed
  // file's identity), before either happens.
  class Witness : public CopyWitness {
   public:
    Witness(JournalWriter& writer, journal_records::CopyRole role, int n, std::string route)
        : writer_(writer), role_(role), n_(n), route_(std::move(route)) {}
    void WillCreate(const std::string& name, const std::optional<FileIdentity>& file) override;
    void Created(const FileIdentity& temporary) override;
    void WillRename(const FileFacts& written, const FileOwnership& source) override;
    void WillLink(const FileFacts& original, const FileOwnership& ownership) override;
    // The file about to take the destination's name, once known.
    const std::optional<FileIdentity>& written() const { return written_; }

   private:
    JournalWriter& writer_;
    journal_records::CopyRole role_;
    int n_;
    std::string route_;
    std::optional<FileIdentity> written_;
  };

  // Removes the journal: the run has ended.
  void Remove();

 private:
  explicit JournalWriter(std::unique_ptr<JournalFile> file) : file_(std::move(file)) {}
  void Write(const std::string& records);

  std::unique_ptr<JournalFile> file_;
  std::string waiting_;  // records that go to the disk with the next one
  bool go_on_without_failing_ = false;
};

}  // namespace setup

#endif  // SETUP_UPDATE_JOURNAL_WRITER_H_
