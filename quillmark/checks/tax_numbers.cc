#include "checks/tax_numbers.h"

#include <cstddef>
#include <optional>

namespace quillmark::checks {
namespace {

// The digits of text with its blanks dropped; nothing when it holds any
// other character.
std::optional<std::string> DigitsOf(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return std::nullopt;
    digits += c;
  }
  return digits;
}

// The sum of the digits times their weights, digit for weight; digits and
// weights are of the same count.
template <std::size_t N>
int WeightedSum(std::string_view digits, const std::array<int, N>& weights) {
  int sum = 0;
  for (std::size_t i = 0; i < N; ++i) sum += (digits[i] - '0') * weights[i];
  return sum;
}

constexpr std::array<int, 9> kTfnWeights = {1, 4, 3, 7, 5, 8, 6, 9, 10};
constexpr std::array<int, 8> kOldTfnWeights = {10, 7, 8, 4, 6, 3, 5, 1};
constexpr std::array<int, 11> kAbnWeights = {10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19};

const SubstituteCode* SubstituteFor(std::string_view digits) {
  for (const SubstituteCode& code : kSubstituteCodes)
    if (code.digits == digits) return &code;
  return nullptr;
}

}  // namespace

TaxFileNumber ReadTaxFileNumber(std::string_view text) {
  using Verdict = TaxFileNumber::Verdict;
  std::optional<std::string> digits = DigitsOf(text);
  if (!digits) return {Verdict::kNotANumber, ""};
  if (digits->empty()) return {Verdict::kEmpty, ""};
  if (const SubstituteCode* code = SubstituteFor(*digits))
    return {Verdict::kSubstitute, *digits, code};
  int sum;
  if (digits->size() == 9)
    sum = WeightedSum(*digits, kTfnWeights);
  else if (digits->size() == 8)
    sum = WeightedSum(*digits, kOldTfnWeights);
  else
    return {Verdict::kNotANumber, *digits};
  return {sum % 11 == 0 ? Verdict::kValid : Verdict::kFailsCheck, *digits};
}

AbnVerdict ReadAbn(std::string_view text) {
  std::optional<std::string> digits = DigitsOf(text);
  if (!digits) return AbnVerdict::kNotANumber;
  if (digits->empty()) return AbnVerdict::kEmpty;
  if (digits->size() == 9) return AbnVerdict::kWithholdingPayerNumber;
  if (digits->size() != 11) return AbnVerdict::kNotANumber;
  // The first digit counts one less. Its two leading digits are the check
  // digits, 10 to 99, so no ABN begins with 0.
  if ((*digits)[0] == '0') return AbnVerdict::kFailsCheck;
  int sum = WeightedSum(*digits, kAbnWeights) - kAbnWeights[0];
  return sum % 89 == 0 ? AbnVerdict::kValidAbn : AbnVerdict::kFailsCheck;
}

}  // namespace quillmark::checks
