// The export file, read one record line at a time. Memory holds one buffer
// and the longest line so far, however long the file.
#ifndef QUILLMARK_READER_EXPORT_READER_H_
#define QUILLMARK_READER_EXPORT_READER_H_

#include <cstddef>
#include <memory>
#include <string>

namespace quillmark {

// Where the bytes come from: the export file, or a test's own script.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to size bytes; 0 only at the end. Throws RunError when the
  // bytes cannot be read.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Opens path for reading. Throws RunError (belonging to no line) unless it
// names a regular file this process may read: a directory, a pipe or a
// device is refused before anything waits on it.
std::unique_ptr<ByteSource> OpenExportFile(const std::string& path);

// Frames the bytes into lines: a carriage return ends a line, and a line
// feed right after it belongs to the terminator; a line feed on its own is
// part of the line. The last line may lack its terminator, and a terminator
// at the very end makes no further, empty line. A UTF-8 byte-order mark at
// the start is dropped. Each line comes back decoded (DecodeLine).
class ExportReader {
 public:
  explicit ExportReader(std::unique_ptr<ByteSource> source);

  // The next line without its terminator; false at the end of the file.
  // Throws RunError when reading fails; line_number() then names the line
  // that could not be read.
  bool Next(std::string* line);

  // The number of the line last returned (from 1), or of the line being read.
  int line_number() const { return line_number_; }

 private:
  bool Fill();

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool at_start_ = true;
  bool after_cr_ = false;  // a line feed next still belongs to the last terminator
  bool eof_ = false;
  int line_number_ = 0;
  std::string raw_;
};

}  // namespace quillmark

#endif  // QUILLMARK_READER_EXPORT_READER_H_
