/*
 * Checks that EscapeControlCharacters turns C0, DEL and C1 characters into printable escapes while
 * leaving other text as it is, backslashes and stray bytes included. It also checks that
 * QuoteFromFile counts its limit in shown characters rather than bytes. Each table case goes
 * through the function and is compared with its expected text.
 */
#include "message_text.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Sees only C0 bytes and DEL; a C1 character is two bytes of 0x80 or more, so the C1 case rests on
// its expected text alone.
bool HasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

TEST(MessageTextTest, ControlCharactersBecomeEscapesAndNothingElseChanges) {
  struct Case {
    std::string text, escaped;
  };
  const Case kCases[] = {
      {"payroll.txt", "payroll.txt"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {std::string("1\0x", 3), "1\\x00x"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {"\xC2\x9B"
       "31m\xC2\x85",
       "\\u009b31m\\u0085"},
      {"Zo\u00eb \u2026 \u20ac \u6f22 \u00a0", "Zo\u00eb \u2026 \u20ac \u6f22 \u00a0"},
      {"back\\slash \\x1b", "back\\slash \\x1b"},
      {"\xE9t\xE9", "\xE9t\xE9"},
  };
  for (const Case& c : kCases) {
    std::string escaped = EscapeControlCharacters(c.text);
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_FALSE(HasControlBytes(escaped)) << escaped;
    EXPECT_EQ(EscapeControlCharacters(escaped), escaped) << "escaping twice changes nothing";
  }
}

TEST(MessageTextTest, QuotedTextIsCutAfterEightyCharactersOfWhatIsShown) {
  struct Case {
    const char* what;
    std::string text, quoted;
  };
  // Thirty ESC bytes show as four characters each, so twenty fill 80 exactly and the twenty-first
  // is dropped whole; a line feed after 79 x's would show as two characters, making 81.
  const Case kCases[] = {
      {"empty", "", ""},
      {"80 characters", Repeat("x", 80), Repeat("x", 80)},
      {"81 characters", Repeat("x", 81), Repeat("x", 80) + "\u2026"},
      {"characters, not bytes", Repeat("\u00e9", 81), Repeat("\u00e9", 80) + "\u2026"},
      {"an escape counts as what it shows", Repeat("x", 79) + "\n", Repeat("x", 79) + "\u2026"},
      {"an escape is never cut in half", Repeat("\x1b", 30), Repeat("\\x1b", 20) + "\u2026"},
      {"a megabyte", Repeat("7", 1 << 20), Repeat("7", 80) + "\u2026"},
  };
  for (const Case& c : kCases) EXPECT_EQ(QuoteFromFile(c.text), c.quoted) << c.what;
}

}  // namespace
}  // namespace quillmark
