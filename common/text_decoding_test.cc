/*
 * Tests the line decoder and the UTF-8 helpers with byte-exact expected output. Most cases go
 * through ExpectDecoded, which runs DecodeLine on each Decoding and labels a failure with its why;
 * the others call IsValidUtf8, DecodeWindows1252, CountCharacters and CodePoints directly with
 * tables of their own.
 */
#include "common/text_decoding.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace common {
namespace {

struct Decoding {
  const char* why;
  std::string bytes;
  std::string utf8;
};

void ExpectDecoded(const std::vector<Decoding>& cases) {
  // EXPECT rather than ASSERT, so every failing case of a table is reported, not only the first.
  for (const Decoding& c : cases) EXPECT_EQ(DecodeLine(c.bytes), c.utf8) << c.why;
}

TEST(TextDecodingTest, ValidUtf8StaysAsItIs) {
  ExpectDecoded({
      {"plain ASCII", "plain ASCII\t1", "plain ASCII\t1"},
      {"two to four bytes", "Jos\xC3\xA9 \xE2\x82\xAC 12 \xF0\x9F\x98\x80",
       "Jos\xC3\xA9 \xE2\x82\xAC 12 \xF0\x9F\x98\x80"},
      {"nothing", "", ""},
  });
}

TEST(TextDecodingTest, AnythingElseIsWindows1252) {
  ExpectDecoded({
      {"a lone e acute", "Jos\xE9", "Jos\xC3\xA9"},
      {"the euro sign", "\x80 5", "\xE2\x82\xAC 5"},
      {"curly quotes", "\x93O'Brien\x94", "\xE2\x80\x9CO'Brien\xE2\x80\x9D"},
      // One bad byte decides for the whole line, the valid-looking pair included.
      {"one bad byte decides", "\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},
  });
}

TEST(TextDecodingTest, BytesTheCodePageLeavesUndefinedBecomeC1Controls) {
  ExpectDecoded({
      {"0x81", "a\x81", "a\xC2\x81"},
      {"the other four", "\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"among defined ones", "\x80\x81\x82", "\xE2\x82\xAC\xC2\x81\xE2\x80\x9A"},
  });
}

// Called directly, the decoder skips the UTF-8 check, so a valid two-byte sequence is still
// decoded byte by byte into four bytes.
TEST(TextDecodingTest, Windows1252DecodesEvenWhatWouldBeValidUtf8) {
  EXPECT_EQ(DecodeWindows1252("\xC3\xA9"), "\xC3\x83\xC2\xA9");
  EXPECT_EQ(DecodeWindows1252("\x9F\xFF"), "\xC5\xB8\xC3\xBF");
}

// Each false case breaks one rule of the UTF-8 check; the two true ones sit right at its edges and
// must still pass.
TEST(TextDecodingTest, MalformedUtf8IsNotTakenForUtf8) {
  const struct {
    const char* why;
    std::string bytes;
    bool valid;
  } kCases[] = {
      {"overlong NUL", "\xC0\x80", false},
      {"overlong slash", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short at the end", "ab\xE2\x82", false},
      {"cut short before a blank", "\xE2\x82 ", false},
      {"a continuation on its own", "\xA9", false},
      {"U+10FFFF itself", "\xF4\x8F\xBF\xBF", true},
      {"the replacement character", "\xEF\xBF\xBD", true},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.why;
}

TEST(TextDecodingTest, CharactersAreCountedNotBytes) {
  EXPECT_EQ(CountCharacters(""), 0u);
  EXPECT_EQ(CountCharacters("abc"), 3u);
  // CountCharacters counts the bytes that are not continuation bytes: these 13 bytes hold 6 of
  // them, which leaves 7.
  EXPECT_EQ(CountCharacters("Jos\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80"), 7u);
}

// The PDF writer's own decoder took any byte for the start of a sequence and
// made other characters of malformed text; each such byte is now U+FFFD.
TEST(TextDecodingTest, CodePointsOfWellFormedAndMalformedText) {
  const struct {
    const char* why;
    std::string utf8;
    std::u32string code_points;
  } kCases[] = {
      {"ASCII", "a(1)", U"a(1)"},
      {"one of each length", "\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       U"A\u00E9\u20AC\U0001F600"},
      {"the highest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"cut short at the end", "a\xE2\x82", U"a\uFFFD\uFFFD"},
      {"a continuation on its own", "\xA9z", U"\uFFFDz"},
      {"a Windows-1252 byte", "Jos\xE9!", U"Jos\uFFFD!"},
      {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
  };
  // One U+FFFD stands for each byte that starts no well-formed sequence: the surrogate case gives
  // three, as its lead byte allows no second byte above 0x9F and the remaining two are lone
  // continuations.
  for (const auto& c : kCases) EXPECT_EQ(CodePoints(c.utf8), c.code_points) << c.why;
}

}  // namespace
}  // namespace common
