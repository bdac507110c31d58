/*
 * Checks the text of both character maps: which codes a ToUnicode map leaves out, how it writes
 * ligatures and characters past U+FFFF, and that entries come in blocks of at most 100.
 */
#include "pdf/character_maps.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// How many times needle occurs in text.
std::size_t Count(const std::string& text, const std::string& needle) {
  // Searches on from at + 1, so overlapping occurrences count too.
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

TEST(CharacterMapsTest, TextMapLeavesOutTheMissingGlyphAndGlyphsThatStandForNothing) {
  // Code 3 stands for nothing and is left out; U+1D400 lies past U+FFFF, so it is written as the
  // surrogate pair D835 DC00.
  GlyphList glyphs{{0, U""}, {36, U"A"}, {900, U"\u0641\u064A"}, {901, U""}, {7, U"\U0001D400"}};
  const std::string map = ToUnicodeCMap(glyphs);
  EXPECT_NE(map.find("3 beginbfchar\n<0001> <0041>\n<0002> <0641064A>\n<0004> <D835DC00>\n"
                     "endbfchar\n"),
            std::string::npos)
      << map;
  EXPECT_EQ(Count(map, "beginbfchar"), 1u) << map;
}

// Readers take at most 100 entries between one begin and its end.
TEST(CharacterMapsTest, MapsComeInBlocksOfAtMostAHundred) {
  GlyphList glyphs{{0, U""}};
  std::vector<std::uint16_t> numbers;
  // Codes 0 to 249 give blocks from 0, 100 and 200 (hex 64 and C8); the first holds 99 entries
  // since code 0 is skipped.
  for (std::uint16_t g = 1; g < 250; ++g) glyphs.emplace_back(g, std::u32string(1, U'a'));
  for (std::uint16_t g = 0; g < 250; ++g) numbers.push_back(g);

  const std::string text = ToUnicodeCMap(glyphs);
  EXPECT_EQ(Count(text, "beginbfchar"), 3u);
  EXPECT_NE(text.find("99 beginbfchar\n<0001>"), std::string::npos) << "code 0 left out";
  EXPECT_NE(text.find("100 beginbfchar\n<0064>"), std::string::npos);
  EXPECT_NE(text.find("50 beginbfchar\n<00C8>"), std::string::npos);

  const std::string codes = EncodingCMap("ABCDEF-Face", numbers);
  EXPECT_EQ(Count(codes, "begincidchar"), 3u);
  EXPECT_NE(codes.find("100 begincidchar\n<0000> 0\n"), std::string::npos);
  EXPECT_NE(codes.find("50 begincidchar\n<00C8> 200\n"), std::string::npos);
  EXPECT_NE(codes.find("/CMapName /ABCDEF-Face def"), std::string::npos);
}

}  // namespace
}  // namespace quillmark
