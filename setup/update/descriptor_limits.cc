/*
 * Raises the process's soft limit on open files towards 65536, falling back to the hard limit or
 * leaving the old limit when refused, and returns the limit then in force.
 */
#include "update/descriptor_limits.h"

#include <sys/resource.h>

#include <algorithm>

namespace setup {

std::size_t DescriptorsAvailable() {
  constexpr rlim_t kWanted = 65536;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kWanted) {
    // Root may raise the ceiling too; anyone may go up to it.
    struct rlimit raised = {kWanted, std::max(kWanted, limit.rlim_max)};
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      raised = limit;
      // The second try keeps the hard limit and raises the soft one only up to it: a hard limit of
      // 4096 gives 4096.
      raised.rlim_cur = std::min(kWanted, limit.rlim_max);
      if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) raised = limit;
    }
    limit = raised;
  }
  // An unlimited soft limit counts as 65536.
  return limit.rlim_cur == RLIM_INFINITY ? kWanted : static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace setup
