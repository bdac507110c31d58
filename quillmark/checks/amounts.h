// Amounts as the payroll writes them, "31,406.00", read into whole cents
// so that the totals add up exactly.
#ifndef QUILLMARK_CHECKS_AMOUNTS_H_
#define QUILLMARK_CHECKS_AMOUNTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark::checks {

// Digits, optionally grouped by commas in threes from the right
// ("1,234,567.89"), a point and two decimals. At most kMaxAmountDigits
// digits before the point. Nothing for anything else: a sign, a currency
// sign, blanks, one decimal.
inline constexpr std::size_t kMaxAmountDigits = 15;
std::optional<std::int64_t> ReadAmountCents(std::string_view text);

// Cents, never below 0 as no amount read is, as the payroll writes them:
// "31,406.00".
std::string FormatCents(std::int64_t cents);

// A sum of amounts that says so when it grows too large to hold instead of
// wrapping round.
class CentsTotal {
 public:
  void Add(std::int64_t cents);
  // The total as FormatCents writes it, or "too large to add up".
  std::string Text() const;
  std::int64_t cents() const { return cents_; }
  bool overflowed() const { return overflowed_; }

 private:
  std::int64_t cents_ = 0;
  bool overflowed_ = false;
};

}  // namespace quillmark::checks

#endif  // QUILLMARK_CHECKS_AMOUNTS_H_
