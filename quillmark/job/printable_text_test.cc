#include "job/printable_text.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(PrintableTextTest, ComposesAccentsAndDropsControlCharacters) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // clang-format off
  const Case cases[] = {
    {"plain text stays",               "O'Brien & Co (2008)", "O'Brien & Co (2008)"},
    {"a combining accent composes",    "Cafe\u0301",          "Caf\u00E9"},
    {"two accents compose in order",   "A\u030A",             "\u00C5"},
    {"no composed form: both stay",    "q\u0301",             "q\u0301"},
    {"Korean letters form a syllable", "\u1100\u1161",        "\uAC00"},
    {"C0, DEL and NUL go",             std::string("A\x01" "B\x7F" "C\x00" "D", 8), "ABCD"},
    {"C1 from Windows-1252 goes",      "x\u0081y\u008Dz\u009D", "xyz"},
    {"a control between letter and accent",
                                       "e\x1B\u0301",         "\u00E9"},
    {"format characters stay",         "a\u200Db\uFE0F",      "a\u200Db\uFE0F"},
    {"nothing left",                   "\x01\x02",            ""},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace quillmark
