#include "forms/employee_details.h"

#include <cstddef>
#include <string>

namespace quillmark {
namespace {

// The word that, where an item name is expected, opens a section.
constexpr const char* kDeductions = "Deductions";

// The lowest top an item row may have: a 10-point row there ends clear of
// the footer line at y = 211 and inside the frame.
constexpr float kLastRowTop = 204;
// Rows lie on whole millimetres; a surface that snaps positions to its device
// grid may put them a hair off, which must not push a row onto another page.
constexpr float kGridSlack = 0.5f;

constexpr std::size_t kFirstListIndex = 12;

// The frame, the footer and everything above the section heading.
// clang-format off
constexpr Step kSheet[] = {
    ResetCursor(),
    Rectangle(20, 15, 155, 200),
    Footer(25, 211),
    ResetCursor(),
    Move(Font::k12Bold, 55, 20, Field(1)),
    Move(Font::k10, -30, 10, Label("Employer Name")),
    Move(Font::k10, 120, 0, Label("Employer ABN")),
    Move(Font::k10Bold, -120, 5, Field(2)),
    Move(Font::k10Bold, 120, 0, Field(3)),
    Move(Font::k10Bold, -120, 10, Label("Employee Details")),
    Move(Font::k10, 0, 5, Label("Tax File Number")),
    Move(Font::k10Bold, 0, 5, Field(4)),
    Move(Font::k10, 0, 7, Label("Surname")),
    Move(Font::k10, 90, 0, Label("Given Names")),
    Move(Font::k10Bold, -90, 5, Field(5)),
    Move(Font::k10Bold, 90, 0, Field(6)),
    Continue(Font::kKeep, Label(" ")),
    Continue(Font::kKeep, Field(7)),
    Move(Font::k10, -90, 7, Label("Address")),
    Move(Font::k10Bold, 0, 5, Field(8)),
    Continue(Font::kKeep, Label(", ")),
    Continue(Font::kKeep, Field(9)),
    Continue(Font::kKeep, Label("  ")),
    Continue(Font::kKeep, Field(10)),
};
// clang-format on

// One sheet: the fixed part, then the heading of the section the list on it
// begins in (field 11 on the first page), leaving the position at the first
// list row, (60, 104).
void PrintSheet(Layout& layout, const Fields& fields, Text heading) {
  DrawSteps(layout, kSheet, fields);
  DrawStep(layout, Move(Font::k12Bold, 60, 20, heading), fields);
  DrawStep(layout, Move(Font::k10Bold, -25, 5, Text{}), fields);
}

bool ItemRowFitsAt(float top) { return top <= kLastRowTop + kGridSlack; }

// A heading in the column of the field 11 heading, 5 mm under the row
// position, with the next row 5 mm under it.
void PrintSectionHeading(Layout& layout, const std::string& heading) {
  layout.SetFont12Bold();
  layout.MoveCursor(25, 5);
  layout.Print(heading);
  layout.SetFont10Bold();
  layout.MoveCursor(-25, 5);
}

// The name where the row begins, the amount ending 70 mm to its right. The
// amount is read after the name is printed, so a list that ends on a name
// stops with that name on the page.
void PrintItem(Layout& layout, const Fields& fields, std::size_t name_index) {
  layout.Print(fields[name_index]);
  const std::string& amount = fields[name_index + 1];
  layout.MoveCursorRightAligned(70, 0, amount);
  layout.Print(amount);
  layout.MoveCursor(-70, 5);
}

// The list from index 12 to the record's last field. A row that would sink
// below the last row top goes to a further sheet instead, and so does a
// section heading with no room for a row under it: that further sheet then
// shows the heading in field 11's place. This holds for a heading the list
// ends on as well, so no heading ever stands alone at the foot of a page.
void PrintList(Layout& layout, const Fields& fields) {
  Text section = Field(11);
  const std::size_t last = fields.size() - 1;
  for (std::size_t i = kFirstListIndex; i <= last; ++i) {
    if (fields[i] == kDeductions) {
      section = Label(kDeductions);
      if (ItemRowFitsAt(layout.CursorY + 10)) {
        PrintSectionHeading(layout, fields[i]);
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

void PrintEmployeeDetails(Layout& layout, const Fields& fields) {
  PrintSheet(layout, fields, Field(11));
  PrintList(layout, fields);
  layout.surface().EndJob();
}

}  // namespace quillmark
