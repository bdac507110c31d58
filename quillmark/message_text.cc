#include "message_text.h"

#include <cstdio>

namespace quillmark {
namespace {

// The escape for the character starting at text[i], or nothing when it is
// no control character; length is the character's length in bytes.
std::string EscapeAt(std::string_view text, std::size_t i, std::size_t& length) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  length = 1;
  char escape[8];
  switch (c) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    std::snprintf(escape, sizeof escape, "\\x%02x", c);
    return escape;
  }
  // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
  if (c == 0xC2 && i + 1 < text.size()) {
    unsigned char next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) {
      length = 2;
      std::snprintf(escape, sizeof escape, "\\u%04x", next);
      return escape;
    }
  }
  return {};
}

bool StartsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }

// The length in bytes of the UTF-8 character starting at text[i] (a stray
// byte counts as one character).
std::size_t CharacterLength(std::string_view text, std::size_t i) {
  std::size_t end = i + 1;
  while (end < text.size() && !StartsCharacter(static_cast<unsigned char>(text[end]))) ++end;
  return end - i;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    std::string escape = EscapeAt(text, i, length);
    if (escape.empty())
      out += text[i];
    else
      out += escape;
    i += length;
  }
  return out;
}

std::string QuoteFromFile(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    std::string piece = EscapeAt(text, i, length);
    std::size_t width = piece.size();  // an escape is ASCII: one character a byte
    if (piece.empty()) {
      length = CharacterLength(text, i);
      piece = text.substr(i, length);
      width = 1;
    }
    if (characters + width > kMaxQuotedCharacters) return out + "\u2026";
    out += piece;
    characters += width;
    i += length;
  }
  return out;
}

}  // namespace quillmark
