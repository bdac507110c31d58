// The disk's folders: a folder held open by its descriptor with the rule for
// the links found through it, and the small conversions every part of the
// disk layer shares (identities, ownerships, paths, errors).
#ifndef SETUP_UPDATE_DISK_FOLDER_H_
#define SETUP_UPDATE_DISK_FOLDER_H_

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "common/unique_fd.h"
#include "update/file_system.h"
#include "update/folder_walk.h"

namespace setup {

[[noreturn]] inline void ThrowErrno(const std::string& path) {
  throw FileError::FromErrno(errno, path);
}
[[noreturn]] inline void Throw(int error, const std::string& path) {
  throw FileError::FromErrno(error, path);
}

// A folder the disk opened: its descriptor, and whose links it follows.
class DiskFolder : public Folder {
 public:
  DiskFolder(std::string path, std::string route, const FileIdentity& identity, UniqueFd fd,
             LinkTrust trust)
      : Folder(std::move(path), std::move(route), identity), fd_(std::move(fd)), trust_(trust) {}
  int fd() const { return fd_.get(); }
  const LinkTrust& trust() const { return trust_; }

 private:
  UniqueFd fd_;
  LinkTrust trust_;
};

// The disk's own folder behind `folder`; a folder of another file system is
// refused (std::invalid_argument).
const DiskFolder& OnDisk(const Folder& folder);

FileIdentity IdentityOf(const struct stat& st);
FileOwnership OwnershipOf(const struct stat& st);
FileFacts FactsOf(const struct stat& st);

// A folder for the open descriptor `fd`, looked at through it.
std::shared_ptr<const Folder> MakeFolder(std::string path, std::string route, UniqueFd fd,
                                         LinkTrust trust);

// `relative` from `folder`, for messages; an absolute `relative` stands alone.
std::string JoinPath(const std::string& folder, const std::string& relative);
// A route goes on from the installation folder, whose own route is empty.

std::string JoinRoute(const std::string& route, const std::string& relative);

}  // namespace setup

#endif  // SETUP_UPDATE_DISK_FOLDER_H_
