/*
 * Turns lines of 8-bit text into UTF-8. A line that passes a strict UTF-8 check is kept byte for
 * byte; anything else is decoded as Windows-1252. The check walks the bytes one sequence at a
 * time. The decoder splits the input at the code page's undefined bytes, hands each run between
 * them to iconv, and writes each undefined byte itself as a two-byte UTF-8 C1 control. Each decode
 * opens and closes its own iconv descriptor.
 */
#include "config/text_decoding.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace setup {
namespace {

// Length of the UTF-8 sequence that starts at `i`, or 0 when none does.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the 2nd byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Bytes 0x80–0xC1 and 0xF5–0xFF start no sequence: 0x80–0xBF are continuation bytes, and
    // 0xC0/0xC1 could only give overlong forms.
    return 0;
  }
  // This is tested before any continuation byte is read, so a sequence cut off at the end of the
  // input fails instead of reading past it.
  if (i + length > s.size()) return 0;
  // Example: E0 80 80 has lead E0, which raises low to A0; the byte 80 is below it, so 0 is
  // returned. ED A0 80 fails the same way against high 9F.
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

bool IsUndefinedIn1252(unsigned char b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// Bytes 0x80–0xBF are encoded in UTF-8 as 0xC2 followed by the byte itself, so the undefined bytes
// need no lookup.
void AppendC1Control(std::string& out, unsigned char b) {
  out += static_cast<char>(0xC2);
  out += static_cast<char>(b);
}

class Converter {
 public:
  // iconv_open reports failure as (iconv_t)-1, not null. Throwing here means no Converter ever
  // holds an unopened descriptor for the destructor to close.
  Converter() : cd_(iconv_open("UTF-8", "WINDOWS-1252")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("no Windows-1252 decoder on this system");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts a run of bytes that holds none of the undefined ones.
  void Append(std::string_view bytes, std::string& out) {
    // iconv stops with E2BIG when the buffer is full. The loop appends what was written and calls
    // again; in and in_left have already been advanced past the converted bytes.
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
      char* next = buffer;
      std::size_t out_left = sizeof buffer;
      std::size_t result = iconv(cd_, &in, &in_left, &next, &out_left);
      out.append(buffer, next - buffer);
      // Any other error skips one input byte and writes U+FFFD, so in_left shrinks on every pass
      // and the loop ends.
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
        // Cannot happen for a defined byte; keep the text readable anyway.
        out += "\xEF\xBF\xBD";
        ++in;
        --in_left;
      }
    }
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  // Advances by each sequence's length and stops at the first byte that starts no valid sequence;
  // empty input counts as valid.
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string DecodeWindows1252(std::string_view bytes) {
  Converter converter;
  std::string out;
  std::size_t start = 0;
  // The loop runs to i == size so that the run after the last undefined byte is also converted.
  // For example, "a\x81b" gives Append("a"), then C2 81, then Append("b") at i = 3. Adjacent
  // undefined bytes give empty runs, which write nothing.
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && !IsUndefinedIn1252(bytes[i])) continue;
    converter.Append(bytes.substr(start, i - start), out);
    if (i < bytes.size()) AppendC1Control(out, bytes[i]);
    start = i + 1;
  }
  return out;
}

std::string DecodeLine(std::string_view bytes) {
  // Pure ASCII passes the check and is returned unchanged.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return DecodeWindows1252(bytes);
}

std::size_t CountCharacters(std::string_view utf8) {
  std::size_t count = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx), one per sequence start: "é" (C3
  // A9) counts 1.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace setup
