// The file operations the update run needs, behind an interface so that the
// run's logic can be driven against a disk or against a test double.
//
// The run may work on a tree that less trusted accounts can write in, while
// it runs as root. So it names no file by a path that is looked up again
// later: it opens a folder once and finds every file through it, and a link
// is followed only when its owner is trusted (root, or the owner of the
// installation folder); any other link is refused with ELOOP.
#ifndef SETUP_UPDATE_FILE_SYSTEM_H_
#define SETUP_UPDATE_FILE_SYSTEM_H_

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
  Folder(std::string path, FileIdentity identity) : path_(std::move(path)), identity_(identity) {}
  virtual ~Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The path it was reached by, for messages.
  const std::string& path() const { return path_; }
  const FileIdentity& identity() const { return identity_; }

 private:
  std::string path_;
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
  bool exists = false;  // a regular file is there
};

// A backup as it was made: the original's ownership, to restore it with,
// and the backup's identity, by which the rollback and the clearing know it
// is still the file they made.
struct Backup {
  FileOwnership original;
  FileIdentity copy;
};

// Whether a copy may replace what has its name.
enum class Placement { kNew, kReplace };

// Read-only means the owner's write bit is clear. Every operation that fails
// throws FileError.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The installation folder, followed when it is itself a link. Its owner
  // and root are the owners whose links are trusted in every folder opened
  // from it.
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
  // folder (EISDIR) or anything else (EINVAL).
  //
  // A backup of `from` as the new file `to`, only where nothing is (EEXIST
  // otherwise): the original's owner, group and mode, plus the owner's write
  // bit. `made` is filled in as soon as the backup has its name.
  virtual void BackUp(const FileLocation& from, const FileLocation& to, Backup* made) = 0;
  // Installs `from` as `to`. A replaced file keeps its owner, group and mode
  // (a read-only one is refused, EACCES); a new file takes the mode of
  // `from` without its set-user-ID and set-group-ID bits, and the owner and
  // group of its folder where the process may give it away. kNew installs
  // only where nothing is (EEXIST otherwise).
  virtual void Install(const FileLocation& from, const FileLocation& to, Placement placement) = 0;
  // Puts the backup `from` back as `to` (a read-only one is refused,
  // EACCES), with the original's ownership; refuses a backup that is not
  // the one made (ESTALE).
  virtual void Restore(const FileLocation& from, const FileLocation& to, const Backup& backup) = 0;

  // Deletes one file; a missing or read-only file is refused, and with
  // `only`, a file that is not that one (ESTALE).
  virtual void Delete(const FileLocation& file, const std::optional<FileIdentity>& only) = 0;
};

}  // namespace setup

#endif  // SETUP_UPDATE_FILE_SYSTEM_H_
