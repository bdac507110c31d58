// The file system on a POSIX disk.
#ifndef SETUP_UPDATE_DISK_FILE_SYSTEM_H_
#define SETUP_UPDATE_DISK_FILE_SYSTEM_H_

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/file_system.h"

namespace setup {

// Every folder is held open by its descriptor and every file is found
// relative to it (update/folder_walk.h). Read-only is the owner's write bit,
// checked here for every user, root included, because the kernel lets root
// write anything. A copy goes to a temporary file created beside the
// destination, is flushed to the disk, and then renamed to the destination's
// name, so a crash at any moment leaves either the old or the new file under
// that name.
class DiskFileSystem : public FileSystem {
 public:
  DiskFileSystem() = default;
  DiskFileSystem(const DiskFileSystem&) = delete;
  DiskFileSystem& operator=(const DiskFileSystem&) = delete;

  std::shared_ptr<const Folder> OpenInstallation(const std::string& path) override;
  std::shared_ptr<const Folder> OpenFolder(const Folder& from, const std::string& path) override;
  FolderContents ListFolder(const Folder& folder) override;
  std::shared_ptr<const Folder> OpenSubfolder(const Folder& folder,
                                              const std::string& name) override;
  void MakeNormal(const FileLocation& file) override;
  LocatedFile Locate(const std::shared_ptr<const Folder>& folder, const std::string& name) override;
  void BackUp(const FileLocation& from, const FileLocation& to, Backup* made) override;
  void Install(const FileLocation& from, const FileLocation& to, Placement placement) override;
  void Restore(const FileLocation& from, const FileLocation& to, const Backup& backup) override;
  void Delete(const FileLocation& file, const std::optional<FileIdentity>& only) override;

  // Called after every step that changes the disk (a temporary file created,
  // filled, flushed, renamed; a folder flushed; a mode set; a file deleted),
  // so that a test can stop the program at an exact point of its work.
  void SetCheckpoint(std::function<void()> checkpoint) { checkpoint_ = std::move(checkpoint); }

 private:
  // The ownership a copy gives its file, from what it replaces (null for
  // nothing) and the folder it lands in.
  using OwnershipRule =
      std::function<FileOwnership(const struct stat* replaced, const struct stat& folder)>;

  // Copies the open regular file `in` to `to`. `written`, when given,
  // receives the identity of the new file before it takes its name.
  void CopyTo(int in, const struct stat& source, const FileLocation& to, Placement placement,
              const OwnershipRule& ownership, FileIdentity* written);

  void Checkpoint() {
    if (checkpoint_) checkpoint_();
  }

  std::function<void()> checkpoint_;
};

}  // namespace setup

#endif  // SETUP_UPDATE_DISK_FILE_SYSTEM_H_
