// The file operations the update run needs, behind an interface so that the
// run's logic can be driven against a disk or against a test double.
#ifndef SETUP_UPDATE_FILE_SYSTEM_H_
#define SETUP_UPDATE_FILE_SYSTEM_H_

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

// What one folder holds: its regular files and its subfolders, names only,
// each list in byte order. Symbolic links are in neither list.
struct FolderContents {
  std::vector<std::string> files;
  std::vector<std::string> subfolders;
};

// Read-only means the owner's write bit is clear. Every operation that fails
// throws FileError.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The folder is followed when it is itself a symbolic link.
  virtual FolderContents ListFolder(const std::string& folder) = 0;

  // Sets the owner's write bit of a regular file when it is clear.
  virtual void MakeNormal(const std::string& path) = 0;

  // True when the path names a regular file (through links).
  virtual bool Exists(const std::string& path) = 0;

  virtual FileOwnership Ownership(const std::string& path) = 0;

  // Replaces or creates `to` with the content of `from`, all or nothing:
  // readers see either the old file or the complete new one, and a failure
  // leaves no trace, unless its FileError says destination_replaced. A
  // read-only `to` is refused (EACCES). With `as` the copy
  // takes that ownership; without it a replaced file's ownership is kept and
  // a new file takes the mode of `from`.
  virtual void Copy(const std::string& from, const std::string& to,
                    const std::optional<FileOwnership>& as) = 0;

  // Deletes one file; a missing or read-only file is refused.
  virtual void Delete(const std::string& path) = 0;
};

}  // namespace setup

#endif  // SETUP_UPDATE_FILE_SYSTEM_H_
