#include "forms/etp.h"

#include <string>

#include "forms/etp_fields.h"

namespace quillmark {
namespace etp {
namespace {

constexpr const char* kHeading = "ETP Payment Summary    Payer to complete";

// Each copy starts a block of its own at the page's top left. The comment on
// each row of the tables here is where the row lands on the page (for
// right-aligned amounts, where the text ends; for a drawing, its corners).
// clang-format off
constexpr Step kPersonalRecordCopyHeading[] = {
    ResetCursor(),                                                    // 0, 0
    Move(Font::k12Bold, 25, 0, Label(kHeading)),                      // 25, 0
    Move(Font::kKeep, 90, 0, Label("Payee's Personal Record Copy")),  // 115, 0
};
// clang-format on

// clang-format off
constexpr Step kTaxReturnCopyHeading[] = {
    ResetCursor(),                                               // 0, 0
    Move(Font::k12Bold, 25, 0, Label(kHeading)),                 // 25, 0
    Move(Font::kKeep, 90, 0, Label("Payee's Tax Return Copy")),  // 115, 0
};
// clang-format on

// From the frame down to the payee's postcode, ending where the death-benefit
// marks begin. Moves start at the caption's position (115, 0); the frame is
// absolute and leaves the cursor alone.
// clang-format off
constexpr Step kFormAboveMarks[] = {
    Rectangle(16, 25, 160, 205),                                                    // 16, 25 to 176, 230
    Line(97, 25, 0, 163),                                                           // 97, 25 to 97, 188
    Line(16, 93, 81, 0),                                                            // 16, 93 to 97, 93
    Line(16, 188, 160, 0),                                                          // 16, 188 to 176, 188
    Line(16, 206, 160, 0),                                                          // 16, 206 to 176, 206
    Move(Font::k8Bold, -95, 32, Label("Your Australian Business Number (ABN)")),    // 20, 32
    Move(Font::k8Bold, 62, 0, Label("Branch")),                                     // 82, 32
    Move(Font::k8Bold, -62, 3, Label("or Withholder Payer Number")),                // 20, 35
    Move(Font::k8Bold, 62, 0, Label("Number")),                                     // 82, 35
    Move(Font::k8Bold, 21, 1, Label("Date of payment")),                            // 103, 36
    Move(Font::k10Bold, 45, 0, Field(kDateOfPayment)),                              // 148, 36
    Move(Font::k10Bold, -126, 3, Field(kPayerAbn)),                                 // 22, 39
    Move(Font::k10Bold, 62, 0, Field(kBranchNumber)),                               // 84, 39
    Move(Font::k8Bold, 19, 3, Label("Eligible service period")),                    // 103, 42
    Move(Font::k8Bold, -83, 4, Label("Payer's name")),                              // 20, 46
    Move(Font::k6, 97, 0, Label("Date started")),                                   // 117, 46
    Move(Font::k10Bold, 31, 0, Field(kDateStarted)),                                // 148, 46
    Move(Font::k10Bold, -126, 4, Field(kPayerName)),                                // 22, 50
    Move(Font::k6, 96, 3, Label("Number of days before 1 July 1983")),              // 118, 53
    RightAligned(Font::k10Bold, 55, 0, Field(kDaysBeforeJuly1983)),                 // ends 173, 53
    Move(Font::k10Bold, -151, 3, Field(kPayerNameSecondLine)),                      // 22, 56
    Move(Font::k6, 96, 4, Label("Number of days after 30 June 1983")),              // 118, 60
    RightAligned(Font::k10Bold, 55, 0, Field(kDaysAfterJune1983)),                  // ends 173, 60
    Move(Font::k8Bold, -153, 3, Label("Business address")),                         // 20, 63
    Move(Font::k10Bold, 2, 4, Field(kBusinessAddress)),                             // 22, 67
    Move(Font::k10Bold, 0, 6, Field(kBusinessAddressSecondLine)),                   // 22, 73
    Move(Font::k6, -2, 4, Label("Suburb/Town/Locality")),                           // 20, 77
    Move(Font::k10Bold, 2, 4, Field(kBusinessSuburb)),                              // 22, 81
    Move(Font::k6, -2, 4, Label("State")),                                          // 20, 85
    Move(Font::k6, 25, 0, Label("Postcode")),                                       // 45, 85
    Move(Font::k10Bold, -23, 3, Field(kBusinessState)),                             // 22, 88
    Move(Font::k10Bold, 25, 0, Field(kBusinessPostcode)),                           // 47, 88
    Move(Font::k8Bold, 57, 5, Label("ETP components")),                             // 104, 93
    Move(Font::k6, 0, 6, Label("Pre July 1983 component")),                         // 104, 99
    RightAligned(Font::k10Bold, 63, 0, Field(kPreJuly1983Component)),               // ends 167, 99
    Move(Font::k8Bold, -147, 3, Label("Tax File Number")),                          // 20, 102
    Move(Font::k10Bold, 30, 0, Field(kPayeeTaxFileNumber)),                         // 50, 102
    Move(Font::k6, 54, 4, Label("Post June 1983 Untaxed element")),                 // 104, 106
    RightAligned(Font::k10Bold, 63, 0, Field(kPostJune1983UntaxedElement)),         // ends 167, 106
    Move(Font::k8Bold, -147, 7, Label("Payee's full name")),                        // 20, 113
    Move(Font::k6, 0, 3, Label("Surname or family name")),                          // 20, 116
    Move(Font::k10Bold, 2, 4, Field(kPayeeSurname)),                                // 22, 120
    Move(Font::k6, 82, 0, Label("Post June 1994 invalidity component")),            // 104, 120
    RightAligned(Font::k10Bold, 63, 0, Field(kPostJune1994InvalidityComponent)),    // ends 167, 120
    Move(Font::k6, -63, 2, Label("(if paid see instructions)")),                    // 104, 122
    Move(Font::k6, -84, 1, Label("First given name")),                              // 20, 123
    Move(Font::k10Bold, 2, 4, Field(kPayeeFirstGivenName)),                         // 22, 127
    Move(Font::k6, -2, 3, Label("Other given names")),                              // 20, 130
    Move(Font::k8Bold, 84, 0, Label("Gross amount of this cash payment")),          // 104, 130
    RightAligned(Font::k10Bold, 63, 0, Field(kGrossAmount)),                        // ends 167, 130
    Move(Font::k10Bold, -145, 4, Field(kPayeeOtherGivenNames)),                     // 22, 134
    Move(Font::k8Bold, -2, 6, Label("Payee's address")),                            // 20, 140
    Move(Font::k8Bold, 85, 1, Label("Tax withheld")),                               // 105, 141
    RightAligned(Font::k10Bold, 62, 0, Field(kTaxWithheld)),                        // ends 167, 141
    Move(Font::k10Bold, -145, 3, Field(kPayeeAddress)),                             // 22, 144
    Move(Font::k10Bold, 0, 7, Field(kPayeeAddressSecondLine)),                      // 22, 151
    Move(Font::k8Bold, 83, 0, Label("Assessable amount")),                          // 105, 151
    RightAligned(Font::k10Bold, 62, 0, Field(kAssessableAmount)),                   // ends 167, 151
    Move(Font::k6, -147, 4, Label("Suburb/Town/Locality")),                         // 20, 155
    Move(Font::k10Bold, 2, 3, Field(kPayeeSuburb)),                                 // 22, 158
    Move(Font::k6, -2, 4, Label("State")),                                          // 20, 162
    Move(Font::k6, 25, 0, Label("Postcode")),                                       // 45, 162
    Move(Font::k10Bold, -23, 3, Field(kPayeeState)),                                // 22, 165
    Move(Font::k10Bold, 25, 0, Field(kPayeePostcode)),                              // 47, 165
    MoveOnly(0, 7),                                                                 // 47, 172: the marks
};
// clang-format on

// Not a death benefit: the mark after "No". The recipient labels stand 1 mm
// further right than in the death-benefit layout, and so does everything
// placed after them. Both sets of marks start where the form above leaves
// the position, (47, 172).
// clang-format off
constexpr Step kNotDeathBenefitMarks[] = {
    Move(Font::k6, 62, 0, Label("No")),                           // 109, 172
    Move(Font::k8Bold, 5, 0, Label("X")),                         // 114, 172
    Move(Font::k6, 13, 0, Label("Yes")),                          // 127, 172
    Move(Font::k6, 19, -3, Label("Trustee of deceased estate")),  // 146, 169
    Move(Font::k6, 0, 7, Label("Non dependant")),                 // 146, 176
};
// clang-format on

// A death benefit: the mark after "Yes", then the recipient labels, each
// with room for its own mark to the right of it.
// clang-format off
constexpr Step kDeathBenefitMarks[] = {
    Move(Font::k6, 62, 0, Label("No")),                           // 109, 172
    Move(Font::k6, 18, 0, Label("Yes")),                          // 127, 172
    Move(Font::k8Bold, 5, 0, Label("X")),                         // 132, 172
    Move(Font::k6, 13, -3, Label("Trustee of deceased estate")),  // 145, 169
};
// clang-format on

// The recipient's mark, right of its label; drawn from the trustee label or
// from the non-dependant label, and back there afterwards.
// clang-format off
constexpr Step kRecipientMark[] = {
    Move(Font::k8Bold, 27, 0, Label("X")),  // 172, 169 for the trustee, 172, 176 otherwise
    MoveOnly(-27, 0),                       // 145, 169 or 145, 176 again
};
// clang-format on

// clang-format off
constexpr Step kNonDependantLabel[] = {
    Move(Font::k6, 0, 7, Label("Non dependant")),  // 145, 176
};
// clang-format on

// The notes, interleaved with the date of birth, and the contact band. The
// continued lines print straight after their first part, with no move. The
// rows start where the marks left the position: (145, 176) after a death
// benefit's marks, (146, 176) otherwise, so each comment gives x for a death
// benefit first, then 1 mm further right for one that is not.
// clang-format off
constexpr Step kFormBelowMarks[] = {
    Move(Font::k6Bold, -42, 4, Label("Note:")),                                     // 103 or 104, 180
    Move(Font::k6, 7, 0,                                                            // 110 or 111, 180
         Label("An ETP payment summary is not required for a death benefit ETP paid")),
    Move(Font::k8Bold, -89, 2, Label("Date of birth")),                             // 21 or 22, 182
    Move(Font::k10Bold, 30, 0, Field(kDateOfBirth)),                                // 51 or 52, 182
    Move(Font::k6, 59, 0, Label("to a dependant of the deceased")),                 // 110 or 111, 182
    Move(Font::k6Bold, -89, 10, Label("RBLs")),                                     // 21 or 22, 192
    Move(Font::k6Bold, 12, 0,                                                       // 33 or 34, 192
         Label("- If the gross amount of this cash payment is more than $5000 employers must")),
    Continue(Font::kKeep,                                                           // after the text above
             Label(" report the ETP to the ATO. Employers can get an Reasonable")),
    Move(Font::k6Bold, 0, 3,                                                        // 33 or 34, 195
         Label("  Benefits Limits (RBLs) form to report this payment from your local ATO or "
               "phone 13 28 64.")),
    Move(Font::k6Bold, -12, 3, Label("Surcharge")),                                 // 21 or 22, 198
    Move(Font::k6Bold, 12, 0,                                                       // 33 or 34, 198
         Label("- Payees who are high income earners may receive a termination payments")),
    Continue(Font::kKeep,                                                           // after the text above
             Label(" surcharge assessment from the ATO. Payees can phone")),
    Move(Font::k6Bold, 0, 3, Label("  1300 651 221 for more information.")),        // 33 or 34, 201
    Move(Font::k6, -12, 10, Label("Printed name of contact person")),               // 21 or 22, 211
    Move(Font::k10Bold, 2, 3, Field(kContactPerson)),                               // 23 or 24, 214
    Move(Font::k6, -2, 7, Label("Your daytime telephone number:")),                 // 21 or 22, 221
    Move(Font::k10Bold, 30, 3, Field(kDaytimeTelephone)),                           // 51 or 52, 224
    Move(Font::k6, 35, 0, Label("Date")),                                           // 86 or 87, 224
    Move(Font::k10Bold, 15, 0, Field(kContactDate)),                                // 101 or 102, 224
};
// clang-format on

// The death-benefit code is compared as text, case-sensitively: one blank says "not a death
// benefit", "T" says "paid to the trustee", anything else (empty, two blanks,
// "t") says "paid to a non-dependant".
void DrawDeathBenefitMarks(Layout& layout, const Fields& fields) {
  const std::string& code = fields[kDeathBenefitCode];
  if (code == " ") {
    DrawSteps(layout, kNotDeathBenefitMarks, fields);
    return;
  }
  const bool to_trustee = code == "T";
  DrawSteps(layout, kDeathBenefitMarks, fields);
  if (to_trustee) DrawSteps(layout, kRecipientMark, fields);
  DrawSteps(layout, kNonDependantLabel, fields);
  if (!to_trustee) DrawSteps(layout, kRecipientMark, fields);
}

}  // namespace
}  // namespace etp

void PrintEtpSummary(Layout& layout, const Fields& fields) {
  DrawSteps(layout, etp::kPersonalRecordCopyHeading, fields);
  PrintEtpForm(layout, fields);
  layout.surface().NewPage();
  DrawSteps(layout, etp::kTaxReturnCopyHeading, fields);
  PrintEtpForm(layout, fields);
  layout.surface().EndJob();
}

void PrintEtpForm(Layout& layout, const Fields& fields) {
  DrawSteps(layout, etp::kFormAboveMarks, fields);
  etp::DrawDeathBenefitMarks(layout, fields);
  DrawSteps(layout, etp::kFormBelowMarks, fields);
}

}  // namespace quillmark
