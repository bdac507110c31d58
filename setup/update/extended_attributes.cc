#include "update/extended_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "update/disk_folder.h"

namespace setup {
namespace {

bool NotSupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// A list of names or a value of the file's extended attributes, read again
// when it grew between the question of its size and the read.
template <typename Read>
std::string ReadAttributeText(Read read, const std::string& path) {
  for (;;) {
    ssize_t size = read(nullptr, 0);
    if (size < 0 && NotSupported(errno)) return {};
    if (size < 0) ThrowErrno(path);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size == 0) return text;
    ssize_t got = read(text.data(), text.size());
    if (got >= 0) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    if (errno != ERANGE) ThrowErrno(path);
  }
}

std::string NamesOf(int fd, const std::string& destination) {
  return ReadAttributeText(
      [fd](char* list, std::size_t size) { return ::flistxattr(fd, list, size); }, destination);
}

// What a new file took from its folder (the access ACL its default ACL
// gives, attributes a file system adds) goes. Security labels stay: the
// security module gives one to every new file, and the source's own, where
// it has one, replaces it.
void RemoveOwnAttributes(int out, const std::string& destination) {
  std::string names = NamesOf(out, destination);
  for (std::size_t at = 0; at < names.size();) {
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty() || name.starts_with("security.")) continue;
    if (::fremovexattr(out, name.c_str()) == 0 || errno == ENODATA || NotSupported(errno)) {
      continue;
    }
    Throw(errno, destination);
  }
}

}  // namespace

void CopyExtendedAttributes(int in, int out, const std::string& destination,
                            bool with_capabilities) {
  RemoveOwnAttributes(out, destination);
  std::string names = ReadAttributeText(
      [in](char* list, std::size_t size) { return ::flistxattr(in, list, size); }, destination);
  for (std::size_t at = 0; at < names.size();) {
    std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.empty() || (!with_capabilities && name == "security.capability")) continue;
    std::string value = ReadAttributeText(
        [in, &name](char* data, std::size_t size) {
          return ::fgetxattr(in, name.c_str(), data, size);
        },
        destination);
    if (::fsetxattr(out, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    int error = errno;
    bool privileged = !name.starts_with("user.");
    if (NotSupported(error) ||
        (privileged && (error == EPERM || error == EACCES) && ::geteuid() != 0))
      continue;
    Throw(error, destination);
  }
}

}  // namespace setup
