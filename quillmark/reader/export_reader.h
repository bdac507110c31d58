// The export file, read one record line at a time. Memory holds one buffer
// and one line of at most kMaxLineBytes, however long the file.
#ifndef QUILLMARK_READER_EXPORT_READER_H_
#define QUILLMARK_READER_EXPORT_READER_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/file_id.h"

namespace quillmark {

// Where the bytes come from: the export file, or a test's own script.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to size bytes; 0 only at the end. Throws RunError when the
  // bytes cannot be read.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

struct OpenedExportFile {
  std::unique_ptr<ByteSource> source;
  mode_t permissions;  // the file's permission bits as it was opened
  common::FileId id;   // the file opened, which no output may replace
};

// Opens path for reading. Throws RunError (belonging to no line) unless it
// names a regular file this process may read: a directory, a pipe or a
// device is refused before anything waits on it.
OpenedExportFile OpenExportFile(const std::string& path);

// Frames the bytes into lines. The first line's end decides how lines end:
// - a carriage return: a carriage return ends every line, and a line feed
//   right after it belongs to the terminator; a line feed on its own is part
//   of the line (a stored field may hold one);
// - a line feed on its own (the file has passed through a Unix tool): a line
//   feed ends every line, with a carriage return right before it belonging
//   to the terminator.
// The last line may lack its terminator, and a terminator at the very end
// makes no further, empty line. A UTF-8 byte-order mark at the start is
// dropped. Each line comes back decoded (DecodeLine).
class ExportReader {
 public:
  // No record is anywhere near this long; a longer line is a file that is no
  // export, and reading it whole would take memory without bound.
  static constexpr std::size_t kMaxLineBytes = 1 << 20;

  explicit ExportReader(std::unique_ptr<ByteSource> source);

  // The next line without its terminator; false at the end of the file.
  // Throws RunError when reading fails or the line has more than
  // kMaxLineBytes; line_number() then names that line.
  bool Next(std::string* line);

  // The number of the line last returned (from 1), or of the line being read.
  std::int64_t line_number() const { return line_number_; }

 private:
  enum class LineEnd { kNotYetSeen, kCarriageReturn, kLineFeed };

  bool Fill();
  // Where the terminator of the line in [start, start + size) is, or nullptr.
  const char* FindLineEnd(const char* start, std::size_t size) const;
  void Append(const char* start, std::size_t size);

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool at_start_ = true;
  LineEnd line_end_ = LineEnd::kNotYetSeen;
  bool after_cr_ = false;  // a line feed next still belongs to the last terminator
  bool eof_ = false;
  std::int64_t line_number_ = 0;
  std::string raw_;
};

}  // namespace quillmark

#endif  // QUILLMARK_READER_EXPORT_READER_H_
