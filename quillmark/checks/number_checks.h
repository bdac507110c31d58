// The numbers on a record that go to the tax office, checked record by
// record, and the totals of a run for the officer to reconcile against the
// payroll's year-to-date figures. What fails a check is a warning: the
// record prints all the same, as the payroll wrote it.
#ifndef QUILLMARK_CHECKS_NUMBER_CHECKS_H_
#define QUILLMARK_CHECKS_NUMBER_CHECKS_H_

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "checks/amounts.h"
#include "checks/tax_numbers.h"
#include "forms/etp_fields.h"
#include "forms/payg_fields.h"
#include "reader/fields.h"

namespace quillmark::checks {

// An amount field of a document and the words for it.
struct AmountField {
  int field;
  const char* name;
};

// Every amount a PAYG summary prints, in the order the totals list them.
inline constexpr std::array<AmountField, 10> kPaygAmounts = {{
    {payg::kGrossPayments, "Gross payments"},
    {payg::kTotalTaxWithheld, "Total tax withheld"},
    {payg::kTotalAllowances, "Total allowances"},
    {payg::kLumpSumA, "Lump sum A"},
    {payg::kLumpSumB, "Lump sum B"},
    {payg::kLumpSumD, "Lump sum D"},
    {payg::kLumpSumE, "Lump sum E"},
    {payg::kCdepPayments, "CDEP payments"},
    {payg::kReportableFringeBenefits, "Reportable fringe benefits"},
    {payg::kReportableEmployerSuperannuation, "Reportable employer superannuation"},
}};

// Every amount an ETP summary prints.
inline constexpr std::array<AmountField, 6> kEtpAmounts = {{
    {etp::kGrossAmount, "Gross amount"},
    {etp::kTaxWithheld, "Tax withheld"},
    {etp::kAssessableAmount, "Assessable amount"},
    {etp::kPreJuly1983Component, "Pre July 1983 component"},
    {etp::kPostJune1983UntaxedElement, "Post June 1983 untaxed element"},
    {etp::kPostJune1994InvalidityComponent, "Post June 1994 invalidity component"},
}};

// The payee's surname and first name as the form prints them, for a
// message ("NGUYEN Thanh"), cut when long; "payee with no name" when both
// are empty.
std::string PayeeName(const Fields& fields, int surname_field, int first_name_field);

class NumberChecks {
 public:
  // The warnings about a record of type 1, 2 or 3 that printed (one whose
  // fields the document read), each in plain words beginning with the
  // payee's name; the record counts in the totals. A record of another type
  // gives nothing.
  std::vector<std::string> Check(int record_type, const Fields& fields);

  // The totals over the records checked so far, a block of lines.
  void WriteTotals(std::ostream& out) const;

 private:
  void CheckPayg(const Fields& fields, std::vector<std::string>& warnings);
  void CheckEtp(const Fields& fields, std::vector<std::string>& warnings);
  void CheckEmployeeDetails(const Fields& fields, std::vector<std::string>& warnings);
  // Checks the tax file number and counts the payee it names.
  void CheckPayee(const Fields& fields, int tfn_field, int surname_field, int first_name_field,
                  std::vector<std::string>& warnings);

  std::int64_t payg_records_ = 0;
  std::int64_t employee_details_records_ = 0;
  std::int64_t etp_records_ = 0;
  // A payee is their tax file number when it is one, otherwise their name.
  std::unordered_set<std::string> payees_;
  std::array<std::int64_t, kSubstituteCodes.size()> substitutes_{};
  std::array<CentsTotal, kPaygAmounts.size()> payg_totals_{};
  std::array<CentsTotal, kEtpAmounts.size()> etp_totals_{};
};

}  // namespace quillmark::checks

#endif  // QUILLMARK_CHECKS_NUMBER_CHECKS_H_
