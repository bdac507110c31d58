#include "pdf/object_writer.h"

#include <glib.h>
#include <libdeflate.h>

#include <algorithm>
#include <memory>

namespace quillmark {
namespace {

// A file handed on goes out in pieces of about this size, and its small
// objects in object streams of about this size before compression: big
// enough to compress well, small enough that memory does not notice.
constexpr std::size_t kSinkPiece = 64 * 1024;
constexpr std::size_t kPackedBytes = 16 * 1024;

constexpr char kHeader[] = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";

}  // namespace

// libdeflate compresses these small streams several times faster than zlib
// and a little smaller; one compressor serves the thread's whole run.
std::string Deflate(const char* data, std::size_t size) {
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  thread_local std::unique_ptr<libdeflate_compressor, Free> compressor(
      libdeflate_alloc_compressor(6));
  std::string out(libdeflate_zlib_compress_bound(compressor.get(), size), '\0');
  out.resize(libdeflate_zlib_compress(compressor.get(), data, size, out.data(), out.size()));
  return out;
}
std::string Deflate(const std::string& data) { return Deflate(data.data(), data.size()); }

ObjectWriter::ObjectWriter(Sink sink)
    : sink_(std::move(sink)), digest_(g_checksum_new(G_CHECKSUM_MD5)), places_(1) {
  out_.append(kHeader);
}

ObjectWriter::~ObjectWriter() { g_checksum_free(digest_); }

int ObjectWriter::Reserve() {
  places_.emplace_back();
  return static_cast<int>(places_.size()) - 1;
}

ObjectWriter::Place& ObjectWriter::PlaceOf(int number) {
  return places_.at(static_cast<std::size_t>(number));
}

void ObjectWriter::Append(const char* data, std::size_t size) {
  out_.append(data, size);
  if (out_.size() < kSinkPiece) return;
  g_checksum_update(digest_, reinterpret_cast<const guchar*>(out_.data()),
                    static_cast<gssize>(out_.size()));
  sink_(out_.data(), out_.size());
  written_ += out_.size();
  out_.clear();  // the buffer stays for the next piece
}

void ObjectWriter::Object(int number, const std::string& body) {
  PlaceOf(number) = {kPacked, static_cast<std::size_t>(packed_numbers_.size())};
  packed_numbers_.push_back(number);
  packed_index_ += std::to_string(number) + ' ' + std::to_string(packed_.size()) + ' ';
  packed_ += body;
  packed_ += '\n';
  if (packed_.size() >= kPackedBytes) WritePacked();
}

void ObjectWriter::Stream(int number, const std::string& dict, const std::string& data) {
  PlaceOf(number) = {kInFile, Offset()};
  Append(std::to_string(number) + " 0 obj\n<< " + dict + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n");
  Append(data);
  Append(std::string("\nendstream\nendobj\n"));
}

// The open object stream takes the next free number.
void ObjectWriter::WritePacked() {
  if (packed_numbers_.empty()) return;
  const int stream = Reserve();
  for (int number : packed_numbers_) PlaceOf(number).stream = stream;
  Stream(stream,
         "/Type /ObjStm /N " + std::to_string(packed_numbers_.size()) + " /First " +
             std::to_string(packed_index_.size()) + " /Filter /FlateDecode",
         Deflate(packed_index_ + packed_));
  packed_numbers_.clear();
  packed_index_.clear();
  packed_.clear();
}

void ObjectWriter::Finish(int root, int info) {
  WritePacked();
  // The identifier: a digest of everything before it, so that files
  // differ in it as soon as they differ at all.
  g_checksum_update(digest_, reinterpret_cast<const guchar*>(out_.data()),
                    static_cast<gssize>(out_.size()));
  std::string id = "<";
  for (const char* hex = g_checksum_get_string(digest_); *hex != '\0'; ++hex)
    id += static_cast<char>(g_ascii_toupper(*hex));
  id += ">";
  const int xref = Reserve();
  const std::size_t xref_offset = Offset();
  places_[xref] = {kInFile, xref_offset};
  // Each entry: its type, then its offset or object stream, then its
  // index there (object 0 heads the free list, as always).
  const std::size_t largest = std::max<std::size_t>(xref_offset, places_.size());
  int offset_bytes = 1;
  while ((largest >> (8 * offset_bytes)) > 0) ++offset_bytes;
  std::string entries;
  entries.reserve(places_.size() * (offset_bytes + 3));
  for (const Place& p : places_) {
    const std::size_t second = p.type == kPacked ? p.stream : p.type == kInFile ? p.at : 0;
    const std::size_t third = p.type == kPacked ? p.at : p.type == kInFile ? 0 : 0xFFFF;
    entries += static_cast<char>(p.type);
    for (int b = offset_bytes - 1; b >= 0; --b) entries += static_cast<char>(second >> (8 * b));
    entries += static_cast<char>(third >> 8);
    entries += static_cast<char>(third);
  }
  std::string table = Deflate(entries);
  Append(std::to_string(xref) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(places_.size()) +
         " /W [ 1 " + std::to_string(offset_bytes) + " 2 ] /Root " + std::to_string(root) +
         " 0 R /Info " + std::to_string(info) + " 0 R /ID [ " + id + " " + id +
         " ] /Filter /FlateDecode /Length " + std::to_string(table.size()) + " >>\nstream\n");
  Append(table);
  Append("\nendstream\nendobj\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n");
  sink_(out_.data(), out_.size());
  written_ += out_.size();
  out_.clear();
}

}  // namespace quillmark
