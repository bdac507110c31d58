// The file a copy writes before it takes the destination's name. Root's copy
// in a folder another account can write must never hold data under a name
// that account could rename or open, before the copy has its final owner
// and mode: so it is written without a name (O_TMPFILE), given its owner,
// attributes and mode, flushed, and only then linked into the folder under a
// temporary name and renamed over the destination. Where the file system
// cannot make a file without a name, it is created under its temporary name
// and given its owner and mode before its first byte (named() says so).
#ifndef SETUP_UPDATE_COPY_FILE_H_
#define SETUP_UPDATE_COPY_FILE_H_

#include <sys/types.h>

#include <memory>
#include <string>

#include "common/unique_fd.h"
#include "update/file_system.h"

namespace setup {

// Gives the file open as `fd` the name `name` in the folder open as
// `folder`; 0, or the error number where it cannot. Root links the
// descriptor itself; anyone may link it by its /proc name, which reaches
// the same inode.
int LinkDescriptor(int fd, int folder, const std::string& name);

class CopyFile {
 public:
  // A new file in the folder open as `folder_fd`, which must stay open while
  // the object lives; `final_name` is the destination's name there and
  // `destination` its path for messages. The witness hears of each
  // temporary name before the folder has it, with the file that is to have
  // it, and of a file created under its name before anything is in it.
  CopyFile(int folder_fd, std::string final_name, std::string destination, CopyWitness* witness);
  // A file without a name only, written ahead of the run's first change,
  // before there is a journal to hear of a temporary name: null where the
  // file system cannot make one in the folder.
  static std::unique_ptr<CopyFile> Unnamed(int folder_fd, std::string final_name,
                                           std::string destination);
  ~CopyFile();
  CopyFile(const CopyFile&) = delete;
  CopyFile& operator=(const CopyFile&) = delete;

  int fd() const { return fd_.get(); }
  // Whether it already has its temporary name (the file system had no
  // files without names).
  bool named() const { return !temporary_name_.empty(); }

  // The witness of the rest of the copy, for a file made without one.
  void SetWitness(CopyWitness* witness) { witness_ = witness; }

  // Gives the complete file its temporary name in the folder (a name taken
  // means another try); nothing when it has one already.
  void Name();
  // Closes it, reporting a delayed write's error, and renames it to the
  // final name: over what is there for kReplace, only where nothing is for
  // kNew (EEXIST otherwise, and whatever is there stays).
  void Place(Placement placement);
  // Removes its temporary name while that name is still this file; a file
  // without a name goes with its descriptor.
  void Discard();

 private:
  // Without `named_fallback`, no file at all (fd() < 0) where the folder
  // cannot have one without a name.
  CopyFile(int folder_fd, std::string final_name, std::string destination, CopyWitness* witness,
           bool named_fallback);
  void Describe();
  void LinkAs(const std::string& name);

  int folder_fd_;
  std::string final_name_;
  std::string destination_;
  CopyWitness* witness_;
  common::UniqueFd fd_;
  ino_t inode_ = 0;
  FileIdentity identity_;
  std::string temporary_name_;  // empty while it has none, and once placed
};

}  // namespace setup

#endif  // SETUP_UPDATE_COPY_FILE_H_
