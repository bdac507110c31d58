// The two numbers that tie a payment summary to the tax office's records:
// the payee's tax file number and the payer's ABN, read as the tax office
// checks them before it accepts a summary.
#ifndef QUILLMARK_CHECKS_TAX_NUMBERS_H_
#define QUILLMARK_CHECKS_TAX_NUMBERS_H_

#include <array>
#include <string>
#include <string_view>

namespace quillmark::checks {

// A code a payroll writes where a payee quoted no tax file number, with the
// words the totals count it under.
struct SubstituteCode {
  std::string_view digits;  // nine, without blanks
  std::string_view kind;
};

inline constexpr std::array<SubstituteCode, 6> kSubstituteCodes = {{
    {"000000000", "none quoted"},
    {"111111111", "applied for"},
    {"333333333", "under 18"},
    {"444444444", "pensioner"},
    {"222222222", "222 222 222"},
    {"987654321", "987 654 321"},
}};

struct TaxFileNumber {
  enum class Verdict {
    kValid,       // nine or eight digits that pass the weighted check
    kSubstitute,  // one of kSubstituteCodes
    kEmpty,       // nothing but blanks
    kNotANumber,  // other characters than digits and blanks, or another count of digits
    kFailsCheck,  // the right count of digits, a wrong check digit
  };
  Verdict verdict;
  std::string digits;                          // the digits without the blanks
  const SubstituteCode* substitute = nullptr;  // for kSubstitute
};

// Reads a tax file number as the payroll writes it: digits, with blanks
// anywhere ("123 456 782").
TaxFileNumber ReadTaxFileNumber(std::string_view text);

enum class AbnVerdict {
  kValidAbn,                // eleven digits that pass the modulus-89 check
  kWithholdingPayerNumber,  // nine digits: the tax office gives no check for these
  kEmpty,
  kNotANumber,
  kFailsCheck,
};

// Reads a payer's ABN or withholding payer number, blanks allowed.
AbnVerdict ReadAbn(std::string_view text);

}  // namespace quillmark::checks

#endif  // QUILLMARK_CHECKS_TAX_NUMBERS_H_
