/*
 * Opens the export file and frames its bytes into decoded lines. OpenExportFile hands back a
 * FileSource around the checked descriptor. ExportReader pulls up to 64 KiB at a time from any
 * ByteSource into buffer_ and gathers each line's bytes in raw_ across reads. Between Next calls
 * it carries the chosen line end, a line feed still owed to a carriage return, and whether the
 * byte-order mark has been looked for.
 */
#include "reader/export_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text_decoding.h"
#include "common/unique_fd.h"
#include "run_error.h"

namespace quillmark {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr const char* kLineTooLong = "line is longer than 1 MiB";
static_assert(ExportReader::kMaxLineBytes == 1 << 20, "the message names the limit");

std::string ErrnoText(int error) { return std::strerror(error); }

class FileSource : public ByteSource {
 public:
  explicit FileSource(common::UniqueFd fd) : fd_(std::move(fd)) {}

  // Retries when a signal interrupts the read, so 0 comes back only at the end of the file.
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw RunError("cannot read the file: " + ErrnoText(errno));
    }
  }

 private:
  common::UniqueFd fd_;
};

}  // namespace

OpenedExportFile OpenExportFile(const std::string& path) {
  // Non-blocking, so that a pipe given by mistake is refused, not waited on.
  common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) throw RunError("cannot open " + path + ": " + ErrnoText(errno));
  struct stat st;
  // fstat works on the descriptor, not the path, so the checks, mode and id all describe the file
  // that was opened.
  if (::fstat(fd.get(), &st) != 0) throw RunError("cannot open " + path + ": " + ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) throw RunError(path + " is not a regular file");
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // The mask keeps the permission and set-id/sticky bits and drops the file type: a mode of
  // 0100640 gives 0640.
  return {std::make_unique<FileSource>(std::move(fd)), static_cast<mode_t>(st.st_mode & 07777),
          common::FileId::Of(st)};
}

ExportReader::ExportReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buffer_(new char[kBufferSize]) {}

bool ExportReader::Fill() {
  // Once a read has returned 0, the source is not asked again, so further calls keep returning
  // false.
  if (eof_) return false;
  begin_ = 0;
  end_ = source_->Read(buffer_.get(), kBufferSize);
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

const char* ExportReader::FindLineEnd(const char* start, std::size_t size) const {
  switch (line_end_) {
    case LineEnd::kCarriageReturn: return static_cast<const char*>(std::memchr(start, '\r', size));
    case LineEnd::kLineFeed: return static_cast<const char*>(std::memchr(start, '\n', size));
    case LineEnd::kNotYetSeen: break;
  }
  for (const char* p = start; p != start + size; ++p)
    if (*p == '\r' || *p == '\n') return p;
  return nullptr;
}

void ExportReader::Append(const char* start, std::size_t size) {
  // Room for a byte-order mark and a carriage return, which the line sheds
  // once it is whole; the exact limit is checked then.
  if (raw_.size() + size > kMaxLineBytes + 4) throw RunError(kLineTooLong);
  raw_.append(start, size);
}

bool ExportReader::Next(std::string* line) {
  raw_.clear();
  bool seen = false;        // a byte of this line was read
  bool terminated = false;  // its terminator was read
  ++line_number_;
  for (;;) {
    if (begin_ == end_ && !Fill()) break;
    // The carriage return may have ended the last read: with "ab\r\ncd" read as 3, 1 and 2 bytes,
    // the lone "\n" of the second read is skipped here without setting seen. For the same reason a
    // file ending in "\r\n" yields no extra empty line.
    if (after_cr_) {
      after_cr_ = false;
      if (buffer_[begin_] == '\n') {
        ++begin_;
        continue;
      }
    }
    const char* start = buffer_.get() + begin_;
    const char* line_end = FindLineEnd(start, end_ - begin_);
    seen = true;
    if (line_end == nullptr) {
      Append(start, end_ - begin_);
      begin_ = end_;
      continue;
    }
    Append(start, static_cast<std::size_t>(line_end - start));
    begin_ += static_cast<std::size_t>(line_end - start) + 1;
    if (line_end_ == LineEnd::kNotYetSeen)
      line_end_ = *line_end == '\r' ? LineEnd::kCarriageReturn : LineEnd::kLineFeed;
    // In line-feed mode the carriage return before the line feed may have come in an earlier read,
    // so it is looked for in raw_, not in the buffer.
    if (*line_end == '\r')
      after_cr_ = true;
    else if (raw_.ends_with('\r'))
      raw_.pop_back();
    terminated = true;
    break;
  }
  if (at_start_) {
    // The mark holds no line end, so it always opens the first line.
    at_start_ = false;
    // The whole line is checked, so a mark split across reads is still found. A file of only the
    // mark leaves seen false and gives no line.
    if (raw_.starts_with("\xEF\xBB\xBF")) {
      raw_.erase(0, 3);
      seen = !raw_.empty();
    }
  }
  // Nothing was read, so the number goes back and line_number() still names the last line
  // returned.
  if (!seen && !terminated) {
    --line_number_;
    return false;
  }
  if (raw_.size() > kMaxLineBytes) throw RunError(kLineTooLong);
  *line = common::DecodeLine(raw_);
  return true;
}

}  // namespace quillmark
