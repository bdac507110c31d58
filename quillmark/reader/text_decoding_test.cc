#include "reader/text_decoding.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(TextDecodingTest, ValidUtf8StaysAsItIs) {
  EXPECT_EQ(DecodeLine("plain ASCII\t1"), "plain ASCII\t1");
  EXPECT_EQ(DecodeLine("Jos\xC3\xA9 \xE2\x82\xAC 12 \xF0\x9F\x98\x80"),
            "Jos\xC3\xA9 \xE2\x82\xAC 12 \xF0\x9F\x98\x80");
  EXPECT_EQ(DecodeLine(""), "");
}

TEST(TextDecodingTest, AnythingElseIsWindows1252) {
  // A lone é, the euro sign and curly quotes of the code page.
  EXPECT_EQ(DecodeLine("Jos\xE9"), "Jos\xC3\xA9");
  EXPECT_EQ(DecodeLine("\x80 5"), "\xE2\x82\xAC 5");
  EXPECT_EQ(DecodeLine("\x93O'Brien\x94"), "\xE2\x80\x9CO'Brien\xE2\x80\x9D");
  // One bad byte decides for the whole line, the valid-looking pair included.
  EXPECT_EQ(DecodeLine("\xC3\xA9 \xE9"), "\xC3\x83\xC2\xA9 \xC3\xA9");
}

TEST(TextDecodingTest, BytesTheCodePageLeavesUndefinedBecomeC1Controls) {
  EXPECT_EQ(DecodeLine("a\x81"), "a\xC2\x81");
  EXPECT_EQ(DecodeLine("\x8D\x8F\x90\x9D"), "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
}

TEST(TextDecodingTest, MalformedUtf8IsNotTakenForUtf8) {
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));          // overlong NUL
  EXPECT_FALSE(IsValidUtf8("\xE0\x80\xAF"));      // overlong slash
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsValidUtf8("ab\xE2\x82"));        // cut short at the end
  EXPECT_FALSE(IsValidUtf8("\xE2\x82 "));         // cut short before a blank
  EXPECT_FALSE(IsValidUtf8("\xA9"));              // a continuation on its own
  EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));   // U+10FFFF itself
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
}

}  // namespace
}  // namespace quillmark
