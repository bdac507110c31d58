/*
 * Implements the drawing primitives on a PrinterSurface and the interpreter that runs constant
 * Step tables. Layout keeps its own cursor, the target of the last relative move, apart from the
 * surface's position, which printing advances. Fonts are eight Times New Roman presets, each
 * applied as name, size, then bold. DrawStep applies a row's preset, then its move or drawing,
 * then resolves and prints its text together with the spans that came from record fields.
 */
#include "forms/layout.h"

namespace quillmark {
namespace {

constexpr const char* kTypeface = "Times New Roman";

struct Preset {
  float points;
  bool bold;
};

Preset PresetOf(Font font) {
  switch (font) {
    case Font::k14Bold: return {14, true};
    case Font::k12Bold: return {12, true};
    case Font::k10Bold: return {10, true};
    case Font::k10: return {10, false};
    case Font::k8Bold: return {8, true};
    case Font::k8: return {8, false};
    case Font::k6Bold: return {6, true};
    case Font::k6: return {6, false};
    case Font::kKeep: break;
  }
  // Reached only for kKeep, which SetFont filters out before it calls here.
  return {0, false};
}

}  // namespace

void Layout::SetFont(Font preset) {
  if (preset == Font::kKeep) return;
  Preset p = PresetOf(preset);
  // Name, size, bold: in this order, as every preset sets them.
  surface_.SetFontName(kTypeface);
  surface_.SetFontSize(p.points);
  surface_.SetFontBold(p.bold);
}

void Layout::SetFont14Bold() { SetFont(Font::k14Bold); }
void Layout::SetFont12Bold() { SetFont(Font::k12Bold); }
void Layout::SetFont10Bold() { SetFont(Font::k10Bold); }
void Layout::SetFont10() { SetFont(Font::k10); }
void Layout::SetFont8Bold() { SetFont(Font::k8Bold); }
void Layout::SetFont8() { SetFont(Font::k8); }
void Layout::SetFont6Bold() { SetFont(Font::k6Bold); }
void Layout::SetFont6() { SetFont(Font::k6); }

void Layout::MoveCursor(float dx, float dy) {
  // The target is relative to the stored cursor, not to where the last print left the surface.
  // Lines in a column therefore stay aligned whatever the width of their text.
  surface_.SetCurrentX(static_cast<float>(dx + CursorX));
  surface_.SetCurrentY(static_cast<float>(dy + CursorY));
  // Whatever the surface made of the position is the base of the next move.
  CursorX = surface_.CurrentX();
  CursorY = surface_.CurrentY();
}

void Layout::MoveCursorRightAligned(float dx, float dy, const std::string& text) {
  MoveCursor(dx, dy);
  float width = surface_.TextWidth(text);
  // Only the surface's x moves, while CursorX stays at the target. The next relative move
  // therefore starts where the text ends, and empty text leaves x at the target.
  surface_.SetCurrentX(surface_.CurrentX() - width);
}

void Layout::PrintFooter() {
  SetFont8Bold();
  surface_.Print("Printed by Tarnwick Computers Pty. Ltd. - ");
  surface_.Print("Employee Management System Version 3.0");
}

void Layout::PrintField(const Fields& fields, int index) {
  const std::string& text = fields[static_cast<std::size_t>(index)];
  // One span covering the whole text marks all of it as coming from field index.
  const FieldSpan all[] = {{index, 0, text.size()}};
  surface_.Print(text, all);
}

SourcedText Text::Resolve(const Fields& fields) const {
  switch (kind) {
    case Kind::kLabel: return {label, {}};
    case Kind::kField: {
      const std::string& text = fields[static_cast<std::size_t>(field)];
      return {text, {{field, 0, text.size()}}};
    }
    case Kind::kComposed: return compose(fields);
    case Kind::kNone: break;
  }
  return {};
}

void DrawStep(Layout& layout, const Step& step, const Fields& fields) {
  // The preset comes first, so a step whose field is missing has already changed the font when the
  // read throws.
  layout.SetFont(step.font);
  PrinterSurface& surface = layout.surface();
  switch (step.op) {
    case Op::kMove:
      layout.MoveCursor(step.a, step.b);
      // MoveOnly rows carry kNone text, so they move without printing.
      if (step.text.kind != Text::Kind::kNone) layout.Print(step.text.Resolve(fields));
      break;
    case Op::kMoveRightAligned: {
      // The text is read before the move, as the call takes it.
      SourcedText text = step.text.Resolve(fields);
      layout.MoveCursorRightAligned(step.a, step.b, text.text);
      layout.Print(text);
      break;
    }
    case Op::kContinue: layout.Print(step.text.Resolve(fields)); break;
    case Op::kRectangle: surface.DrawRectangle(step.a, step.b, step.c, step.d); break;
    case Op::kLine: surface.DrawLine(step.a, step.b, step.c, step.d); break;
    case Op::kResetCursor: layout.ResetCursor(); break;
    case Op::kFooter:
      layout.MoveCursor(step.a, step.b);
      layout.PrintFooter();
      break;
  }
}

void DrawSteps(Layout& layout, std::span<const Step> steps, const Fields& fields) {
  for (const Step& step : steps) DrawStep(layout, step, fields);
}

std::string TrimTrailingBlanks(const std::string& text) {
  std::size_t end = text.find_last_not_of(' ');
  // npos means the text is empty or all spaces. end + 1 keeps the last non-space character.
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace quillmark
