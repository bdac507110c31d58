/*
 * Turns the steps of an update run into journal records and appends them to the journal file.
 * Records that describe no change (the header, phases and target announcements) wait in waiting_
 * and go out in the same append as the next record that does. A Witness, holding a copy role, a
 * target number and a route, turns each step of one copy into its records. The run must call
 * Witness's WillCreate, Created, WillRename and WillLink before the step each one names.
 */
#include "update/journal_writer.h"

namespace setup {

std::unique_ptr<JournalWriter> JournalWriter::Start(FileSystem& files,
                                                    const std::shared_ptr<const Folder>& state,
                                                    const std::string& name) {
  std::unique_ptr<JournalWriter> writer(new JournalWriter(files.CreateJournal(state, name)));
  // Nothing is changed yet: the header goes with the first record.
  writer->waiting_ = journal_records::Header();
  return writer;
}

JournalWriter::JournalWriter(std::unique_ptr<JournalFile> file, const JournalState& state)
    : file_(std::move(file)) {
  // Cuts off a torn last record so that the records appended next follow the last whole one.
  file_->Truncate(state.whole_length);
}

void JournalWriter::Write(const std::string& records) {
  // Queued records go out in the same append as these. waiting_ is cleared only after the append
  // succeeds, so after a tolerated failure they are tried again with the next Write.
  std::string bytes = waiting_ + records;
  try {
    file_->Append(bytes);
    waiting_.clear();
  } catch (const FileError&) {
    if (!go_on_without_failing_) throw;
  }
}

// A phase changes no file, so it waits and reaches the file ahead of the next record that does.
void JournalWriter::Phase(JournalPhase phase) { waiting_ += journal_records::Phase(phase); }

void JournalWriter::MadeWritable(const std::vector<WritableFiles>& files) {
  std::string records;
  for (const WritableFiles& group : files) records += journal_records::Writable(group);
  Write(records);
}

void JournalWriter::Target(int n, const TargetPlace& place) {
  waiting_ += journal_records::Target(n, place);
}

void JournalWriter::BackupDeleting(int n) { Write(journal_records::BackupDeleting(n)); }

void JournalWriter::CreatedRemoving(int n) { Write(journal_records::CreatedRemoving(n)); }

void JournalWriter::Witness::WillCreate(const std::string& name,
                                        const std::optional<FileIdentity>& file) {
  std::string records = journal_records::Temporary(role_, n_, route_, name);
  // When the file's identity is already known, both records go in one append.
  if (file) records += journal_records::TemporaryIs(*file);
  writer_.Write(records);
}

void JournalWriter::Witness::Created(const FileIdentity& temporary) {
  writer_.Write(journal_records::TemporaryIs(temporary));
}

void JournalWriter::Witness::WillRename(const FileFacts& written, const FileOwnership& source) {
  // Kept whether or not the role writes a record.
  written_ = written.identity;
  switch (role_) {
    case journal_records::CopyRole::kBackup:
      writer_.Write(journal_records::BackupMade(n_, {source, written.identity},
                                                {written.mode, written.size}));
      break;
    case journal_records::CopyRole::kInstall:
      writer_.Write(journal_records::InstalledAs(n_, written.identity));
      break;
    case journal_records::CopyRole::kRestore:
      // A restore may be made again as often as it takes: nothing to keep.
      break;
  }
}

void JournalWriter::Witness::WillLink(const FileFacts& original, const FileOwnership&) {
  // Only the original's facts are written; Apply derives the backup's ownership from its identity,
  // so the ownership argument plays no part.
  writer_.Write(journal_records::BackupLinked(n_, original));
}

void JournalWriter::Remove() { file_->Remove(); }

}  // namespace setup
