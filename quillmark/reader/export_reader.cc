#include "reader/export_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text_decoding.h"
#include "run_error.h"

namespace quillmark {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::string ErrnoText(int error) { return std::strerror(error); }

class FileSource : public ByteSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::close(fd_); }

  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw RunError("cannot read the file: " + ErrnoText(errno));
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenExportFile(const std::string& path) {
  // Non-blocking, so that a pipe given by mistake is refused, not waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw RunError("cannot open " + path + ": " + ErrnoText(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    throw RunError("cannot open " + path + ": " + ErrnoText(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RunError(path + " is not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<FileSource>(fd);
}

ExportReader::ExportReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buffer_(new char[kBufferSize]) {}

bool ExportReader::Fill() {
  if (eof_) return false;
  begin_ = 0;
  end_ = source_->Read(buffer_.get(), kBufferSize);
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

bool ExportReader::Next(std::string* line) {
  raw_.clear();
  bool seen = false;        // a byte of this line was read
  bool terminated = false;  // its carriage return was read
  ++line_number_;
  for (;;) {
    if (begin_ == end_ && !Fill()) break;
    if (after_cr_) {
      after_cr_ = false;
      if (buffer_[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    const char* start = buffer_.get() + begin_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', end_ - begin_));
    seen = true;
    if (cr == nullptr) {
      raw_.append(start, end_ - begin_);
      begin_ = end_;
      continue;
    }
    raw_.append(start, cr);
    begin_ += static_cast<std::size_t>(cr - start) + 1;
    after_cr_ = true;
    terminated = true;
    break;
  }
  if (at_start_) {
    // The mark holds no carriage return, so it always opens the first line.
    at_start_ = false;
    if (raw_.starts_with("\xEF\xBB\xBF")) {
      raw_.erase(0, 3);
      seen = !raw_.empty();
    }
  }
  if (!seen && !terminated) {
    --line_number_;
    return false;
  }
  *line = common::DecodeLine(raw_);
  return true;
}

}  // namespace quillmark
