/*
 * Checks the exact text of both warning forms: the stderr line from path, line and field number,
 * and the desktop line from payee, line and place on the form. The cases cover every warning kind,
 * quoting of another field's text and the escaping of control characters.
 */
#include "warning_text.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Kind = JobWarning::Kind;

TEST(WarningTextTest, EachWarningIsOneLineNamingTheFileTheLineAndTheField) {
  struct Case {
    const char* what;
    std::string path;
    // A 64-bit line number, so 4'000'000'000, past a 32-bit int, prints in full.
    std::int64_t line;
    JobWarning warning;
    std::string expected;
  };
  // 100 characters exceed the quote limit: the expected text keeps 80 and adds an ellipsis,
  // U+2026.
  const std::string long_label(100, 'N');
  // clang-format off
  const Case kCases[] = {
    {"characters no face draws", "payroll.txt", 7,
     {Kind::kUndrawable, 9, U"\U0001F600\U0001F44D\u0378", {}},
     "quillmark: payroll.txt:7: warning: field 9 has characters no installed font can draw: "
     "U+1F600 U+1F44D U+0378"},
    {"past the edge, on a line past 2^31", "payroll.txt", 4'000'000'000,
     {Kind::kPastEdge, 11, {}, {}},
     "quillmark: payroll.txt:4000000000: warning: field 11 runs past the edge of the page"},
    {"an overlap", "payroll.txt", 7,
     {Kind::kOverlap, 11, {}, "NOTICE TO PAYEE"},
     "quillmark: payroll.txt:7: warning: field 11 overlaps \"NOTICE TO PAYEE\""},
    {"another field's long text, quoted as the error line quotes", "payroll.txt", 2,
     {Kind::kOverlap, 31, {}, long_label},
     "quillmark: payroll.txt:2: warning: field 31 overlaps \"" + std::string(80, 'N') + "\u2026\""},
    {"a field cut for its length", "payroll.txt", 3,
     {Kind::kCut, 12, {}, {}},
     "quillmark: payroll.txt:3: warning: field 12 was cut: it holds more characters than one "
     "line can print"},
    {"a path with a line feed and an escape", "pay\nroll\x1b[2J.txt", 1,
     {Kind::kPastEdge, 5, {}, {}},
     "quillmark: pay\\nroll\\x1b[2J.txt:1: warning: field 5 runs past the edge of the page"},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(WarningLine(c.path, c.line, c.warning), c.expected) << c.what;
}

// Every case has field 11, yet the plain text shows only the place given, "the address", never the
// number.
TEST(WarningTextTest, OnTheDesktopEachWarningNamesThePayeeTheLineAndThePlaceOnTheForm) {
  struct Case {
    JobWarning warning;
    std::string expected;
  };
  // clang-format off
  const Case kCases[] = {
    {{Kind::kOverlap, 11, {}, "NOTICE TO PAYEE"},
     "NGUYEN Thanh (line 7): the address runs into \"NOTICE TO PAYEE\""},
    {{Kind::kPastEdge, 11, {}, {}},
     "NGUYEN Thanh (line 7): the address runs past the edge of the page"},
    {{Kind::kUndrawable, 11, U"\U0001F600", {}},
     "NGUYEN Thanh (line 7): the address has characters no installed font can draw: U+1F600"},
    {{Kind::kCut, 11, {}, {}}, "NGUYEN Thanh (line 7): the address was cut: it is longer than its line"},
    {{Kind::kOverlap, 11, {}, "two\nlines"},
     "NGUYEN Thanh (line 7): the address runs into \"two\\nlines\""},
  };
  // clang-format on
  for (const Case& c : kCases)
    EXPECT_EQ(PlainWarning("NGUYEN Thanh", 7, "the address", c.warning), c.expected);
  // The overload for a warning already in words still escapes the payee's ESC.
  EXPECT_EQ(PlainWarning("DE SILVA\x1b[2J", 4, "the tax file number fails its check"),
            "DE SILVA\\x1b[2J (line 4): the tax file number fails its check");
}

}  // namespace
}  // namespace quillmark
