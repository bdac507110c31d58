/*
 * Table tests for reading and formatting amounts and for the overflow flag of CentsTotal.
 */
#include "checks/amounts.h"

#include <limits>

#include <gtest/gtest.h>

namespace quillmark::checks {
namespace {

TEST(ReadAmountCents, AmountsAsThePayrollWritesThemAndOtherText) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> cents;
  };
  // Each text either reads to its cents or to nothing. The refused ones cover misplaced commas, a
  // missing or extra decimal, signs, blanks and a comma used as the decimal point. The largest
  // accepted amount has 15 digits before the point, the kMaxAmountDigits limit; one more digit is
  // refused.
  const Case cases[] = {
      {"31,406.00", 3140600},  // the sample's
      {"2,826.54", 282654},
      {"11,250.40", 1125040},
      {"0.00", 0},
      {"96.00", 9600},
      {"31406.00", 3140600},  // commas are optional
      {"1,234,567.89", 123456789},
      {"999,999,999,999,999.99", 99999999999999999},
      {"1,000,000,000,000,000.00", std::nullopt},  // more digits than an amount has
      {"31,406", std::nullopt},
      {"31406", std::nullopt},
      {"31406.0", std::nullopt},
      {"31406.000", std::nullopt},
      {".50", std::nullopt},
      {"314,06.00", std::nullopt},
      {"3,1406.00", std::nullopt},
      {",314.00", std::nullopt},
      {"1,234567.00", std::nullopt},
      {"-96.00", std::nullopt},
      {"$96.00", std::nullopt},
      {" 96.00", std::nullopt},
      {"96.00 ", std::nullopt},
      {"96,00", std::nullopt},
      {"9 6.00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadAmountCents(c.text), c.cents);
  }
}

// Commas come every three digits before the point, and below one unit a 0 stands before the point.
TEST(FormatCents, GroupsThousandsAsThePayrollDoes) {
  EXPECT_EQ(FormatCents(0), "0.00");
  EXPECT_EQ(FormatCents(5), "0.05");
  EXPECT_EQ(FormatCents(99999), "999.99");
  EXPECT_EQ(FormatCents(100000), "1,000.00");
  EXPECT_EQ(FormatCents(11146055), "111,460.55");
  EXPECT_EQ(FormatCents(123456789012), "1,234,567,890.12");
}

TEST(CentsTotal, SaysSoInsteadOfWrappingRound) {
  CentsTotal total;
  // max − 1 plus 1 is exactly the maximum and still fits; the next 1 overflows.
  total.Add(std::numeric_limits<std::int64_t>::max() - 1);
  total.Add(1);
  EXPECT_FALSE(total.overflowed());
  total.Add(1);
  EXPECT_TRUE(total.overflowed());
  total.Add(-5);  // no later amount makes a wrapped sum look right again
  EXPECT_EQ(total.Text(), "too large to add up");
}

}  // namespace
}  // namespace quillmark::checks
