/*
 * Builds the one-line warning texts: WhatIsWrong and PlainWhatIsWrong turn a JobWarning's kind
 * into words about a field number or a form place, and the public functions put the path and line,
 * or the payee and line, in front. Every finished text passes through EscapeControlCharacters
 * last, so control characters from the path, payee or other text cannot break the line.
 */
#include "warning_text.h"

#include <cstdio>

#include "message_text.h"

namespace quillmark {
namespace {

// " U+1F600 U+1F44D": at least four hexadecimal digits each.
std::string CodePointNames(const std::u32string& characters) {
  std::string names;
  for (char32_t c : characters) {
    char name[16];
    // %04X pads to four digits but allows more, giving U+0378 and U+1F600; 16 bytes hold " U+"
    // plus eight digits and the terminator.
    std::snprintf(name, sizeof name, " U+%04X", static_cast<unsigned>(c));
    names += name;
  }
  return names;
}

// What is wrong with the field, which `field` names.
std::string WhatIsWrong(const JobWarning& warning, const std::string& field) {
  switch (warning.kind) {
    case JobWarning::Kind::kUndrawable:
      return field +
             " has characters no installed font can draw:" + CodePointNames(warning.characters);
    case JobWarning::Kind::kPastEdge: return field + " runs past the edge of the page";
    case JobWarning::Kind::kCut:
      return field + " was cut: it holds more characters than one line can print";
    case JobWarning::Kind::kOverlap:
      return field + " overlaps \"" + QuoteFromFile(warning.other_text) + "\"";
  }
  // Reached only for a kind outside the switch; the text then names the field alone.
  return field;
}

std::string WhatIsWrong(const JobWarning& warning) {
  return WhatIsWrong(warning, "field " + std::to_string(warning.field));
}

// The same for an officer who reads the form, not the record.
std::string PlainWhatIsWrong(const JobWarning& warning, const std::string& place) {
  switch (warning.kind) {
    case JobWarning::Kind::kUndrawable:
      return place +
             " has characters no installed font can draw:" + CodePointNames(warning.characters);
    case JobWarning::Kind::kPastEdge: return place + " runs past the edge of the page";
    case JobWarning::Kind::kCut: return place + " was cut: it is longer than its line";
    case JobWarning::Kind::kOverlap:
      return place + " runs into \"" + QuoteFromFile(warning.other_text) + "\"";
  }
  return place;
}

}  // namespace

std::string WarningLine(const std::string& path, std::int64_t line, const JobWarning& warning) {
  return WarningLine(path, line, WhatIsWrong(warning));
}

std::string WarningLine(const std::string& path, std::int64_t line, const std::string& what) {
  // The line joins the path with ":", e.g. "payroll.txt:7", so record warnings share the file
  // warning's format.
  return FileWarningLine(path + ":" + std::to_string(line), what);
}

std::string PlainWarning(const std::string& payee, std::int64_t line, const std::string& place,
                         const JobWarning& warning) {
  return PlainWarning(payee, line, PlainWhatIsWrong(warning, place));
}

std::string PlainWarning(const std::string& payee, std::int64_t line, const std::string& what) {
  // Escapes the whole text, payee included, so an ESC in a name shows as \x1b.
  return EscapeControlCharacters(payee + " (line " + std::to_string(line) + "): " + what);
}

std::string FileWarningLine(const std::string& path, const std::string& what) {
  return EscapeControlCharacters("quillmark: " + path + ": warning: " + what);
}

}  // namespace quillmark
