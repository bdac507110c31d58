/*
 * Turns stat records into the file-system layer's identity, facts and ownership values, builds
 * DiskFolder objects around open descriptors, and joins paths and routes; OnDisk is how the rest
 * of the disk layer gets a descriptor back from a generic Folder.
 */
#include "update/disk_folder.h"

#include <stdexcept>

namespace setup {

const DiskFolder& OnDisk(const Folder& folder) {
  // dynamic_cast gives null for any Folder not made by the disk, so such a folder throws
  // std::invalid_argument naming its path.
  const auto* disk = dynamic_cast<const DiskFolder*>(&folder);
  if (disk == nullptr) throw std::invalid_argument("not a folder on the disk: " + folder.path());
  return *disk;
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
          st.st_uid, st.st_gid};
}

FileFacts FactsOf(const struct stat& st) {
  // Only the permission and set-id bits (07777) are kept; the file type goes separately through
  // S_ISREG.
  return {IdentityOf(st), S_ISREG(st.st_mode), static_cast<unsigned>(st.st_mode & 07777),
          static_cast<unsigned long long>(st.st_size), static_cast<unsigned long long>(st.st_nlink)};
}

FileOwnership OwnershipOf(const struct stat& st) {
  return {st.st_mode & 07777u, st.st_uid, st.st_gid};
}

std::shared_ptr<const Folder> MakeFolder(std::string path, std::string route, UniqueFd fd,
                                         LinkTrust trust) {
  struct stat st;
  // The identity comes from fstat on the descriptor, so it describes the folder actually opened,
  // not whatever the path names later.
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(path);
  return std::make_shared<DiskFolder>(std::move(path), std::move(route), IdentityOf(st),
                                      std::move(fd), trust);
}

std::string JoinPath(const std::string& folder, const std::string& relative) {
  // For example, "/opt/app" or "/opt/app/" with "lib/x" both give "/opt/app/lib/x", and an empty
  // folder gives "lib/x".
  if (relative.starts_with('/')) return relative;
  if (folder.empty() || folder.back() == '/') return folder + relative;
  return folder + "/" + relative;
}

std::string JoinRoute(const std::string& route, const std::string& relative) {
  // The installation's empty route gives "lib", not "/lib"; "lib" with "x.so" gives "lib/x.so".
  if (route.empty()) return relative;
  return JoinPath(route, relative);
}

}  // namespace setup
