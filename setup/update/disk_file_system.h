// The file system on a POSIX disk.
#ifndef SETUP_UPDATE_DISK_FILE_SYSTEM_H_
#define SETUP_UPDATE_DISK_FILE_SYSTEM_H_

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/unique_fd.h"
#include "update/file_system.h"

namespace setup {

class CopyFile;

// Every folder is held open by its descriptor and every file is found
// relative to it (update/folder_walk.h). Read-only is the owner's write bit,
// checked here for every user, root included, because the kernel lets root
// write anything. A copy goes to a temporary file created beside the
// destination, is flushed to the disk, and then renamed to the destination's
// name, so a crash at any moment leaves either the old or the new file under
// that name. The journal is a file in setup's state folder, appended to and
// flushed with fdatasync.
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
  std::unique_ptr<HeldFile> HoldIfReadOnly(const FileLocation& file) override;
  void MakeWritable(const FileLocation& file, const HeldFile& held) override;
  std::size_t MaxHeldFiles() override;
  std::size_t ScanBatchAlongside() override;
  void PutBackMode(const FileLocation& file, unsigned mode) override;
  LocatedFile Locate(const std::shared_ptr<const Folder>& folder, const std::string& name) override;
  void BackUp(const FileLocation& from, const FileLocation& to, Backup* made,
              CopyWitness* witness) override;
  std::string Install(const FileLocation& from, const FileLocation& to, const InstallRule& rule,
                      CopyWitness* witness) override;
  std::unique_ptr<StagedCopy> Stage(const FileLocation& from, const FileLocation& to) override;
  void Restore(const FileLocation& from, const FileLocation& to, const Backup& backup,
               CopyWitness* witness) override;
  void Delete(const FileLocation& file, const std::optional<FileIdentity>& only) override;
  bool Discard(const FileLocation& file, const std::vector<FileIdentity>& ours) override;
  std::optional<unsigned long long> FreeSpace(const Folder& folder) override;
  std::optional<SpaceTaken> SpaceTakenBy(const Folder& from, const std::string& path,
                                         const std::string& name) override;
  std::shared_ptr<const Folder> OpenStateFolder(const std::string& path) override;
  std::unique_ptr<JournalFile> OpenJournal(const std::shared_ptr<const Folder>& state,
                                           const std::string& name) override;
  std::unique_ptr<JournalFile> CreateJournal(const std::shared_ptr<const Folder>& state,
                                             const std::string& name) override;
  std::optional<FileFacts> Examine(const FileLocation& file) override;

  // Called after every step that changes the disk (a temporary file created,
  // filled, flushed, renamed; a folder flushed; a mode set; a file deleted),
  // so that a test can stop the program at an exact point of its work.
  void SetCheckpoint(std::function<void()> checkpoint) { checkpoint_ = std::move(checkpoint); }
  // Called after every step above, and also after every chunk a copy
  // writes and every flush of the journal: the finer points where a crash
  // test stops the program.
  void SetStepCheckpoint(std::function<void()> checkpoint) {
    step_checkpoint_ = std::move(checkpoint);
  }
  // How much a copy moves at a time (64 MiB unless set). The crash tests
  // make it small, so that small files take several chunks.
  void SetCopyChunk(std::size_t bytes) { copy_chunk_ = bytes; }
  // Whether backups are made by link where the file system allows (they
  // are unless set): the tests of backups by copy turn it off.
  void SetBackupsByLink(bool by_link) { backups_by_link_ = by_link; }

  // What a flush makes lasting: the journal's data (fdatasync), a folder's
  // entries, or a copied file whole before it takes its name (fsync).
  enum class Flush { kJournalData, kFolder, kCopiedFile };
  // Every flush goes through `flusher`, which returns 0 or the error number
  // (fdatasync or fsync unless set), so that a power-cut test can see what
  // a power failure would keep.
  using Flusher = std::function<int(int fd, Flush what)>;
  void SetFlusher(Flusher flusher) { flusher_ = std::move(flusher); }

 private:
  // The ownership a copy gives its file, from what it replaces (null for
  // nothing) and the folder it lands in.
  using OwnershipRule =
      std::function<FileOwnership(const struct stat* replaced, const struct stat& folder)>;

  // Where a copy's extended attributes come from.
  enum class Attributes { kNone, kFromSource, kFromReplaced };

  // How a copy treats what it copies.
  struct CopyRule {
    CopyRule(Placement placement, OwnershipRule ownership, Attributes attributes,
             CopyWitness* witness)
        : placement(placement),
          ownership(std::move(ownership)),
          attributes(attributes),
          witness(witness) {}

    Placement placement;
    OwnershipRule ownership;
    Attributes attributes;
    CopyWitness* witness;
    bool hashed = false;  // the digest of what is written is worked out
    std::optional<std::string> sha256;  // and must be this one
    std::optional<FileIdentity> linked_backup;  // InstallRule's
    std::string source;                         // its path, for messages
  };

  // A copy's file written ahead with its data (FileSystem::Stage), and the
  // digest it was written with: CopyTo then copies no data.
  struct WrittenAhead {
    std::unique_ptr<CopyFile> file;
    std::string sha256;
  };

  // Copies the open regular file `in` to `to` and returns the digest of
  // what it wrote (empty when not hashed). `written`, when given, receives
  // the identity of the new file before it takes its name.
  std::string CopyTo(int in, const struct stat& source, const FileLocation& to,
                     const CopyRule& rule, FileIdentity* written, WrittenAhead ahead = {});
  // The replaced file `old` at `to`, opened to read its attributes from;
  // none where the process may not read it.
  common::UniqueFd OpenReplaced(const FileLocation& to, const struct stat& old);
  // The backup as a second name of the original; false, with nothing
  // made, where the file system refuses the link.
  bool LinkBackUp(const FileLocation& from, const FileLocation& to, Backup* made,
                  CopyWitness* witness);
  void RenameBack(const FileLocation& from, const FileLocation& to, const Backup& backup);

  void Checkpoint() {
    if (checkpoint_) checkpoint_();
    Step();
  }
  void Step() {
    if (step_checkpoint_) step_checkpoint_();
  }

  // 0 or the error number.
  int FlushToDisk(int fd, Flush what);

  std::function<void()> checkpoint_;
  Flusher flusher_;
  std::function<void()> step_checkpoint_;
  std::size_t copy_chunk_ = std::size_t{64} << 20;
  bool backups_by_link_ = true;
  std::size_t max_held_files_ = 0;  // worked out on first use

  friend class DiskJournalFile;
};

}  // namespace setup

#endif  // SETUP_UPDATE_DISK_FILE_SYSTEM_H_
