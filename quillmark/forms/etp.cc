#include "forms/etp.h"

#include <string>

namespace quillmark {
namespace {

constexpr const char* kHeading = "ETP Payment Summary    Payer to complete";

// clang-format off
constexpr Step kPersonalRecordCopyHeading[] = {
    ResetCursor(),
    Move(Font::k12Bold, 25, 0, Label(kHeading)),
    Move(Font::kKeep, 90, 0, Label("Payee's Personal Record Copy")),
};
// clang-format on

// clang-format off
constexpr Step kTaxReturnCopyHeading[] = {
    ResetCursor(),
    Move(Font::k12Bold, 25, 0, Label(kHeading)),
    Move(Font::kKeep, 90, 0, Label("Payee's Tax Return Copy")),
};
// clang-format on

// From the frame down to the payee's postcode, ending where the death-benefit
// marks begin. Moves start at the caption's position (115, 0); the frame is
// absolute and leaves the cursor alone.
// clang-format off
constexpr Step kFormAboveMarks[] = {
    Rectangle(16, 25, 160, 205),
    Line(97, 25, 0, 163),
    Line(16, 93, 81, 0),
    Line(16, 188, 160, 0),
    Line(16, 206, 160, 0),
    Move(Font::k8Bold, -95, 32, Label("Your Australian Business Number (ABN)")),
    Move(Font::k8Bold, 62, 0, Label("Branch")),
    Move(Font::k8Bold, -62, 3, Label("or Withholder Payer Number")),
    Move(Font::k8Bold, 62, 0, Label("Number")),
    Move(Font::k8Bold, 21, 1, Label("Date of payment")),
    Move(Font::k10Bold, 45, 0, Field(20)),
    Move(Font::k10Bold, -126, 3, Field(1)),
    Move(Font::k10Bold, 62, 0, Field(2)),
    Move(Font::k8Bold, 19, 3, Label("Eligible service period")),
    Move(Font::k8Bold, -83, 4, Label("Payer's name")),
    Move(Font::k6, 97, 0, Label("Date started")),
    Move(Font::k10Bold, 31, 0, Field(21)),
    Move(Font::k10Bold, -126, 4, Field(3)),
    Move(Font::k6, 96, 3, Label("Number of days before 1 July 1983")),
    RightAligned(Font::k10Bold, 55, 0, Field(22)),
    Move(Font::k10Bold, -151, 3, Field(4)),
    Move(Font::k6, 96, 4, Label("Number of days after 30 June 1983")),
    RightAligned(Font::k10Bold, 55, 0, Field(23)),
    Move(Font::k8Bold, -153, 3, Label("Business address")),
    Move(Font::k10Bold, 2, 4, Field(5)),
    Move(Font::k10Bold, 0, 6, Field(6)),
    Move(Font::k6, -2, 4, Label("Suburb/Town/Locality")),
    Move(Font::k10Bold, 2, 4, Field(7)),
    Move(Font::k6, -2, 4, Label("State")),
    Move(Font::k6, 25, 0, Label("Postcode")),
    Move(Font::k10Bold, -23, 3, Field(8)),
    Move(Font::k10Bold, 25, 0, Field(9)),
    Move(Font::k8Bold, 57, 5, Label("ETP components")),
    Move(Font::k6, 0, 6, Label("Pre July 1983 component")),
    RightAligned(Font::k10Bold, 63, 0, Field(24)),
    Move(Font::k8Bold, -147, 3, Label("Tax File Number")),
    Move(Font::k10Bold, 30, 0, Field(10)),
    Move(Font::k6, 54, 4, Label("Post June 1983 Untaxed element")),
    RightAligned(Font::k10Bold, 63, 0, Field(25)),
    Move(Font::k8Bold, -147, 7, Label("Payee's full name")),
    Move(Font::k6, 0, 3, Label("Surname or family name")),
    Move(Font::k10Bold, 2, 4, Field(11)),
    Move(Font::k6, 82, 0, Label("Post June 1994 invalidity component")),
    RightAligned(Font::k10Bold, 63, 0, Field(26)),
    Move(Font::k6, -63, 2, Label("(if paid see instructions)")),
    Move(Font::k6, -84, 1, Label("First given name")),
    Move(Font::k10Bold, 2, 4, Field(12)),
    Move(Font::k6, -2, 3, Label("Other given names")),
    Move(Font::k8Bold, 84, 0, Label("Gross amount of this cash payment")),
    RightAligned(Font::k10Bold, 63, 0, Field(27)),
    Move(Font::k10Bold, -145, 4, Field(13)),
    Move(Font::k8Bold, -2, 6, Label("Payee's address")),
    Move(Font::k8Bold, 85, 1, Label("Tax withheld")),
    RightAligned(Font::k10Bold, 62, 0, Field(28)),
    Move(Font::k10Bold, -145, 3, Field(14)),
    Move(Font::k10Bold, 0, 7, Field(15)),
    Move(Font::k8Bold, 83, 0, Label("Assessable amount")),
    RightAligned(Font::k10Bold, 62, 0, Field(29)),
    Move(Font::k6, -147, 4, Label("Suburb/Town/Locality")),
    Move(Font::k10Bold, 2, 3, Field(16)),
    Move(Font::k6, -2, 4, Label("State")),
    Move(Font::k6, 25, 0, Label("Postcode")),
    Move(Font::k10Bold, -23, 3, Field(17)),
    Move(Font::k10Bold, 25, 0, Field(18)),
    MoveOnly(0, 7),
};
// clang-format on

// Not a death benefit: the mark after "No". The recipient labels stand 1 mm
// further right than in the death-benefit layout, and so does everything
// placed after them.
// clang-format off
constexpr Step kNotDeathBenefitMarks[] = {
    Move(Font::k6, 62, 0, Label("No")),
    Move(Font::k8Bold, 5, 0, Label("X")),
    Move(Font::k6, 13, 0, Label("Yes")),
    Move(Font::k6, 19, -3, Label("Trustee of deceased estate")),
    Move(Font::k6, 0, 7, Label("Non dependant")),
};
// clang-format on

// A death benefit: the mark after "Yes", then the recipient labels, each
// with room for its own mark to the right of it.
// clang-format off
constexpr Step kDeathBenefitMarks[] = {
    Move(Font::k6, 62, 0, Label("No")),
    Move(Font::k6, 18, 0, Label("Yes")),
    Move(Font::k8Bold, 5, 0, Label("X")),
    Move(Font::k6, 13, -3, Label("Trustee of deceased estate")),
};
// clang-format on
// clang-format off
constexpr Step kRecipientMark[] = {
    Move(Font::k8Bold, 27, 0, Label("X")),
    MoveOnly(-27, 0),
};
// clang-format on
// clang-format off
constexpr Step kNonDependantLabel[] = {
    Move(Font::k6, 0, 7, Label("Non dependant")),
};
// clang-format on

// The notes, interleaved with the date of birth, and the contact band. The
// continued lines print straight after their first part, with no move.
// clang-format off
constexpr Step kFormBelowMarks[] = {
    Move(Font::k6Bold, -42, 4, Label("Note:")),
    Move(Font::k6, 7, 0,
         Label("An ETP payment summary is not required for a death benefit ETP paid")),
    Move(Font::k8Bold, -89, 2, Label("Date of birth")),
    Move(Font::k10Bold, 30, 0, Field(19)),
    Move(Font::k6, 59, 0, Label("to a dependant of the deceased")),
    Move(Font::k6Bold, -89, 10, Label("RBLs")),
    Move(Font::k6Bold, 12, 0,
         Label("- If the gross amount of this cash payment is more than $5000 employers must")),
    Continue(Font::kKeep, Label(" report the ETP to the ATO. Employers can get an Reasonable")),
    Move(Font::k6Bold, 0, 3,
         Label("  Benefits Limits (RBLs) form to report this payment from your local ATO or "
               "phone 13 28 64.")),
    Move(Font::k6Bold, -12, 3, Label("Surcharge")),
    Move(Font::k6Bold, 12, 0,
         Label("- Payees who are high income earners may receive a termination payments")),
    Continue(Font::kKeep, Label(" surcharge assessment from the ATO. Payees can phone")),
    Move(Font::k6Bold, 0, 3, Label("  1300 651 221 for more information.")),
    Move(Font::k6, -12, 10, Label("Printed name of contact person")),
    Move(Font::k10Bold, 2, 3, Field(31)),
    Move(Font::k6, -2, 7, Label("Your daytime telephone number:")),
    Move(Font::k10Bold, 30, 3, Field(32)),
    Move(Font::k6, 35, 0, Label("Date")),
    Move(Font::k10Bold, 15, 0, Field(33)),
};
// clang-format on

// Field 30 is compared as text, case-sensitively: one blank says "not a death
// benefit", "T" says "paid to the trustee", anything else (empty, two blanks,
// "t") says "paid to a non-dependant".
void DrawDeathBenefitMarks(Layout& layout, const Fields& fields) {
  const std::string& code = fields[30];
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

void PrintEtpSummary(Layout& layout, const Fields& fields) {
  DrawSteps(layout, kPersonalRecordCopyHeading, fields);
  PrintEtpForm(layout, fields);
  layout.surface().NewPage();
  DrawSteps(layout, kTaxReturnCopyHeading, fields);
  PrintEtpForm(layout, fields);
  layout.surface().EndJob();
}

void PrintEtpForm(Layout& layout, const Fields& fields) {
  DrawSteps(layout, kFormAboveMarks, fields);
  DrawDeathBenefitMarks(layout, fields);
  DrawSteps(layout, kFormBelowMarks, fields);
}

}  // namespace quillmark
