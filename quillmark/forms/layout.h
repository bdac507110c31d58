// The drawing vocabulary every document is written in: a stored position
// moved by relative steps (CursorX, CursorY), its right-aligned variant, the
// eight Times New Roman presets, the footer line, and the layout table that
// strings them together one row per printed item.
#ifndef QUILLMARK_FORMS_LAYOUT_H_
#define QUILLMARK_FORMS_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "job/field_span.h"
#include "job/printer_surface.h"
#include "reader/fields.h"

namespace quillmark {

// Text with the stretches of it that came from the record's fields.
struct SourcedText {
  std::string text;
  std::vector<FieldSpan> fields;
};

enum class Font : std::uint8_t {
  kKeep,  // no preset: the font in force stays
  k14Bold,
  k12Bold,
  k10Bold,
  k10,
  k8Bold,
  k8,
  k6Bold,
  k6,
};

// The stored position and the primitives, on one surface. CursorX and
// CursorY are the target of the last move; printing never changes them.
class Layout {
 public:
  explicit Layout(PrinterSurface& surface) : surface_(surface) {}

  PrinterSurface& surface() { return surface_; }

  float CursorX = 0;
  float CursorY = 0;

  void ResetCursor() { CursorX = 0, CursorY = 0; }

  void SetFont14Bold();
  void SetFont12Bold();
  void SetFont10Bold();
  void SetFont10();
  void SetFont8Bold();
  void SetFont8();
  void SetFont6Bold();
  void SetFont6();
  void SetFont(Font preset);

  void MoveCursor(float dx, float dy);
  // Moves like MoveCursor, then pulls the surface's x left by the width of
  // text in the current font, so that printing text next ends at the target.
  void MoveCursorRightAligned(float dx, float dy, const std::string& text);
  void PrintFooter();
  void Print(const std::string& text) { surface_.Print(text); }
  void Print(const SourcedText& text) { surface_.Print(text.text, text.fields); }
  // Prints field `index` of fields, as coming from that field.
  void PrintField(const Fields& fields, int index);

 private:
  PrinterSurface& surface_;
};

// Where a row's text comes from.
struct Text {
  enum class Kind : std::uint8_t { kNone, kLabel, kField, kComposed };
  Kind kind = Kind::kNone;
  const char* label = nullptr;
  int field = -1;
  SourcedText (*compose)(const Fields&) = nullptr;

  SourcedText Resolve(const Fields& fields) const;
};

constexpr Text Label(const char* text) { return {Text::Kind::kLabel, text, -1, nullptr}; }
constexpr Text Field(int index) { return {Text::Kind::kField, nullptr, index, nullptr}; }
// A line made of several fields; it says which stretch came from which.
constexpr Text Composed(SourcedText (*compose)(const Fields&)) {
  return {Text::Kind::kComposed, nullptr, -1, compose};
}

// What a row does before it prints (or instead of printing).
enum class Op : std::uint8_t {
  kMove,              // MoveCursor(a, b), then print the text
  kMoveRightAligned,  // MoveCursorRightAligned(a, b, text), then print it
  kContinue,          // print the text where the last one ended, no move
  kRectangle,         // outline at (a, b), a width of c, a height of d
  kLine,              // from (a, b) by (c, d)
  kResetCursor,       // CursorX = 0, CursorY = 0
  kFooter,            // MoveCursor(a, b), then PrintFooter
};

// One row of a fixed layout, read side by side with the form: the preset,
// the move or drawing, and the text printed after the move.
struct Step {
  Font font = Font::kKeep;
  Op op = Op::kMove;
  float a = 0, b = 0, c = 0, d = 0;
  Text text = {};
};

constexpr Step Move(Font font, float dx, float dy, Text text) {
  return {font, Op::kMove, dx, dy, 0, 0, text};
}
constexpr Step MoveOnly(float dx, float dy) { return {Font::kKeep, Op::kMove, dx, dy, 0, 0, {}}; }
constexpr Step RightAligned(Font font, float dx, float dy, Text text) {
  return {font, Op::kMoveRightAligned, dx, dy, 0, 0, text};
}
constexpr Step Continue(Font font, Text text) { return {font, Op::kContinue, 0, 0, 0, 0, text}; }
constexpr Step Rectangle(float x, float y, float width, float height) {
  return {Font::kKeep, Op::kRectangle, x, y, width, height, {}};
}
constexpr Step Line(float x, float y, float dx, float dy) {
  return {Font::kKeep, Op::kLine, x, y, dx, dy, {}};
}
constexpr Step ResetCursor() { return {Font::kKeep, Op::kResetCursor, 0, 0, 0, 0, {}}; }
constexpr Step Footer(float dx, float dy) { return {Font::kKeep, Op::kFooter, dx, dy, 0, 0, {}}; }

// Draws the rows in order. A row reads its field after its preset (and,
// unless right-aligned, after its move), so a record too short for the form stops at the first row
// that needs a missing field (RunError), with every earlier row drawn.
void DrawSteps(Layout& layout, std::span<const Step> steps, const Fields& fields);
void DrawStep(Layout& layout, const Step& step, const Fields& fields);

// Text with its trailing U+0020 blanks removed (leading blanks stay).
std::string TrimTrailingBlanks(const std::string& text);

}  // namespace quillmark

#endif  // QUILLMARK_FORMS_LAYOUT_H_
