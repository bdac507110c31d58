// The file operations the update run needs, behind an interface so that the
// run's logic can be driven against a disk or against a test double.
//
// The run may work on a tree that less trusted accounts can write in, while
// it runs as root. So it names no file by a path that is looked up again
// later: it opens a folder once and finds every file through it, and a link
// is followed only under the rule for links (update/folder_walk.h: run by
// root, root's own links in folders nobody else may change; run by another
// user, those of root and of the installation's owner); any other link is
// refused with ELOOP.
#ifndef SETUP_UPDATE_FILE_SYSTEM_H_
#define SETUP_UPDATE_FILE_SYSTEM_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace setup {

// A file operation that failed: the error number (errno) and its text, as the
// failure dialog shows them.
class FileError : public std::runtime_error {
 public:
  FileError(int number, std::string description, std::string path);

  // An error from the C library: the text is strerror(number).
  static FileError FromErrno(int number, const std::string& path);

  int number() const { return number_; }
  const std::string& description() const { return description_; }
  const std::string& path() const { return path_; }

  // A copy can fail after its destination already holds the new content (a
  // flush that comes after the rename); whoever undoes the copy must know.
  bool destination_replaced() const { return destination_replaced_; }
  void MarkDestinationReplaced() { destination_replaced_ = true; }

 private:
  int number_;
  std::string description_;
  std::string path_;
  bool destination_replaced_ = false;
};

// The refusal of a file that has more than one name (EMLINK), which may be a
// hard link to a file outside the installation: never written, replaced or
// given the write bit.
FileError OtherNamesError(const std::string& path);

// Who owns a file and its permission bits (the lower twelve mode bits).
struct FileOwnership {
  unsigned mode = 0;
  unsigned owner = 0;
  unsigned group = 0;
  bool operator==(const FileOwnership&) const = default;
};

// Which file a name held at one moment, and who owned it: a file put in its
// place later differs in device and inode, and one planted by another
// account in its owner too.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  unsigned owner = 0;
  unsigned group = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A folder the file system opened. It stays that folder whatever happens to
// the path it was reached by (renamed, replaced by a link).
class Folder {
 public:
  Folder(std::string path, std::string route, FileIdentity identity)
      : path_(std::move(path)), route_(std::move(route)), identity_(identity) {}
  virtual ~Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The path it was reached by, for messages.
  const std::string& path() const { return path_; }
  // How to reach it again from the installation folder, under the same rule
  // for links: a path relative to that folder ("" for the folder itself), or
  // an absolute path. A later run that finds this run's journal opens the
  // folders the journal names by their routes.
  const std::string& route() const { return route_; }
  const FileIdentity& identity() const { return identity_; }

 private:
  std::string path_;
  std::string route_;
  FileIdentity identity_;
};

// A name in an open folder.
struct FileLocation {
  std::shared_ptr<const Folder> folder;
  std::string name;

  // The folder's path and the name, for messages.
  std::string Path() const;
};

// What one folder holds: its regular files and its subfolders, names only,
// each list in byte order. Symbolic links are in neither list.
struct FolderContents {
  std::vector<std::string> files;
  std::vector<std::string> subfolders;
};

// Where a name puts a file: the name itself, or for a trusted link the file
// it names (which may lie in another folder).
struct LocatedFile {
  FileLocation at;
  bool exists = false;       // a regular file is there
  bool other_names = false;  // and it has more than one name (hard links)
};

// What a name holds at one moment, as looked at without following it.
struct FileFacts {
  FileIdentity identity;
  bool regular = false;  // a regular file, not a link or anything else
  unsigned mode = 0;     // the permission bits
  unsigned long long size = 0;
  unsigned long long links = 0;
};

// A backup as it was made: the original's ownership, to restore it with,
// and the backup's identity, by which the rollback and the clearing know it
// is still the file they made. A backup by link is the original itself
// under a second name (its identity is the original's): it is put back by
// renaming it over the target, which needs no room and no copy.
struct Backup {
  Backup() = default;
  Backup(FileOwnership original, FileIdentity copy, bool linked = false, std::string sha256 = {})
      : original(original), copy(copy), linked(linked), sha256(std::move(sha256)) {}

  FileOwnership original;
  FileIdentity copy;
  bool linked = false;
  // The SHA-256 digest of the original, where a copy read it anyway;
  // empty for a backup by link, which reads nothing.
  std::string sha256;
};

// What a file takes on the disk, and the folder it is in.
struct SpaceTaken {
  std::shared_ptr<const Folder> folder;
  unsigned long long bytes = 0;
  // A backup of it would be a second name, which takes no room: the file
  // system makes hard links and the backup's folder is on it.
  bool backup_by_link = false;
};

// Whether a copy may replace what has its name.
enum class Placement { kNew, kReplace };

// A package file's content written ahead, before the run's first change,
// into a file without a name beside its destination, hashed as it was
// written and flushed: its install later gives it only its owner, mode,
// attributes and name. Nothing of it is left when it is dropped, or after
// a crash.
class StagedCopy {
 public:
  virtual ~StagedCopy() = default;
  // The SHA-256 digest and the size of the bytes written.
  virtual const std::string& sha256() const = 0;
  virtual unsigned long long size() const = 0;
};

// How an install treats what it writes and what it replaces. Made from a
// placement alone where nothing else is asked for.
struct InstallRule {
  InstallRule(Placement placement) : placement(placement) {}  // NOLINT: a rule of one placement

  Placement placement;
  // The SHA-256 digest the package file is to have: the bytes written are
  // hashed as they are written, and a copy with another digest (a package
  // file changed while it was copied) never takes the destination's name.
  std::optional<std::string> sha256;
  // The backup by link the run made of the file it replaces: that file
  // then has exactly one name more, the backup's, and is still replaced.
  std::optional<FileIdentity> linked_backup;
  // The content written ahead for this install (FileSystem::Stage), taken
  // over by it where it lies in the destination's folder, and installed
  // without reading the package file again; else the install copies.
  StagedCopy* staged = nullptr;
};

// Told by a copy, before each of the steps that a crash could leave half
// done, what it is about to do; whoever keeps the journal writes it down
// there first. Either call may throw, and the copy then stops before the
// step.
class CopyWitness {
 public:
  virtual ~CopyWitness() = default;
  // Before the temporary file `name` appears beside the destination: `file`
  // is the file that is to have the name when it exists already, without
  // one; nothing when it is yet to be created under the name.
  virtual void WillCreate(const std::string& name, const std::optional<FileIdentity>& file) = 0;
  // Once a temporary file created under its name exists, before anything
  // is written to it: which file it is. So that only the files a copy made
  // are ever removed as its temporaries.
  virtual void Created(const FileIdentity& temporary) = 0;
  // Before the complete, flushed temporary file takes the destination's
  // name: what it is, and who owned the file copied (for a backup: the
  // original's ownership).
  virtual void WillRename(const FileFacts& written, const FileOwnership& source) = 0;
  // Before a backup by link gives the original (`original`, as looked at
  // through the descriptor the link is made from) its second name.
  virtual void WillLink(const FileFacts& original, const FileOwnership& ownership) = 0;
};

// A read-only regular file the attribute scan looked at, held so that the
// mode it changes later is that very file's, whatever its name holds by
// then.
class HeldFile {
 public:
  explicit HeldFile(unsigned mode) : mode_(mode) {}
  virtual ~HeldFile() = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Its permission bits as looked at.
  unsigned mode() const { return mode_; }

 private:
  unsigned mode_;
};

// The journal file of a run. Every call that fails throws FileError.
class JournalFile {
 public:
  virtual ~JournalFile() = default;
  // Everything it holds.
  virtual std::string ReadAll() = 0;
  // Appends `bytes`; they are on the disk when the call returns.
  virtual void Append(const std::string& bytes) = 0;
  // Keeps only the first `bytes` (a torn record that ends the file goes,
  // so that nothing appended later follows it).
  virtual void Truncate(std::size_t bytes) = 0;
  // Removes the journal; the removal is on the disk when the call returns.
  virtual void Remove() = 0;
};

// A journal that someone other than the account running setup could have
// written (a link, a file of another account, one that others may write, one
// with a second name): what it says is not to be acted on. what() says why.
class UntrustedJournal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Read-only means the owner's write bit is clear. Every operation that fails
// throws FileError.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The installation folder, followed when it is itself a link. Every
  // folder opened from it follows links under the rule for links, for the
  // user the program runs as.
  virtual std::shared_ptr<const Folder> OpenInstallation(const std::string& path) = 0;

  // The folder along `path`, relative to `from` or absolute, trusted links
  // followed. A folder opened from `from` trusts the links `from` trusts.
  virtual std::shared_ptr<const Folder> OpenFolder(const Folder& from, const std::string& path) = 0;

  // The attribute scan's walk, which follows no link at all.
  virtual FolderContents ListFolder(const Folder& folder) = 0;
  // Null when the name holds no folder any more (a link or a file put in
  // its place since it was listed).
  virtual std::shared_ptr<const Folder> OpenSubfolder(const Folder& folder,
                                                      const std::string& name) = 0;
  // Sets the owner's write bit of the regular file there when it is clear;
  // a link there is left alone, and so is what it names.
  virtual void MakeNormal(const FileLocation& file) = 0;
  // The scan's look at one file, when it is to change its mode only once the
  // journal says so: the read-only regular file there, held; nothing for
  // anything else (a link, a writable file, no file). A read-only file with
  // more than one name is refused (EMLINK): the scan leaves it as it is.
  virtual std::unique_ptr<HeldFile> HoldIfReadOnly(const FileLocation& file) = 0;
  // Sets the owner's write bit of the held file; `file` is where it was
  // looked at, for messages.
  virtual void MakeWritable(const FileLocation& file, const HeldFile& held) = 0;
  // How many files may be held at once.
  virtual std::size_t MaxHeldFiles() = 0;
  // How many read-only files the scan hands at a time to a second thread,
  // which writes them to the journal and changes their modes while the scan
  // looks at the next ones; 0 when the scan is to do both itself, one batch
  // of MaxHeldFiles after the other. Only a file system whose calls may come
  // from two threads at once answers more than 0.
  virtual std::size_t ScanBatchAlongside() { return 0; }
  // Whether a copy (BackUp, Install) may run on a thread other than the
  // window's, while the window's thread waits for it: so that the window
  // keeps answering during a long copy (update/answering_window.h).
  virtual bool CopiesOnAnotherThread() { return true; }
  // Undoes the scan's change: clears the owner's write bit of the regular
  // file there when its permission bits are `mode` with that bit added. A
  // link, a missing file and a file whose mode has changed since are left
  // as they are.
  virtual void PutBackMode(const FileLocation& file, unsigned mode) = 0;

  // Where `name` in `folder` puts a file, trusted links followed to the
  // file they name (to where it would be, when they name nothing). Refuses
  // an untrusted link (ELOOP), a folder (EISDIR) and anything else that is
  // not a regular file (EINVAL).
  virtual LocatedFile Locate(const std::shared_ptr<const Folder>& folder,
                             const std::string& name) = 0;

  // The copies. Each reads a regular file opened without following a link
  // (ELOOP) and without waiting (a FIFO or a device is refused, EINVAL),
  // writes a temporary file beside the destination, flushes it and renames
  // it to the destination's name, so that readers see the old file or the
  // whole new one. A failure leaves no trace, unless its FileError says
  // destination_replaced. Only a regular file is replaced: a link at the
  // destination is refused (ELOOP), never written through, and so is a
  // folder (EISDIR) or anything else (EINVAL). `witness`, when given, hears
  // of the temporary file and of the rename before they happen.
  //
  // A backup of `from` as `to`, only where nothing is (EEXIST otherwise).
  // Where the file system allows, a second name of the original, linked
  // through the descriptor of the very file looked at, which must have one
  // name only (EMLINK otherwise); the folder's new entry is on the disk
  // before the call returns. Where linking is refused, a new file: the
  // original's content, owner, group, modification time and extended
  // attributes (ACLs, capabilities, security labels, where the file system
  // has them), and its mode plus the owner's write bit. `made` is filled in
  // as soon as the backup has its name.
  virtual void BackUp(const FileLocation& from, const FileLocation& to, Backup* made,
                      CopyWitness* witness) = 0;
  // Installs `from` as `to` and returns the SHA-256 digest of what it wrote.
  // A replaced file's owner, group, mode, ACL and extended attributes stay
  // with its name (file capabilities, which belong to the program they were
  // given to, do not; a read-only file is refused, EACCES, and so is one
  // with more than one name, EMLINK, unless the other is the rule's backup
  // by link); a new file takes the mode of `from` without its set-user-ID
  // and set-group-ID bits, and the owner and group of its folder where the
  // process may give it away. kNew installs only where nothing is (EEXIST
  // otherwise). A digest other than the rule's is refused (EBADMSG, naming
  // `from`) before the copy takes the name.
  virtual std::string Install(const FileLocation& from, const FileLocation& to,
                              const InstallRule& rule, CopyWitness* witness) = 0;
  // Writes the content of `from` ahead, for a later Install as `to`, into a
  // file without a name in the folder of `to`: hashed as it is written and
  // flushed, and checked by nothing here. Nothing where the file system
  // makes no files without names there (the install then copies), and a
  // test double may make none anywhere. `from` is opened as the copies open
  // it; `to` is only where the copy lands, whatever is there now.
  virtual std::unique_ptr<StagedCopy> Stage(const FileLocation& from, const FileLocation& to) {
    (void)from;
    (void)to;
    return nullptr;
  }
  // Puts the backup `from` back as `to`; refuses a backup that is not the
  // one made (ESTALE). A backup by link is renamed over `to` (a backup that
  // is still `to` itself, the install never having taken the name, is left
  // for the caller to delete). A copied one is copied back (a read-only
  // `to` is refused, EACCES): its content, modification time and extended
  // attributes, and the original's ownership.
  virtual void Restore(const FileLocation& from, const FileLocation& to, const Backup& backup,
                       CopyWitness* witness) = 0;

  // Deletes one file; a missing or read-only file is refused, and with
  // `only`, a file that is not that one (ESTALE).
  virtual void Delete(const FileLocation& file, const std::optional<FileIdentity>& only) = 0;
  // Removes a regular file the run wrote itself (a temporary file, or a file
  // it created), whatever its mode. False when nothing is there; a link or
  // anything else that is not a regular file is refused (ELOOP, EISDIR,
  // EINVAL), and so is a file that is none of `ours` (ESTALE) when `ours`
  // names any.
  virtual bool Discard(const FileLocation& file, const std::vector<FileIdentity>& ours) = 0;

  // The room left on the file system that holds `folder`, for a writer
  // that may not touch root's reserve, in bytes; nothing where it cannot
  // be told.
  virtual std::optional<unsigned long long> FreeSpace(const Folder& folder) = 0;
  // Where `name` in the folder along `path` from `from` (found as OpenFolder
  // and Locate find them) would be written, the bytes the regular file
  // there takes on the disk now (its holes take none; 0 for none), and
  // whether its backup beside `name` would be a link. Nothing
  // when the folder cannot be opened. Only looks: a test's faults leave it
  // alone.
  virtual std::optional<SpaceTaken> SpaceTakenBy(const Folder& from, const std::string& path,
                                                 const std::string& name) = 0;

  // Setup's own folder at the absolute `path` (config/state_folder.h), where
  // the journals are: made when missing, and refused (ConfigurationError)
  // when an account other than root and the running one could change it.
  virtual std::shared_ptr<const Folder> OpenStateFolder(const std::string& path) = 0;
  // The journal `name` in the state folder: opened without following a
  // link, and only when it is a regular file of the running account, mode
  // 0600, with no other name (UntrustedJournal otherwise). Null when there
  // is none.
  virtual std::unique_ptr<JournalFile> OpenJournal(const std::shared_ptr<const Folder>& state,
                                                   const std::string& name) = 0;
  // Creates the journal `name` in the state folder, empty, where none is
  // (EEXIST otherwise), readable and writable by its owner only; its name
  // is on the disk with its first record.
  virtual std::unique_ptr<JournalFile> CreateJournal(const std::shared_ptr<const Folder>& state,
                                                     const std::string& name) = 0;

  // What the name holds, looked at without following a link; nothing when
  // there is nothing. The recovery compares it with what the journal says
  // before it acts on a file.
  virtual std::optional<FileFacts> Examine(const FileLocation& file) = 0;
};

}  // namespace setup

#endif  // SETUP_UPDATE_FILE_SYSTEM_H_
