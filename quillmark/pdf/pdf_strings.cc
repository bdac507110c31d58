/*
 * Spells numbers and strings in PDF syntax. Format and FormatHundredths drop trailing zeros, the
 * hex helpers write UTF-16 code units, and TextString chooses between a literal and a
 * mark-prefixed hex string depending on whether the text is plain printable ASCII.
 */
#include "pdf/pdf_strings.h"

#include <charconv>
#include <cmath>

namespace quillmark {

std::string Format(double v) {
  char buffer[32];
  // Fixed format with three decimals always has a point, so the trimming stops there and never
  // eats integer zeros: 1000 gives "1000.000", then "1000.", then "1000"; -0.0004 gives "-0.000",
  // then "-0".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
  std::string s(buffer, end);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

long Hundredths(double v) { return std::lround(v * 100); }

// Digits come from the magnitude, so both signs read the same. For -7: a is 7, the whole part is
// "0", f is 7, and the tenths digit '0' is followed by '7', giving "-0.07".
std::string FormatHundredths(long v) {
  std::string s = v < 0 ? "-" : "";
  unsigned long a = static_cast<unsigned long>(v < 0 ? -v : v);
  s += std::to_string(a / 100);
  if (unsigned long f = a % 100) {
    s += '.';
    s += static_cast<char>('0' + f / 10);
    if (f % 10) s += static_cast<char>('0' + f % 10);
  }
  return s;
}

void AppendHex16(std::string& out, unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += kHex[(v >> 12) & 15];
  out += kHex[(v >> 8) & 15];
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
}

void AppendUtf16(std::string& out, char32_t c) {
  // For U+1F600: c - 0x10000 is 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low
  // unit is 0xDC00 + 0x200 = 0xDE00.
  if (c >= 0x10000) {
    AppendHex16(out, 0xD800 + ((c - 0x10000) >> 10));
    AppendHex16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    AppendHex16(out, c);
  }
}

void AppendLiteralByte(std::string& out, unsigned char b) {
  switch (b) {
    case '(': out += "\\("; break;
    case ')': out += "\\)"; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    default: out += static_cast<char>(b);
  }
}

std::string TextString(const std::u32string& text) {
  bool plain = true;
  // A single control or non-ASCII character sends the whole string to the hex form.
  for (char32_t c : text) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) {
    std::string out = "(";
    for (char32_t c : text) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    }
    return out + ")";
  }
  std::string out = "<FEFF";
  for (char32_t c : text) AppendUtf16(out, c);
  return out + ">";
}

}  // namespace quillmark
