#include "forms/payg.h"

#include <cstddef>
#include <string>

#include "forms/payg_fields.h"

namespace quillmark {
namespace payg {
namespace {

// Three fields on one line: each part loses its trailing blanks, but an
// empty part keeps its separator so the line reads as the payroll wrote it.
// The parts are read in the order they are printed, so that a record too
// short for the line is reported at its first missing part.
SourcedText JoinTrimmed(const Fields& f, const int (&parts)[3], const char* separator) {
  SourcedText line;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) line.text += separator;
    const std::size_t begin = line.text.size();
    line.text += TrimTrailingBlanks(f[parts[i]]);
    line.fields.push_back({parts[i], begin, line.text.size()});
  }
  return line;
}

// "first other surname"
SourcedText NameLine(const Fields& f) {
  return JoinTrimmed(f, {kPayeeFirstGivenName, kPayeeOtherGivenNames, kPayeeSurname}, " ");
}

// "suburb  state  postcode"
SourcedText LocalityLine(const Fields& f) {
  return JoinTrimmed(f, {kPayeeSuburb, kPayeeState, kPayeePostcode}, "  ");
}

// From the title at (37, 15) down to the allowances note. The comment on
// each row is where the row lands on the page (for right-aligned amounts,
// where the text ends; for a box or a rule, its corners).
// clang-format off
constexpr Step kFormAboveTable[] = {
    Move(Font::k10Bold, 19, 9, Label("Payment Summary for year ending 30 June")),   // 56, 24
    Move(Font::k10Bold, 75, 0, Field(kYearEnding)),                                 // 131, 24
    Move(Font::k10Bold, -116, 9, Label("Payee details")),                           // 15, 33
    Move(Font::k10, 15, 16, Composed(&NameLine)),                                   // 30, 49
    Move(Font::k10, 0, 6, Field(kPayeeAddress)),                                    // 30, 55
    Move(Font::k10, 0, 6, Composed(&LocalityLine)),                                 // 30, 61

    Move(Font::k10Bold, 106, -28, Label("NOTICE TO PAYEE")),                        // 136, 33
    Move(Font::k8, -21, 5, Label("If this payment summary shows an amount in the total")),  // 115, 38
    Move(Font::k8, 0, 3, Label("tax withheld box you must lodge a tax return. If no tax")), // 115, 41
    Move(Font::k8, 0, 3, Label("was withheld you may still have to lodge a tax return")),   // 115, 44
    Move(Font::k8, 0, 4, Label("For more information on whether you have to lodge, or")),   // 115, 48
    Move(Font::k8, 0, 3, Label("about this payment and how it is taxed, you can:")),        // 115, 51
    Move(Font::k8, 0, 4, Label("* refer to TaxPack")),                                      // 115, 55
    Move(Font::k8, 0, 4, Label("* phone 13 28 61 between 8.00am and 6.00pm (EST)")),        // 115, 59
    Move(Font::k8, 0, 3, Label("  Monday to Friday, or")),                                  // 115, 62
    Move(Font::k8, 0, 4, Label("* visit www.ato.gov.au")),                                  // 115, 66

    Move(Font::k6, -33, 13, Label("Day/Month/Year")),                               // 82, 79
    Move(Font::k6, 50, 0, Label("Day/Month/Year")),                                 // 132, 79
    Move(Font::k10, -117, 4, Label("Period during which payments were made")),      // 15, 83
    Move(Font::k10Bold, 67, 0, Field(kPeriodFrom)),                                 // 82, 83
    Move(Font::k8, 30, 0, Label("To")),                                             // 112, 83
    Move(Font::k10Bold, 20, 0, Field(kPeriodTo)),                                   // 132, 83

    Rectangle(103, 89, 80, 13),                                                     // 103, 89 to 183, 102
    Rectangle(140, 92, 41, 7),                                                      // 140, 92 to 181, 99
    Move(Font::k10, -117, 11, Label("Payee's tax file number")),                    // 15, 94
    Move(Font::k10Bold, 40, 0, Field(kPayeeTaxFileNumber)),                         // 55, 94
    Move(Font::k8, 50, 0, Label("TOTAL TAX WITHHELD")),                             // 105, 94
    RightAligned(Font::k10Bold, 60, 0, Field(kTotalTaxWithheld)),                   // ends 165, 94

    Rectangle(69, 107, 40, 7),                                                      // 69, 107 to 109, 114
    Rectangle(144, 107, 40, 7),                                                     // 144, 107 to 184, 114
    Rectangle(186, 107, 10, 7),                                                     // 186, 107 to 196, 114
    Rectangle(69, 116, 40, 7),                                                      // 69, 116 to 109, 123
    Rectangle(144, 116, 40, 7),                                                     // 144, 116 to 184, 123
    Rectangle(69, 125, 40, 7),                                                      // 69, 125 to 109, 132
    Rectangle(144, 125, 40, 7),                                                     // 144, 125 to 184, 132
    Rectangle(69, 134, 40, 7),                                                      // 69, 134 to 109, 141
    Rectangle(144, 134, 40, 7),                                                     // 144, 134 to 184, 141
    Rectangle(69, 143, 40, 7),                                                      // 69, 143 to 109, 150
    // The blanks bring "Type" to the left edge of the lump sum A type box.
    Move(Font::k8, -20, 9, Label("Lump sum payments                         Type")),  // 145, 103

    Move(Font::k10, -130, 5, Label("Gross payments")),                              // 15, 108
    RightAligned(Font::k10Bold, 80, 0, Field(kGrossPayments)),                      // ends 95, 108
    Move(Font::k10Bold, 45, 0, Label("A")),                                         // 140, 108
    RightAligned(Font::k10Bold, 30, 0, Field(kLumpSumA)),                           // ends 170, 108
    Move(Font::kKeep, 19, 0, Field(kLumpSumAType)),                                 // 189, 108
    Move(Font::k10, -174, 9, Label("CDEP payments")),                               // 15, 117
    RightAligned(Font::k10Bold, 80, 0, Field(kCdepPayments)),                       // ends 95, 117
    Move(Font::k10Bold, 45, 0, Label("B")),                                         // 140, 117
    RightAligned(Font::k10Bold, 30, 0, Field(kLumpSumB)),                           // ends 170, 117
    Move(Font::k10, -155, 8, Label("Reportable fringe benefits amount")),           // 15, 125
    RightAligned(Font::k10Bold, 80, 1, Field(kReportableFringeBenefits)),           // ends 95, 126
    Move(Font::k10Bold, 45, 0, Label("D")),                                         // 140, 126
    RightAligned(Font::k10Bold, 30, 0, Field(kLumpSumD)),                           // ends 170, 126
    Move(Font::k8, -155, 4, Label("FBT year 1 April to 31 March")),                 // 15, 130
    Move(Font::k10, 0, 4, Label("Reportable Employer")),                            // 15, 134
    RightAligned(Font::k10Bold, 80, 1, Field(kReportableEmployerSuperannuation)),   // ends 95, 135
    Move(Font::k10Bold, 45, 0, Label("E")),                                         // 140, 135
    RightAligned(Font::k10Bold, 30, 0, Field(kLumpSumE)),                           // ends 170, 135
    Move(Font::k10, -155, 3, Label("Superannuation Contributions")),                // 15, 138
    Move(Font::k10, 0, 6, Label("Total Allowances")),                               // 15, 144
    RightAligned(Font::k10Bold, 80, 0, Field(kTotalAllowances)),                    // ends 95, 144
    Move(Font::k8, 25, -1, Label("Total allowances are not included in Gross Payments above.")),   // 120, 143
    Move(Font::k8, 0, 4, Label("This amount needs to be shown seperately in your tax return.")),   // 120, 147
};
// clang-format on

// From the rule under the detail table to the signature box.
// clang-format off
constexpr Step kFormBelowTable[] = {
    Line(15, 240, 170, 0),                                                          // 15, 240 to 185, 240
    ResetCursor(),                                                                  // 0, 0
    Move(Font::k10Bold, 15, 243, Label("Payer Details")),                           // 15, 243
    Move(Font::k10, 0, 6, Label("Payer's ABN or withholdling payer number")),       // 15, 249
    Move(Font::k10Bold, 70, 0, Field(kPayerAbn)),                                   // 85, 249
    Move(Font::k10, 45, 0, Label("Branch number")),                                 // 130, 249
    Move(Font::k10Bold, 25, 0, Field(kBranchNumber)),                               // 155, 249
    Move(Font::k10, -140, 6, Label("Payers Name")),                                 // 15, 255
    Move(Font::k10Bold, 25, 0, Field(kPayerName)),                                  // 40, 255
    Rectangle(15, 260, 170, 10),                                                    // 15, 260 to 185, 270
    Move(Font::k10, -23, 9, Label("Signature of authorised person")),               // 17, 264
    Move(Font::k10Bold, 50, 0, Field(kSignatureOfAuthorisedPerson)),                // 67, 264
    Move(Font::k10, 75, 0, Label("Date")),                                          // 142, 264
    Move(Font::k10Bold, 15, 0, Field(kSignatureDate)),                              // 157, 264
};
// clang-format on

// The detail table's rows at y = 155 + 5k. Rows are grouped by their first
// column: it is printed only where it changes, so a group's name stands
// once, on its first row.
void PrintDetailTable(Layout& layout, const Fields& fields) {
  layout.CursorY = 150;
  layout.SetFont10();
  std::string previous = "~~~";
  for (int row = 0; row < kDetailRows; ++row) {
    layout.CursorX = 15;
    layout.MoveCursor(0, 5);  // 15, 155 + 5k
    const std::string& current = fields[DetailField(row, 0)];
    if (current != previous) layout.PrintField(fields, DetailField(row, 0));
    layout.MoveCursor(40, 0);  // 55, 155 + 5k
    layout.PrintField(fields, DetailField(row, 1));
    const std::string& last = fields[DetailField(row, 2)];
    layout.MoveCursorRightAligned(50, 0, last);  // ends 105, 155 + 5k
    layout.PrintField(fields, DetailField(row, 2));
    previous = current;
  }
}

}  // namespace
}  // namespace payg

void PrintPaygSummary(Layout& layout, const Fields& fields) {
  layout.ResetCursor();
  layout.MoveCursor(15, 272);
  layout.PrintFooter();
  layout.ResetCursor();
  layout.SetFont14Bold();
  layout.MoveCursor(37, 15);
  layout.Print("PAYG Payment Summary - Individual Non Business");
  PrintPaygForm(layout, fields);
  layout.surface().EndJob();
}

void PrintPaygForm(Layout& layout, const Fields& fields) {
  DrawSteps(layout, payg::kFormAboveTable, fields);
  payg::PrintDetailTable(layout, fields);
  DrawSteps(layout, payg::kFormBelowTable, fields);
}

}  // namespace quillmark
