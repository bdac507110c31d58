// The journal of an update run: what the run is about to change, written to
// the disk before each change, so that a run cut short by a kill or a power
// failure can be put back by the next one (update/recovery.h).
//
// The journal is text, one record a line: a checksum (CRC-32, eight hex
// digits), a blank, and the record's words separated by blanks. Blanks,
// control characters, "%" and "~" in a word are written as "%XX"; an empty
// word is "~". A record is appended whole and flushed before the change it
// describes, so only the last one can be torn by a crash: a line without its
// newline or with a wrong checksum ends the journal there.
//
// The records, after the first line "setup-journal 1":
//   phase <scanning|copying|clearing|rolling-back>
//   writable <route> <mode> <name>... the scan makes these files of a folder
//                                     writable; their mode before
//   target <n> <system> <file> <shown folder> <route> <name> <backup route> <backup name>
//                                     the run touches target n from here on
//   temporary <backup|install|restore> <n> <route> <name>
//                                     a copy for target n creates this file
//   temporary-is <inode> <owner> <group>
//                                     the file the last temporary record
//                                     named was created, still empty
//   backup-made <n> <inode> <owner> <group> <mode> <owner> <group> <mode> <size>
//                                     the backup (its identity, then the
//                                     original's ownership, then the
//                                     backup's own mode and size) takes
//                                     its name
//   backup-linked <n> <inode> <owner> <group> <mode> <size>
//                                     the original (its identity, mode and
//                                     size) is given the backup's name as
//                                     its second one
//   installed-as <n> <inode> <owner> <group>
//                                     the installed file takes the target's name
//   backup-deleting <n>               the backup goes (restored, or not needed)
//   created-removing <n>              the file the run created goes
// Routes are folders as update/file_system.h's Folder::route() gives them;
// a recovery acts only on routes that are plain paths below the
// installation folder (journal_routes.h).
// Inodes are kept without their device, which a restart may renumber: the
// folder a file is in gives it back.
#ifndef SETUP_UPDATE_JOURNAL_H_
#define SETUP_UPDATE_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "update/file_system.h"

namespace setup {

enum class JournalPhase { kScanning, kCopying, kClearing, kRollingBack };

// Files of one folder that the attribute scan makes writable, and their
// permission bits before.
struct WritableFiles {
  std::string folder;  // its route below the installation folder
  unsigned mode = 0;
  std::vector<std::string> names;
  bool operator==(const WritableFiles&) const = default;
};

// Where one file the run touches is, and how the progress window shows it.
struct TargetPlace {
  // As the window shows the entry that first named it.
  std::string system;
  std::string file;
  std::string shown_folder;
  // The file, and its backup.
  std::string route;
  std::string name;
  std::string backup_route;
  std::string backup_name;
};

// A backup's own mode and size as it took its name.
struct BackupShape {
  unsigned mode = 0;
  unsigned long long size = 0;
};

// What the journal says about one file the run touched.
struct JournaledTarget {
  TargetPlace place;
  std::optional<Backup> backup;  // whole, and about to take its name
  std::optional<BackupShape> backup_shape;  // with the backup
  bool install_begun = false;    // an install may have replaced it
  std::vector<FileIdentity> installed_as;
  bool backup_deleting = false;
};

// A temporary file a copy created, or was about to.
struct JournaledTemporary {
  std::string route;
  std::string name;
  std::optional<FileIdentity> identity;  // once created (device left out)
  bool operator==(const JournaledTemporary&) const = default;
};

// What a journal holds, its records read in order.
struct JournalState {
  JournalPhase phase = JournalPhase::kScanning;
  std::vector<WritableFiles> made_writable;
  std::vector<JournaledTarget> targets;  // target n at index n
  std::vector<JournaledTemporary> temporaries;
  // The bytes up to the end of the last whole record: what a run that goes
  // on writing the journal keeps of it.
  std::size_t whole_length = 0;

  // Whether the run it describes may have changed anything at all.
  bool MayHaveChanged() const;
};

// A journal whose first line is not this program's: written by another
// version, or not a journal.
class UnreadableJournal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a journal's text. An empty text, or a first line still torn, says
// nothing was changed yet.
JournalState ReadJournal(std::string_view text);

// The lines the journal is written in, newline included.
namespace journal_records {

std::string Header();
std::string Phase(JournalPhase phase);
std::string Writable(const WritableFiles& files);
std::string Target(int n, const TargetPlace& place);
enum class CopyRole { kBackup, kInstall, kRestore };
std::string Temporary(CopyRole role, int n, const std::string& route, const std::string& name);
std::string TemporaryIs(const FileIdentity& identity);
std::string BackupMade(int n, const Backup& backup, const BackupShape& shape);
std::string BackupLinked(int n, const FileFacts& original);
std::string InstalledAs(int n, const FileIdentity& identity);
std::string BackupDeleting(int n);
std::string CreatedRemoving(int n);

}  // namespace journal_records

// CRC-32 (the polynomial of zip and Ethernet) of `bytes`.
std::uint32_t Crc32(std::string_view bytes);

}  // namespace setup

#endif  // SETUP_UPDATE_JOURNAL_H_
