/*
 * Table-driven tests of the PDF spelling helpers. Each case pairs an input with the exact text
 * expected, and a failure prints the input.
 */
#include "pdf/pdf_strings.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(PdfStringsTest, NumbersAreWrittenShortAndNeverAsMinusZero) {
  struct Case {
    double v;
    const char* written;
  } cases[] = {
      {12.5, "12.5"}, {595.276, "595.276"}, {-3, "-3"},     {0.0004, "0"},
      {-0.0004, "0"}, {0.0006, "0.001"},    {1000, "1000"}, {-0.25, "-0.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.v), c.written) << c.v;
}

TEST(PdfStringsTest, HundredthsOfAPointAreWrittenAsPoints) {
  struct Case {
    long v;
    const char* written;
  } cases[] = {
      {0, "0"}, {100, "1"}, {150, "1.5"}, {-7, "-0.07"}, {84189, "841.89"}, {-250, "-2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatHundredths(c.v), c.written) << c.v;
  // 841.894 rounds down to 84189. -0.125 times 100 is exactly -12.5, which lround moves away from
  // zero to -13.
  EXPECT_EQ(Hundredths(841.894), 84189);
  EXPECT_EQ(Hundredths(-0.125), -13) << "rounded away from zero";
}

TEST(PdfStringsTest, TextStringsAreLiteralOnlyForPlainAscii) {
  struct Case {
    std::u32string text;
    const char* written;
  } cases[] = {
      {U"Pay (net) a\\b", "(Pay \\(net\\) a\\\\b)"},
      {U"", "()"},
      {U"Jos\u00E9", "<FEFF004A006F007300E9>"},
      {U"a\tb", "<FEFF006100090062>"},  // a control is not left for a reader to mistake
      {U"\U0001F600", "<FEFFD83DDE00>"},  // beyond 16 bits: a surrogate pair
  };
  // The hex cases show the FEFF mark, then one four-digit unit per character, or two for a
  // character beyond 16 bits.
  for (const Case& c : cases) EXPECT_EQ(TextString(c.text), c.written) << c.written;
}

}  // namespace
}  // namespace quillmark
