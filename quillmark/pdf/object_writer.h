// The file level of a PDF file: numbered objects, the small ones compressed
// together in object streams, and a cross-reference stream that finds them
// all. The file is handed on as it grows, so that a file of any length
// takes the same memory: only each object's place stays.
#ifndef QUILLMARK_PDF_OBJECT_WRITER_H_
#define QUILLMARK_PDF_OBJECT_WRITER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

typedef struct _GChecksum GChecksum;

namespace quillmark {

// A zlib stream, as FlateDecode reads it.
std::string Deflate(const char* data, std::size_t size);
std::string Deflate(const std::string& data);

class ObjectWriter {
 public:
  // Takes the next bytes of the file; throws to stop the file.
  using Sink = std::function<void(const char* data, std::size_t size)>;

  // A file handed to sink as it grows: the small objects go out in object
  // streams of their own every few kilobytes.
  explicit ObjectWriter(Sink sink);
  ~ObjectWriter();
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // The next free object number.
  int Reserve();
  // A small object, packed in an object stream.
  void Object(int number, const std::string& body);
  // A stream, written as it comes; data is already encoded as dict says.
  void Stream(int number, const std::string& dict, const std::string& data);
  // Writes the rest and the cross-reference stream; root and info are
  // object numbers.
  void Finish(int root, int info);

 private:
  enum Type : char { kFree = 0, kInFile = 1, kPacked = 2 };
  struct Place {
    Type type = kFree;
    std::size_t at = 0;  // offset in the file, or index in its object stream
    int stream = 0;    // the object stream that holds it
  };
  Place& PlaceOf(int number);
  void WritePacked();
  void Append(const char* data, std::size_t size);
  void Append(const std::string& bytes) { Append(bytes.data(), bytes.size()); }
  std::size_t Offset() const { return written_ + out_.size(); }

  Sink sink_;
  std::string out_;         // what has not gone to the sink yet
  std::size_t written_ = 0;  // what has
  GChecksum* digest_;        // MD5 of everything written
  std::vector<Place> places_;
  std::vector<int> packed_numbers_;    // in the open object stream
  std::string packed_index_, packed_;  // the open object stream's pairs and objects
};

}  // namespace quillmark

#endif  // QUILLMARK_PDF_OBJECT_WRITER_H_
