// The file system on a POSIX disk.
#ifndef SETUP_UPDATE_DISK_FILE_SYSTEM_H_
#define SETUP_UPDATE_DISK_FILE_SYSTEM_H_

#include <functional>
#include <optional>
#include <string>

#include "update/file_system.h"

namespace setup {

// Read-only is the owner's write bit, checked here for every user, root
// included, because the kernel lets root write anything. A copy goes to a
// temporary file created beside the destination, is flushed to the disk, and
// then renamed over the destination, so a crash at any moment leaves either the
// old or the new file under the destination's name.
class DiskFileSystem : public FileSystem {
 public:
  DiskFileSystem() = default;
  ~DiskFileSystem() override;
  DiskFileSystem(const DiskFileSystem&) = delete;
  DiskFileSystem& operator=(const DiskFileSystem&) = delete;

  FolderContents ListFolder(const std::string& folder) override;
  void MakeNormal(const std::string& path) override;
  bool Exists(const std::string& path) override;
  FileOwnership Ownership(const std::string& path) override;
  void Copy(const std::string& from, const std::string& to,
            const std::optional<FileOwnership>& as) override;
  void Delete(const std::string& path) override;

  // Called after every step that changes the disk (a temporary file created,
  // filled, flushed, renamed; a mode set; a file deleted), so that a test can
  // stop the program at an exact point of its work.
  void SetCheckpoint(std::function<void()> checkpoint) { checkpoint_ = std::move(checkpoint); }

 private:
  void Checkpoint() {
    if (checkpoint_) checkpoint_();
  }

  // The folder listed last stays open: the scan sets the modes of its files
  // right after listing it, and a name looked up in an open folder costs
  // less than a whole path walked again for each of many files.
  int FolderHolding(const std::string& path, std::string* name) const;

  std::function<void()> checkpoint_;
  std::string listed_folder_;
  int listed_fd_ = -1;
};

}  // namespace setup

#endif  // SETUP_UPDATE_DISK_FILE_SYSTEM_H_
