#include "update/file_modes.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "update/disk_folder.h"

namespace setup {
namespace {

// fchmodat2 (Linux 6.6) sets a mode through a path-only descriptor itself;
// system call numbers from 424 on are the same on every architecture but
// Alpha.
#if defined(SYS_fchmodat2)
constexpr long kFchmodat2 = SYS_fchmodat2;
#elif defined(__linux__) && !defined(__alpha__)
constexpr long kFchmodat2 = 452;
#else
constexpr long kFchmodat2 = -1;
#endif

}  // namespace

// The mode is changed through the descriptor of the very file looked at,
// whatever its name holds by now. The kernel refuses fchmod on a path-only
// descriptor and fchmodat cannot refuse a link; fchmodat2 takes the
// descriptor where the kernel has it, and otherwise the descriptor's /proc
// name, which reaches the same inode at the cost of a longer lookup.
// `at` names the file in messages; its path is made only for one.
void SetModeOf(int file, mode_t mode, const FileLocation& at) {
  // The scan's batches change modes on a second thread.
  static std::atomic<bool> descriptor_calls = kFchmodat2 >= 0;
  if (descriptor_calls.load(std::memory_order_relaxed)) {
    if (::syscall(kFchmodat2, file, "", mode, AT_EMPTY_PATH) == 0) return;
    if (errno != ENOSYS && errno != EPERM && errno != EINVAL) ThrowErrno(at.Path());
    // Not there, or refused by a filter: the /proc name gives the real
    // error, if there is one.
    if (errno == ENOSYS) descriptor_calls.store(false, std::memory_order_relaxed);
  }
  // The folder of the process's descriptors is looked up once, each
  // descriptor's name in it then.
  static const int descriptors = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
  char name[40];
  if (descriptors >= 0) {
    std::snprintf(name, sizeof name, "%d", file);
    if (::fchmodat(descriptors, name, mode, 0) != 0) ThrowErrno(at.Path());
    return;
  }
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", file);
  if (::chmod(name, mode) != 0) ThrowErrno(at.Path());
}

std::optional<UniqueFd> LookAt(const FileLocation& file, struct stat* st) {
  UniqueFd at(
      ::openat(OnDisk(*file.folder).fd(), file.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (at.get() < 0 && errno == ENOENT) return std::nullopt;
  if (at.get() < 0) ThrowErrno(file.Path());
  if (::fstat(at.get(), st) != 0) ThrowErrno(file.Path());
  return at;
}

}  // namespace setup
