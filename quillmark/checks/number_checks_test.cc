/*
 * Runs the number checks over the bundled sample payroll export and over sample records with one
 * field changed, comparing the warnings and the totals block word for word. SampleRecords reads
 * the file and splits it into typed records, SampleRecord picks the first record of a type, and
 * With replaces one field. Each case therefore starts from a record that passes every check.
 */
#include "checks/number_checks.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "forms/employee_details_fields.h"

namespace quillmark::checks {
namespace {

// The records of the bundled sample, each with its type.
std::vector<std::pair<int, Fields>> SampleRecords() {
  // Binary mode keeps each "\r\n" as it stands, since lines are split on exactly those two
  // characters.
  std::ifstream in(std::string(QUILLMARK_SOURCE_DIR) + "/examples/payroll-export.txt",
                   std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<std::pair<int, Fields>> records;
  for (std::size_t start = 0; start < text.size();) {
    // find gives npos for a last line with no "\r\n". The min makes that line end at the text's
    // end, and start then moves past the end, which stops the loop.
    std::size_t end = std::min(text.find("\r\n", start), text.size());
    std::string line = text.substr(start, end - start);
    // The record type is the line's first character read as a digit; empty lines are skipped.
    if (!line.empty()) records.emplace_back(line[0] - '0', Fields::Split(line));
    start = end + 2;
  }
  return records;
}

// The first sample record of a type.
Fields SampleRecord(int type) {
  // Each call reads the file again.
  for (const auto& [record_type, fields] : SampleRecords())
    if (record_type == type) return fields;
  // ADD_FAILURE marks the test failed but lets it go on with an empty record.
  ADD_FAILURE() << "no record of type " << type;
  return {};
}

// The record with field `field` set to `value`.
Fields With(const Fields& fields, int field, const std::string& value) {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < fields.size(); ++i) pieces.push_back(fields[i]);
  // at() throws when field lies beyond the record, so a case cannot set a field the record lacks.
  pieces.at(static_cast<std::size_t>(field)) = value;
  return Fields(std::move(pieces));
}

TEST(NumberChecks, TheSampleGivesNoWarningAndTotalsAsAddedUpByHand) {
  // Every sample record must give no warning, and the totals must equal sums worked out by hand
  // from the sample, with zero totals printed as 0.00.
  NumberChecks checks;
  for (const auto& [type, fields] : SampleRecords())
    EXPECT_EQ(checks.Check(type, fields), std::vector<std::string>()) << fields[0];
  std::ostringstream totals;
  checks.WriteTotals(totals);
  // The sums from the sample's fields, added up on paper.
  EXPECT_EQ(totals.str(),
            "Totals of the records checked:\n"
            "  PAYG payment summaries: 4\n"
            "  Employee details sheets: 2\n"
            "  ETP payment summaries: 3\n"
            "  Payees: 7\n"
            "  Substitutes for a tax file number: none\n"
            "PAYG payment summaries:\n"
            "  Gross payments                                    111,460.55\n"
            "  Total tax withheld                                 24,170.00\n"
            "  Total allowances                                    1,712.00\n"
            "  Lump sum A                                          4,200.00\n"
            "  Lump sum B                                          1,120.00\n"
            "  Lump sum D                                              0.00\n"
            "  Lump sum E                                              0.00\n"
            "  CDEP payments                                           0.00\n"
            "  Reportable fringe benefits                          1,250.00\n"
            "  Reportable employer superannuation                 10,031.45\n"
            "ETP payment summaries:\n"
            "  Gross amount                                       77,875.00\n"
            "  Tax withheld                                        9,602.00\n"
            "  Assessable amount                                  70,763.00\n"
            "  Pre July 1983 component                             4,812.00\n"
            "  Post June 1983 untaxed element                      1,150.00\n"
            "  Post June 1994 invalidity component                 2,300.00\n");
}

TEST(NumberChecks, EachWrongNumberIsNamedWithThePayeeTheValueAndTheField) {
  struct Case {
    int type;
    int field;
    std::string value;
    std::vector<std::string> warnings;
  };
  // Each case changes one field of the first sample record of its type, so its warnings come from
  // that field alone. Cases with an empty list expect the change to pass: trailing blanks on a
  // surname, a withholding payer number in place of an ABN, and 111 111 111 as a tax file number.
  // The case with the first day 01/07/2008 expects two warnings, the order warning before the year
  // warning.
  const Case cases[] = {
      {1,
       payg::kPayeeTaxFileNumber,
       "123 456 783",
       {"MARSHALL Helen: the tax file number \"123 456 783\" (field 6) fails the tax office's "
        "check digit"}},
      {1,
       payg::kPayeeTaxFileNumber,
       "12 345",
       {"MARSHALL Helen: the tax file number \"12 345\" (field 6) is not 9 digits (or 8 for an "
        "older number)"}},
      {1,
       payg::kPayeeTaxFileNumber,
       "",
       {"MARSHALL Helen: the tax file number (field 6) is empty; 000 000 000 says that the payee "
        "quoted none"}},
      {1, payg::kPayeeTaxFileNumber, "111 111 111", {}},
      {1,
       payg::kPayerAbn,
       "53 004 085 617",
       {"MARSHALL Helen: the payer's ABN \"53 004 085 617\" (field 2) fails the ABN check digits"}},
      {1,
       payg::kPayerAbn,
       "5300408561",
       {"MARSHALL Helen: the payer's ABN \"5300408561\" (field 2) is neither an ABN of 11 digits "
        "nor a withholding payer number of 9"}},
      {1,
       payg::kYearEnding,
       "08",
       {"MARSHALL Helen: the year ending 30 June \"08\" (field 1) is not a year such as 2008"}},
      {1,
       payg::kPeriodTo,
       "31/06/2008",
       {"MARSHALL Helen: the period's last day \"31/06/2008\" (field 16) is not a date "
        "DD/MM/YYYY"}},
      {1,
       payg::kPeriodFrom,
       "30/06/2007",
       {"MARSHALL Helen: the period's first day \"30/06/2007\" (field 15) lies outside the year "
        "01/07/2007 to 30/06/2008"}},
      {1,
       payg::kPeriodFrom,
       "01/07/2008",
       {"MARSHALL Helen: the period ends on 30/06/2008 (field 16), before it begins on "
        "01/07/2008",
        "MARSHALL Helen: the period's first day \"01/07/2008\" (field 15) lies outside the year "
        "01/07/2007 to 30/06/2008"}},
      {1, payg::kPeriodFrom, "", {"MARSHALL Helen: the period's first day (field 15) is empty"}},
      {1,
       payg::kSignatureDate,
       "14/7/2008",
       {"MARSHALL Helen: the date beside the signature \"14/7/2008\" (field 30) is not a date "
        "DD/MM/YYYY"}},
      {1,
       payg::kGrossPayments,
       "31406",
       {"MARSHALL Helen: Gross payments \"31406\" (field 23) is not an amount such as 31,406.00"}},
      {1,
       payg::kReportableFringeBenefits,
       "1.250,00",
       {"MARSHALL Helen: Reportable fringe benefits \"1.250,00\" (field 4) is not an amount such "
        "as 31,406.00"}},
      {1, payg::kPayeeSurname, "MARSHALL   ", {}},
      {3,
       etp::kDateStarted,
       "29/03/2008",
       {"KELLY Graham: the eligible service period starts on 29/03/2008 (field 21), after the "
        "date of payment 28/03/2008"}},
      {3, etp::kDateOfPayment, "", {"KELLY Graham: the date of payment (field 20) is empty"}},
      {3,
       etp::kPayeeTaxFileNumber,
       "318 602 518",
       {"KELLY Graham: the tax file number \"318 602 518\" (field 10) fails the tax office's "
        "check digit"}},
      {3, etp::kPayerAbn, "123 456 789", {}},  // a withholding payer number
      {3,
       etp::kTaxWithheld,
       "6230.5",
       {"KELLY Graham: Tax withheld \"6230.5\" (field 28) is not an amount such as 31,406.00"}},
      {2,
       employee_details::kFirstListElement + 3,
       "1215.5",
       {"MARSHALL Helen: the amount of \"Overtime\" \"1215.5\" (field 15) is not an amount such "
        "as 31,406.00"}},
      {2,
       employee_details::kTaxFileNumber,
       "123 456 728",
       {"MARSHALL Helen: the tax file number \"123 456 728\" (field 4) fails the tax office's "
        "check digit"}},
  };
  for (const Case& c : cases) {
    // The trace names the type, field and value of a failing case.
    SCOPED_TRACE(std::to_string(c.type) + ": field " + std::to_string(c.field) + " = " + c.value);
    NumberChecks checks;
    EXPECT_EQ(checks.Check(c.type, With(SampleRecord(c.type), c.field, c.value)), c.warnings);
  }
}

TEST(NumberChecks, SubstituteCodesAreCountedByKindAndPayeesOnce) {
  // The PAYG record and the employee details record share their payee, so together they count as
  // one. The two records under 000 000 000, one renamed SMITH, are keyed by name and add two more,
  // and the ETP record under 444444444 adds a fourth. That gives 4 payees, with the two codes
  // counted 2 and 1.
  NumberChecks checks;
  Fields payg = SampleRecord(1);
  // The same payee on a PAYG summary and an employee details sheet.
  checks.Check(1, payg);
  checks.Check(2, SampleRecord(2));
  // Two payees under one code are two payees.
  checks.Check(1, With(payg, payg::kPayeeTaxFileNumber, "000 000 000"));
  checks.Check(
      1, With(With(payg, payg::kPayeeTaxFileNumber, "000 000 000"), payg::kPayeeSurname, "SMITH"));
  checks.Check(3, With(SampleRecord(3), etp::kPayeeTaxFileNumber, "444444444"));
  std::ostringstream totals;
  checks.WriteTotals(totals);
  EXPECT_NE(totals.str().find("  Payees: 4\n"
                              "  Substitutes for a tax file number: 2 none quoted, 1 pensioner\n"),
            std::string::npos)
      << totals.str();
}

TEST(NumberChecks, AnAmountThatIsNoneStaysOutOfTheTotal) {
  // The sample's gross payments of 31,406.00 plus 1,000.00 give 32,406.00. The record with
  // "1,000.0" gives a warning and adds nothing.
  NumberChecks checks;
  Fields payg = SampleRecord(1);
  checks.Check(1, payg);
  checks.Check(1, With(payg, payg::kGrossPayments, "1,000.0"));
  checks.Check(1, With(payg, payg::kGrossPayments, "1,000.00"));
  std::ostringstream totals;
  checks.WriteTotals(totals);
  EXPECT_NE(totals.str().find("Gross payments                                     32,406.00\n"),
            std::string::npos)
      << totals.str();
}

}  // namespace
}  // namespace quillmark::checks
