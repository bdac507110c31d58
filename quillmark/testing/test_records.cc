/*
 * Made-up PAYG records get number fields that pass the checks: fixed texts for the dated and
 * numbered fields, empty for each amount, and filler elsewhere.
 */
#include "testing/test_records.h"

#include "checks/number_checks.h"
#include "forms/payg_fields.h"

namespace quillmark::test {

std::optional<std::string> PassingPaygNumber(int field) {
  switch (field) {
    case payg::kYearEnding: return "2008";
    case payg::kPayerAbn: return "53 004 085 616";
    case payg::kPayeeTaxFileNumber: return "123 456 782";
    case payg::kPeriodFrom: return "01/07/2007";
    case payg::kPeriodTo: return "30/06/2008";
    case payg::kSignatureDate: return "14/07/2008";
  }
  // An amount gets an empty text rather than nothing, so PaygFieldOr leaves it empty.
  for (const checks::AmountField& amount : checks::kPaygAmounts)
    if (amount.field == field) return "";
  return std::nullopt;
}

std::string PaygFieldOr(int field, const std::string& filler) {
  return PassingPaygNumber(field).value_or(filler);
}

}  // namespace quillmark::test
