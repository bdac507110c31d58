// Writing a whole buffer to a descriptor, through short writes and
// interruptions.
#ifndef COMMON_WRITE_ALL_H_
#define COMMON_WRITE_ALL_H_

#include <cstddef>

namespace common {

// 0 once every byte is written, else the error number; a write that puts
// nothing out is a full disk (ENOSPC) rather than a loop without end.
int WriteAll(int fd, const char* data, std::size_t size);

}  // namespace common

#endif  // COMMON_WRITE_ALL_H_
