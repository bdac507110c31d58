/*
 * Loops write until every byte is out, retrying on EINTR and returning errno on the first other
 * failure.
 */
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace common {

int WriteAll(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace common
