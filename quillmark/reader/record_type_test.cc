/*
 * Checks which spellings of field 0 ParseRecordType accepts and their values, which it refuses,
 * and that an exponent out of range gives 0 or infinity.
 */
#include "reader/record_type.h"

#include <cmath>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(RecordTypeTest, NumbersInTheirUsualForms) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1", 1},     {" 1", 1},    {"01", 1},  {"1.0", 1},     {"1 ", 1},
      {"+2", 2},    {"2.5", 2.5}, {"-1", -1}, {"0", 0},       {"3e0", 3},
      {"30E-1", 3}, {".5", 0.5},  {"4.", 4},  {"  003  ", 3}, {"1e-400", 0},
  };
  for (const Case& c : cases) {
    std::optional<double> value = ParseRecordType(c.text);
    ASSERT_TRUE(value.has_value()) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(*value, c.value) << '"' << c.text << '"';
  }
}

TEST(RecordTypeTest, TextThatIsNotANumberStopsTheRun) {
  // Only spaces are trimmed: the trailing line feed and the UTF-8 no-break space both make the
  // text refused.
  for (const char* text :
       {"", " ", "X", "1x", "x1", "1 2", "--1", "+", ".", "1e", "1e+", "inf", "nan", "0x1", "1,0",
        "\xC2\xA0"
        "1",
        "1\n", "e5"}) {
    EXPECT_FALSE(ParseRecordType(text).has_value()) << '"' << text << '"';
  }
}

TEST(RecordTypeTest, HugeNumbersAreNumbersThatNameNoDocument) {
  // 1e400 is out of range for a double; its exponent is positive, so it becomes infinity rather
  // than being refused.
  std::optional<double> value = ParseRecordType("1e400");
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(std::isinf(*value));
}

}  // namespace
}  // namespace quillmark
