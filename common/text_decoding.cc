#include "common/text_decoding.h"

#include <iconv.h>

#include <array>
#include <stdexcept>

namespace common {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence that starts at `i`, or 0 when
// none does.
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
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// The code point of a well-formed sequence of `length` bytes at `i`.
char32_t CodePointAt(std::string_view s, std::size_t i, std::size_t length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (length == 1) return byte(i);
  char32_t c = byte(i) & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
  return c;
}

bool IsUndefinedIn1252(unsigned char b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// The C1 control character of the same number, in UTF-8.
std::string C1Control(unsigned char b) { return {static_cast<char>(0xC2), static_cast<char>(b)}; }

// UTF-8 of every Windows-1252 byte, asked of the C library once per process
// so that decoding a line is a table look-up rather than a conversion call.
class Windows1252Table {
 public:
  Windows1252Table() {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("the C library cannot convert from Windows-1252");
    for (int b = 0; b < 256; ++b) utf8_[b] = Convert(cd, static_cast<unsigned char>(b));
    iconv_close(cd);
  }

  const std::string& operator[](unsigned char b) const { return utf8_[b]; }

 private:
  static std::string Convert(iconv_t cd, unsigned char b) {
    if (IsUndefinedIn1252(b)) return C1Control(b);
    char in = static_cast<char>(b);
    char buffer[8];
    char* in_p = &in;
    std::size_t in_left = 1;
    char* out_p = buffer;
    std::size_t out_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Cannot fail for a defined byte; keep the text readable anyway.
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1))
      return kReplacementCharacter;
    return std::string(buffer, out_p);
  }

  std::array<std::string, 256> utf8_;
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string DecodeWindows1252(std::string_view bytes) {
  static const Windows1252Table table;
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) out += table[b];
  return out;
}

std::string DecodeLine(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return DecodeWindows1252(bytes);
}

std::size_t CountCharacters(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::u32string CodePoints(std::string_view utf8) {
  std::u32string code_points;
  code_points.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) code_points += NextCodePoint(utf8, i);
  return code_points;
}

char32_t NextCodePoint(std::string_view utf8, std::size_t& at) {
  std::size_t length = Utf8SequenceLength(utf8, at);
  if (length == 0) {
    ++at;
    return U'\uFFFD';
  }
  char32_t code_point = CodePointAt(utf8, at, length);
  at += length;
  return code_point;
}

}  // namespace common
