#include "reader/record_type.h"

#include <charconv>
#include <limits>

namespace quillmark {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

}  // namespace

std::optional<double> ParseRecordType(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);

  bool negative = false;
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  std::string_view number = text.substr(i);

  // Check the whole shape first: from_chars alone would accept forms such
  // as "inf" or "nan" and stop quietly at the first odd character.
  std::size_t int_end = SkipDigits(text, i);
  std::size_t frac_end = int_end;
  if (frac_end < text.size() && text[frac_end] == '.') frac_end = SkipDigits(text, frac_end + 1);
  std::size_t mantissa_digits = (int_end - i) + (frac_end > int_end ? frac_end - int_end - 1 : 0);
  if (mantissa_digits == 0) return std::nullopt;
  std::size_t end = frac_end;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exp = end + 1;
    if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
    std::size_t exp_end = SkipDigits(text, exp);
    if (exp_end == exp) return std::nullopt;
    end = exp_end;
  }
  if (end != text.size()) return std::nullopt;

  double value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Far too large names no document; far too small is as good as zero.
    std::size_t e = number.find_first_of("eE");
    bool tiny =
        e != std::string_view::npos
            ? number[e + 1] == '-'
            : number.substr(0, int_end - i).find_first_not_of('0') == std::string_view::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

}  // namespace quillmark
