/*
 * Tests which texts the date reader accepts and refuses, the bounds of a financial year, and the
 * year-ending reader.
 */
#include "checks/dates.h"

#include <gtest/gtest.h>

namespace quillmark::checks {
namespace {

TEST(ReadDate, DatesThatExistAndTextThatIsNone) {
  struct Case {
    const char* text;
    std::optional<Date> date;
  };
  // Leap years follow the Gregorian rule: 2008 and 2000 have 29 February, while 2007 and 1900 do
  // not. The refused texts cover zero or out-of-range parts, one-digit fields, other separators, a
  // two-digit year and a trailing blank.
  const Case cases[] = {
      {"01/07/2007", Date{2007, 7, 1}},  // the sample's periods
      {"30/06/2008", Date{2008, 6, 30}},
      {"31/12/1999", Date{1999, 12, 31}},
      {"29/02/2008", Date{2008, 2, 29}},  // a leap year
      {"29/02/2000", Date{2000, 2, 29}},  // divisible by 400
      {"29/02/2007", std::nullopt},
      {"29/02/1900", std::nullopt},  // divisible by 100
      {"31/06/2008", std::nullopt},  // June has 30 days
      {"31/04/2008", std::nullopt},
      {"00/07/2007", std::nullopt},
      {"01/13/2007", std::nullopt},
      {"01/00/2007", std::nullopt},
      {"1/07/2007", std::nullopt},
      {"01-07-2007", std::nullopt},
      {"2007/07/01", std::nullopt},
      {"01/07/07", std::nullopt},
      {"01/07/2007 ", std::nullopt},
      {"+1/07/2007", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadDate(c.text), c.date);
  }
}

TEST(FinancialYear, RunsFromTheFirstOfJulyToTheThirtiethOfJune) {
  // The year ending 2008 runs from 01/07/2007 to 30/06/2008 inclusive; both ends are in, and the
  // days either side are out.
  FinancialYear year{2008};
  EXPECT_TRUE(year.Contains({2007, 7, 1}));
  EXPECT_TRUE(year.Contains({2008, 6, 30}));
  EXPECT_TRUE(year.Contains({2008, 1, 31}));
  EXPECT_FALSE(year.Contains({2007, 6, 30}));
  EXPECT_FALSE(year.Contains({2008, 7, 1}));
  EXPECT_FALSE(year.Contains({2009, 3, 1}));
}

TEST(ReadYearEnding, FourDigitsOnly) {
  EXPECT_EQ(ReadYearEnding("2008"), 2008);
  EXPECT_EQ(ReadYearEnding("08"), std::nullopt);
  EXPECT_EQ(ReadYearEnding("2008 "), std::nullopt);
  EXPECT_EQ(ReadYearEnding("30/06/2008"), std::nullopt);
}

}  // namespace
}  // namespace quillmark::checks
