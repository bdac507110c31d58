#include "job/printable_text.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

// A line composed of fields keeps track of each field through the removal
// of controls and the composition of accents, or a warning would name the
// wrong field or cut a character in two.
// A long field is composed in stretches; every letter must still meet the
// accent after it, wherever a stretch ends, and a long field must not take
// time with the square of its length (this one took a minute whole).
TEST(PrintableTextTest, ALongTextComposesAsItsPiecesDo) {
  const struct {
    const char* what;
    std::string piece, composed;
  } kCases[] = {
      {"Latin letter and acute", "e\u0301", "\u00e9"},
      {"Latin, capital and small", "E\u0301e\u0301", "\u00c9\u00e9"},
      {"Korean jamo", "\u1100\u1161", "\uac00"},
      {"Bengali vowel sign in two parts", "\u0995\u09c7\u09be", "\u0995\u09cb"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string text, expected;
    for (int i = 0; i < 100000; ++i) text += c.piece, expected += c.composed;
    EXPECT_EQ(PrintableText(text), expected);
  }
}

TEST(PrintableTextTest, FieldsKeepTheirOwnStretches) {
  struct Case {
    const char* what;
    std::string in;
    std::vector<FieldSpan> fields;
    std::string out;
    std::vector<std::pair<std::size_t, std::size_t>> out_spans;
  };
  // clang-format off
  const Case cases[] = {
    {"plain text stays",              "Jane Citizen",           {{9, 0, 4}, {8, 5, 12}},  "Jane Citizen",     {{0, 4}, {5, 12}}},
    {"a control goes, an accent composes",
                                      "A\x01" "B  Cafe\u0301",   {{12, 0, 3}, {13, 5, 11}}, "AB  Caf\u00E9",     {{0, 2}, {4, 9}}},
    {"a field's accent stays its own", "e\u0301",               {{9, 0, 1}, {8, 1, 3}},   "e\u0301",          {{0, 1}, {1, 3}}},
    {"an empty field",                "Jane  \x02",             {{10, 5, 5}, {8, 6, 7}},  "Jane  ",           {{5, 5}, {6, 6}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<FieldSpan> printable_fields;
    EXPECT_EQ(PrintableText(c.in, c.fields, printable_fields), c.out) << c.what;
    ASSERT_EQ(printable_fields.size(), c.fields.size()) << c.what;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(printable_fields[i].field, c.fields[i].field) << c.what;
      EXPECT_EQ(std::make_pair(printable_fields[i].begin, printable_fields[i].end), c.out_spans[i])
          << c.what << ", field " << c.fields[i].field;
    }
  }
}

}  // namespace
}  // namespace quillmark
