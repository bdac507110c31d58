/*
 * Reads DD/MM/YYYY dates and four-digit years, checking that each part is all digits and that the
 * day exists in its month.
 */
#include "checks/dates.h"

#include <cstddef>

namespace quillmark::checks {
namespace {

// The number the `count` characters of text from `start` spell, when they
// are all digits.
std::optional<int> Digits(std::string_view text, std::size_t start, std::size_t count) {
  int value = 0;
  for (std::size_t i = start; i < start + count; ++i) {
    // Only '0' to '9' pass, so a sign such as "+1" is refused. Callers keep start + count within
    // the text.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<Date> ReadDate(std::string_view text) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
  std::optional<int> day = Digits(text, 0, 2);
  std::optional<int> month = Digits(text, 3, 2);
  std::optional<int> year = Digits(text, 6, 4);
  if (!day || !month || !year) return std::nullopt;
  // The month is checked before DaysInMonth indexes its table with month − 1.
  if (*year < 1 || *month < 1 || *month > 12) return std::nullopt;
  if (*day < 1 || *day > DaysInMonth(*year, *month)) return std::nullopt;
  return Date{*year, *month, *day};
}

std::optional<int> ReadYearEnding(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  std::optional<int> year = Digits(text, 0, 4);
  // A year of at least 2 keeps ending − 1, the year of FinancialYear::first(), at 1 or later,
  // which ReadDate also requires.
  if (!year || *year < 2) return std::nullopt;
  return year;
}

}  // namespace quillmark::checks
