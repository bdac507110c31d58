#include "forms/employee_details.h"

#include <cstddef>
#include <string>

#include "forms/employee_details_fields.h"

namespace quillmark {
namespace employee_details {
namespace {

// The word that, where an item name is expected, opens a section.
constexpr const char* kDeductions = "Deductions";

// The lowest top an item row may have: a 10-point row there ends clear of
// the footer line at y = 211 and inside the frame.
constexpr float kLastRowTop = 204;

// The frame, the footer and everything above the section heading. The
// comment on each row is where the row lands on the page (for a drawing, its
// corners).
// clang-format off
constexpr Step kSheet[] = {
    ResetCursor(),                                             // 0, 0
    Rectangle(20, 15, 155, 200),                               // 20, 15 to 175, 215
    Footer(25, 211),                                           // 25, 211
    ResetCursor(),                                             // 0, 0
    Move(Font::k12Bold, 55, 20, Field(kTitle)),                // 55, 20
    Move(Font::k10, -30, 10, Label("Employer Name")),          // 25, 30
    Move(Font::k10, 120, 0, Label("Employer ABN")),            // 145, 30
    Move(Font::k10Bold, -120, 5, Field(kEmployerName)),        // 25, 35
    Move(Font::k10Bold, 120, 0, Field(kEmployerAbn)),          // 145, 35
    Move(Font::k10Bold, -120, 10, Label("Employee Details")),  // 25, 45
    Move(Font::k10, 0, 5, Label("Tax File Number")),           // 25, 50
    Move(Font::k10Bold, 0, 5, Field(kTaxFileNumber)),          // 25, 55
    Move(Font::k10, 0, 7, Label("Surname")),                   // 25, 62
    Move(Font::k10, 90, 0, Label("Given Names")),              // 115, 62
    Move(Font::k10Bold, -90, 5, Field(kSurname)),              // 25, 67
    Move(Font::k10Bold, 90, 0, Field(kFirstGivenName)),        // 115, 67
    Continue(Font::kKeep, Label(" ")),                         // after the text above
    Continue(Font::kKeep, Field(kOtherGivenNames)),            // after the text above
    Move(Font::k10, -90, 7, Label("Address")),                 // 25, 74
    Move(Font::k10Bold, 0, 5, Field(kAddressFirstPart)),       // 25, 79
    Continue(Font::kKeep, Label(", ")),                        // after the text above
    Continue(Font::kKeep, Field(kAddressSecondPart)),          // after the text above
    Continue(Font::kKeep, Label("  ")),                        // after the text above
    Continue(Font::kKeep, Field(kAddressThirdPart)),           // after the text above
};
// clang-format on

// One sheet: the fixed part, then the heading of the section the list on it
// begins in (the first section's on the first page), leaving the position at
// the first list row.
void PrintSheet(Layout& layout, const Fields& fields, Text heading) {
  DrawSteps(layout, kSheet, fields);
  DrawStep(layout, Move(Font::k12Bold, 60, 20, heading), fields);  // 85, 99
  DrawStep(layout, Move(Font::k10Bold, -25, 5, Text{}), fields);   // 60, 104
}

bool ItemRowFitsAt(float top) { return top <= kLastRowTop; }

// A heading in the column of the first section's heading, 5 mm under the
// row position, with the next row 5 mm under it.
void PrintSectionHeading(Layout& layout, const Fields& fields, std::size_t heading) {
  layout.SetFont12Bold();
  layout.MoveCursor(25, 5);  // 85, y + 5 from a row position of (60, y)
  layout.PrintField(fields, static_cast<int>(heading));
  layout.SetFont10Bold();
  layout.MoveCursor(-25, 5);  // 60, y + 10
}

// The name where the row begins, the amount ending 70 mm to its right. The
// amount is read after the name is printed, so a list that ends on a name
// stops with that name on the page.
void PrintItem(Layout& layout, const Fields& fields, std::size_t name_index) {
  layout.PrintField(fields, static_cast<int>(name_index));  // at the row position, (60, y)
  const std::string& amount = fields[name_index + 1];
  layout.MoveCursorRightAligned(70, 0, amount);  // ends 130, y
  layout.PrintField(fields, static_cast<int>(name_index + 1));
  layout.MoveCursor(-70, 5);  // 60, y + 5: the next row
}

// The list to the record's last field. Rows begin at (60, 104) on every
// sheet and lie 5 mm apart, 10 mm apart around a section heading, so where
// each stands depends on the list before it. A row that would sink below the
// last row top goes to a further sheet instead, and so does a section heading
// with no room for a row under it: that further sheet then shows the heading
// in the first section heading's place. This holds for a heading the list
// ends on as well, so no heading ever stands alone at the foot of a page.
void PrintList(Layout& layout, const Fields& fields) {
  Text section = Field(kFirstSectionHeading);
  const std::size_t last = fields.size() - 1;
  for (std::size_t i = kFirstListElement; i <= last; ++i) {
    if (fields[i] == kDeductions) {
      section = Label(kDeductions);
      if (ItemRowFitsAt(layout.CursorY + 10)) {
        PrintSectionHeading(layout, fields, i);
      } else {
        layout.surface().NewPage();
        PrintSheet(layout, fields, section);
      }
      continue;
    }
    if (!ItemRowFitsAt(layout.CursorY)) {
      layout.surface().NewPage();
      PrintSheet(layout, fields, section);
    }
    PrintItem(layout, fields, i);
    ++i;  // past the amount
  }
}

}  // namespace
}  // namespace employee_details

void PrintEmployeeDetails(Layout& layout, const Fields& fields) {
  employee_details::PrintSheet(layout, fields, Field(employee_details::kFirstSectionHeading));
  employee_details::PrintList(layout, fields);
  layout.surface().EndJob();
}

}  // namespace quillmark
