/*
 * Tests how LineList parses and answers Contains, and what ParseOptions does: where the path
 * starts, which argument lists it refuses, and the "--name=value" form. Each table case gives its
 * first argument or its text as the failure message.
 */
#include "options.h"

#include <gtest/gtest.h>

#include "run_error.h"

namespace quillmark {
namespace {

TEST(LineListTest, NamesSingleLinesRangesAndOpenRanges) {
  LineList list = LineList::Parse("3,7-9,12-");
  std::vector<std::int64_t> in;
  for (std::int64_t line = 1; line <= 14; ++line)
    if (list.Contains(line)) in.push_back(line);
  EXPECT_EQ(in, (std::vector<std::int64_t>{3, 7, 8, 9, 12, 13, 14}));
  // An open range reaches the largest line number, so even INT64_MAX is in "12-".
  EXPECT_TRUE(list.Contains(INT64_MAX));
  EXPECT_TRUE(LineList::Parse("5-5").Contains(5));
}

TEST(LineListTest, RefusesWhatIsNoLineOrRange) {
  // The last text has 22 digits, past the 18 that LineNumber reads; " 3" and "+3" fail because
  // only digits count.
  for (const char* text : {"", "0", "-3", "3-2", "a", "3,", ",3", "3--5", "1-2-3", "+3", " 3", "3 ",
                           "1.5", "9999999999999999999999"})
    EXPECT_THROW(LineList::Parse(text), RunError) << '"' << text << '"';
}

TEST(OptionsTest, ThePathIsTheRestOfTheLineAfterTheOptionsOrAfterTwoDashes) {
  struct Case {
    std::vector<std::string> args;
    std::string path;
  };
  // Options end at the first argument that is not one, so "--pdf" after the path becomes part of
  // it; a lone "-" is a path, and no path leaves it empty.
  const Case cases[] = {
      {{"--pdf", "my", "payroll.txt"}, "my payroll.txt"},
      {{"--pdf", "--", "--check", "x"}, "--check x"},
      {{"payroll.txt", "--pdf"}, "payroll.txt --pdf"},
      {{"-"}, "-"},
      {{"--pdf"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseOptions(c.args).path, c.path) << c.args[0];
}

TEST(OptionsTest, RefusesUnknownOptionsMissingValuesAndOptionsThatExcludeEachOther) {
  // "--output=" gives an empty value and fails just as an empty folder does; "-p" fails because no
  // single-dash option is known.
  const std::vector<std::vector<std::string>> refused = {
      {"--colour", "p.txt"},
      {"-p", "p.txt"},
      {"--output"},
      {"--output", "", "p.txt"},
      {"--names", "number", "p.txt"},
      {"--pdf", "--printer", "office-laser", "p.txt"},
      {"--printer", "office-laser", "--output", "out", "p.txt"},
      {"--printer", "office-laser", "--single-file", "p.txt"},
      {"--names", "payee", "--single-file", "p.txt"},
      {"--check", "--pdf", "p.txt"},
      {"--output=", "p.txt"},
      {"--pdf=yes", "p.txt"},
      {"--names=number", "p.txt"},
  };
  for (const auto& args : refused) EXPECT_THROW(ParseOptions(args), RunError) << args[0];
}

// "--output=DIR" is the form most programs take; each value is taken
// whole, an equals sign in it included.
TEST(OptionsTest, AValueMayFollowItsOptionAfterAnEqualsSign) {
  // The value starts after the first equals sign, so the second one in "out/a=b" stays in it.
  Options options =
      ParseOptions({"--output=out/a=b", "--lines=3,7-", "--names=payee", "--pdf", "p.txt"});
  EXPECT_EQ(options.output, "out/a=b");
  EXPECT_TRUE(options.lines && options.lines->Contains(7) && !options.lines->Contains(4));
  EXPECT_TRUE(options.payee_names);
  EXPECT_EQ(options.path, "p.txt");
  EXPECT_EQ(ParseOptions({"--printer=office-laser", "p.txt"}).printer, "office-laser");
}

}  // namespace
}  // namespace quillmark
