// Where a type 1 record keeps what the PAYG payment summary prints, named
// after the place on the form that shows it. Fields 0 (the record type), 7,
// 18 to 21 and those after the lump sum A type are never printed.
#ifndef QUILLMARK_FORMS_PAYG_FIELDS_H_
#define QUILLMARK_FORMS_PAYG_FIELDS_H_

namespace quillmark::payg {

inline constexpr int kYearEnding = 1;  // after "Payment Summary for year ending 30 June"
inline constexpr int kPayerAbn = 2;    // or withholding payer number
inline constexpr int kBranchNumber = 3;
inline constexpr int kReportableFringeBenefits = 4;
inline constexpr int kPayerName = 5;
inline constexpr int kPayeeTaxFileNumber = 6;
// The payee's name and locality lines, each joined from three fields.
inline constexpr int kPayeeSurname = 8;
inline constexpr int kPayeeFirstGivenName = 9;
inline constexpr int kPayeeOtherGivenNames = 10;
inline constexpr int kPayeeAddress = 11;
inline constexpr int kPayeeSuburb = 12;
inline constexpr int kPayeeState = 13;
inline constexpr int kPayeePostcode = 14;
// "Period during which payments were made" ... "To" ...
inline constexpr int kPeriodFrom = 15;
inline constexpr int kPeriodTo = 16;
inline constexpr int kTotalTaxWithheld = 17;
inline constexpr int kLumpSumA = 22;
inline constexpr int kGrossPayments = 23;
inline constexpr int kLumpSumB = 24;
inline constexpr int kCdepPayments = 25;
inline constexpr int kLumpSumD = 26;
inline constexpr int kLumpSumE = 27;
inline constexpr int kReportableEmployerSuperannuation = 28;
// In the signature box.
inline constexpr int kSignatureOfAuthorisedPerson = 29;
inline constexpr int kSignatureDate = 30;
// The detail table: kDetailRows unlabelled rows of kDetailColumns fields
// each. The form gives them no meaning beyond their place: the first column
// groups the rows, the third is right-aligned.
inline constexpr int kDetailTable = 31;
inline constexpr int kDetailRows = 15;
inline constexpr int kDetailColumns = 3;
inline constexpr int kTotalAllowances = 76;
inline constexpr int kLumpSumAType = 77;  // in the small box right of lump sum A

// The field in a row (0 to 14) and column (0 to 2) of the detail table.
constexpr int DetailField(int row, int column) {
  return kDetailTable + kDetailColumns * row + column;
}

static_assert(DetailField(kDetailRows, 0) == kTotalAllowances,
              "the detail table ends where the total allowances begin");

}  // namespace quillmark::payg

#endif  // QUILLMARK_FORMS_PAYG_FIELDS_H_
