// An output stream onto a descriptor whose every write goes out whole,
// through short writes and interrupted calls (WriteAll). The standard
// streams give up for good after one write a signal interrupted, so that
// every later line is lost; a program's warnings and closing lines must
// all arrive.
#ifndef COMMON_FD_OUTPUT_H_
#define COMMON_FD_OUTPUT_H_

#include <ostream>
#include <streambuf>

namespace common {

class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~FdStreamBuf() override { sync(); }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  int fd_;
  char buffer_[4096];
};

// Flushed after every output operation, as std::cerr is: what is written
// is on the descriptor before the next step of the program.
class FdOutput : public std::ostream {
 public:
  explicit FdOutput(int fd) : std::ostream(nullptr), buffer_(fd) {
    rdbuf(&buffer_);
    setf(std::ios::unitbuf);
  }

 private:
  FdStreamBuf buffer_;
};

}  // namespace common

#endif  // COMMON_FD_OUTPUT_H_
