// Dates as the payroll writes them on the forms, DD/MM/YYYY, and the
// financial year a PAYG summary names.
#ifndef QUILLMARK_CHECKS_DATES_H_
#define QUILLMARK_CHECKS_DATES_H_

#include <compare>
#include <optional>
#include <string_view>

namespace quillmark::checks {

struct Date {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to the month's last
  auto operator<=>(const Date&) const = default;
};

// "28/02/2008": two digits, two digits, four digits, a day that exists in
// that month of that year (29 February only in a leap year). Nothing for
// any other text.
std::optional<Date> ReadDate(std::string_view text);

// The year a summary names after "year ending 30 June": four digits.
std::optional<int> ReadYearEnding(std::string_view text);

// The financial year ending 30 June of `year`: from 1 July of the year
// before.
struct FinancialYear {
  int ending;
  Date first() const { return {ending - 1, 7, 1}; }
  Date last() const { return {ending, 6, 30}; }
  bool Contains(const Date& date) const { return date >= first() && date <= last(); }
};

}  // namespace quillmark::checks

#endif  // QUILLMARK_CHECKS_DATES_H_
