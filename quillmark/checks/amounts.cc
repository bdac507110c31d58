/*
 * Reads payroll amount text into whole cents and writes cents back in the same grouped form, so
 * sums stay exact integers. ReadAmountCents checks the point and the two decimals itself and hands
 * the text before the point to WholePart, which checks and drops the commas; CentsTotal adds
 * amounts and raises a flag once a sum no longer fits.
 */
#include "checks/amounts.h"

#include <algorithm>

namespace quillmark::checks {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits before the point, without their commas, when they are plain
// digits or commas every three digits from the point.
std::optional<std::string> WholePart(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string digits;
  const bool grouped = text.find(',') != std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t from_end = text.size() - i;
    // With commas present, every fourth character from the end must be one. In "1,234" (5
    // characters), index 1 is 4 from the end. A leading comma, as in ",314", is refused.
    if (grouped && from_end % 4 == 0) {
      if (text[i] != ',' || i == 0) return std::nullopt;
      continue;
    }
    if (!IsDigit(text[i])) return std::nullopt;
    digits += text[i];
  }
  return digits;
}

}  // namespace

std::optional<std::int64_t> ReadAmountCents(std::string_view text) {
  if (text.size() < 4 || text[text.size() - 3] != '.') return std::nullopt;
  if (!IsDigit(text[text.size() - 2]) || !IsDigit(text[text.size() - 1])) return std::nullopt;
  std::optional<std::string> whole = WholePart(text.substr(0, text.size() - 3));
  // Fifteen digits and two decimals come to at most 99,999,999,999,999,999 cents, well inside
  // int64, so the loop below cannot overflow.
  if (!whole || whole->size() > kMaxAmountDigits) return std::nullopt;
  std::int64_t cents = 0;
  for (char c : *whole) cents = cents * 10 + (c - '0');
  return cents * 100 + (text[text.size() - 2] - '0') * 10 + (text[text.size() - 1] - '0');
}

std::string FormatCents(std::int64_t cents) {
  std::int64_t value = std::max<std::int64_t>(cents, 0);
  std::string reversed;
  reversed += static_cast<char>('0' + value % 10);
  reversed += static_cast<char>('0' + value / 10 % 10);
  reversed += '.';
  value /= 100;
  int in_group = 0;
  // The do-while writes at least one digit, so 5 cents gives "0.05". A comma goes in before every
  // fourth digit as the reversed string grows.
  do {
    if (in_group == 3) {
      reversed += ',';
      in_group = 0;
    }
    reversed += static_cast<char>('0' + value % 10);
    value /= 10;
    ++in_group;
  } while (value != 0);
  return {reversed.rbegin(), reversed.rend()};
}

void CentsTotal::Add(std::int64_t cents) {
  if (overflowed_) return;
  // Once set, overflowed_ stays set and later amounts are ignored, so a negative amount cannot
  // bring a wrapped sum back into range.
  if (__builtin_add_overflow(cents_, cents, &cents_)) overflowed_ = true;
}

std::string CentsTotal::Text() const {
  return overflowed_ ? "too large to add up" : FormatCents(cents_);
}

}  // namespace quillmark::checks
