/*
 * Walks the text one UTF-8 sequence at a time, copying each visible character as it stands,
 * writing each hidden code point as an escape and each byte that starts no valid sequence as a
 * one-byte escape. With line_breaks, CRLF pairs pass through untouched.
 */
#include "ui/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace setup {
namespace {

// The length of the valid UTF-8 sequence at the start of `text` and its
// code point; 0 when it is not one (overlong forms and surrogates
// included).
std::size_t Utf8Sequence(std::string_view text, std::uint32_t* code_point) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  // The lead byte fixes the length. 0xC0 and 0xC1 could only start overlong two-byte forms, and
  // leads above 0xF4 would pass U+10FFFF, so they get 0. The caller never passes empty text.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                                     : lead >= 0xE0 && lead <= 0xEF   ? 3
                                     : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                      : 0;
  if (length == 0 || length > text.size()) return 0;
  // The mask keeps the lead's payload bits: for length 3 it is 0x7F >> 3 = 0x0F, four bits.
  std::uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Holds the smallest code point each length may carry. For example, "\xC0\x80" already fails at
  // its lead, and "\xE0\x80\x80" decodes to 0, below 0x800, and is rejected.
  static const std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  *code_point = value;
  return length;
}

bool IsHidden(std::uint32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) ||
         (c >= 0x202A && c <= 0x202E) ||  // embeddings and overrides
         (c >= 0x2066 && c <= 0x2069) ||  // isolates
         c == 0x200E || c == 0x200F || c == 0x061C;  // marks
}

std::string Escape(std::uint32_t c, bool byte) {
  char text[16];
  if (c == 0x1B) return "\\e";
  if (byte || c < 0x80) {
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(c));
  } else {
    std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
  }
  return text;
}

}  // namespace

std::string ShownText(std::string_view text, bool line_breaks) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // Pairs are matched before decoding, so a lone CR or LF is still escaped even with
    // line_breaks.
    if (line_breaks && text.substr(at, 2) == "\r\n") {
      shown += "\r\n";
      at += 2;
      continue;
    }
    std::uint32_t c = 0;
    std::size_t length = Utf8Sequence(text.substr(at), &c);
    // Only the first byte is escaped and the scan resumes at the next one, so a bad byte cannot
    // swallow valid text after it. For example, in "caf\xe9", 0xE9 wants three bytes but one
    // remains, giving "\xE9".
    if (length == 0) {
      shown += Escape(static_cast<unsigned char>(text[at]), true);
      at += 1;
    } else if (IsHidden(c)) {
      shown += Escape(c, false);
      at += length;
    } else {
      shown.append(text, at, length);
      at += length;
    }
  }
  return shown;
}

}  // namespace setup
