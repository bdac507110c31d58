#include "reader/text_decoding.h"

#include <iconv.h>

#include <array>
#include <stdexcept>

namespace quillmark {
namespace {

// A code point's UTF-8 form.
std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// UTF-8 of every Windows-1252 byte, asked of the C library once per run so
// that decoding a line is a table look-up rather than a conversion call.
class Cp1252Table {
 public:
  Cp1252Table() {
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("the C library cannot convert from Windows-1252");
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      char buffer[8];
      char* in_p = &in;
      std::size_t in_left = 1;
      char* out_p = buffer;
      std::size_t out_left = sizeof buffer;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1)) {
        // Undefined in the code page; Windows passes these through as the
        // C1 control characters with the same number.
        utf8_[b] = EncodeUtf8(static_cast<char32_t>(b));
      } else {
        utf8_[b].assign(buffer, out_p);
      }
    }
    iconv_close(cd);
  }

  const std::string& operator[](unsigned char b) const { return utf8_[b]; }

 private:
  std::array<std::string, 256> utf8_;
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    int extra;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, c = b & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i] & 0x3F);
    }
    if (extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) return false;
    if (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) return false;
    p += extra + 1;
  }
  return true;
}

std::string DecodeLine(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  static const Cp1252Table table;
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) out += table[b];
  return out;
}

}  // namespace quillmark
