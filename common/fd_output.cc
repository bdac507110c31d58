#include "common/fd_output.h"

#include <cstddef>

#include "common/write_all.h"

namespace common {

FdStreamBuf::int_type FdStreamBuf::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int FdStreamBuf::sync() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  // The bytes are dropped either way: a descriptor that failed once (a
  // closed pipe) is not written to again from the same buffer.
  setp(buffer_, buffer_ + sizeof buffer_);
  return size == 0 || WriteAll(fd_, buffer_, size) == 0 ? 0 : -1;
}

}  // namespace common
