/*
 * Tests how IniFile and ReadIniString read an INI file: names matched without regard to case,
 * blanks and matching quotes dropped, whole-line comments, the first occurrence winning, empty
 * values read as missing, limits on value length and on the section list, line endings, a byte
 * order mark, and lines that are not UTF-8. Where the reader finds nothing the tests expect
 * std::nullopt or an empty list, and past a limit they expect ConfigurationError.
 */
#include "config/ini_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "config/configuration.h"

namespace setup {
namespace {

using common::test::TempDir;
using common::test::WriteFile;

// The section names of file as the update list's reader sees them; none
// for a file that cannot be read.
std::vector<std::string> ReadIniSections(const std::string& file) {
  std::optional<IniFile> ini = IniFile::Read(file, SIZE_MAX);
  // A file that cannot be read gives an empty list, the same as a file with no sections.
  return ini ? ini->Sections() : std::vector<std::string>{};
}

class IniFileTest : public testing::Test {
 protected:
  // Each call writes over the same test.ini, so a path kept from an earlier call reads the latest
  // bytes.
  std::string Write(const std::string& bytes) {
    WriteFile(dir_ / "test.ini", bytes);
    return dir_ / "test.ini";
  }
  TempDir dir_;
};

TEST_F(IniFileTest, NamesMatchWithoutRegardToCaseValuesKeepTheirCase) {
  std::string file = Write("[Reports]\nFolder=Reports\\Monthly\n");
  EXPECT_EQ(ReadIniString("REPORTS", "FOLDER", file), "Reports\\Monthly");
  EXPECT_EQ(ReadIniString("reports", "folder", file), "Reports\\Monthly");
  // A section name must match whole: "Report" finds nothing, just as "FOLDERS" finds nothing for
  // the key.
  EXPECT_EQ(ReadIniString("Report", "FOLDER", file), std::nullopt);
  EXPECT_EQ(ReadIniString("Reports", "FOLDERS", file), std::nullopt);
}

TEST_F(IniFileTest, BlanksAroundNamesAndValuesAreDroppedAndMatchingQuotes) {
  std::string file = Write(
      "  [ Reports ]  \n"
      " \tFILE01 \t=  Rep.dll  \n"
      "FILE02=\" Rep.hlp \"\n"
      "FILE03='It''s'\n"
      "FILE04=\"Rep.cnt'\n"
      "FILE05=\"\n"
      "FILE06=Rep \"x\" .dat\n");
  // Only a matching pair of quotes around the whole value is taken off, keeping the blanks and
  // doubled quotes inside (FILE02, FILE03); unmatched quotes (FILE04), a lone quote (FILE05) and
  // quotes inside the value (FILE06) stay as written.
  EXPECT_EQ(ReadIniString("Reports", "FILE01", file), "Rep.dll");
  EXPECT_EQ(ReadIniString("Reports", "FILE02", file), " Rep.hlp ");
  EXPECT_EQ(ReadIniString("Reports", "FILE03", file), "It''s");
  EXPECT_EQ(ReadIniString("Reports", "FILE04", file), "\"Rep.cnt'");
  EXPECT_EQ(ReadIniString("Reports", "FILE05", file), "\"");
  EXPECT_EQ(ReadIniString("Reports", "FILE06", file), "Rep \"x\" .dat");
  EXPECT_EQ(ReadIniSections(file), std::vector<std::string>{"Reports"});
}

TEST_F(IniFileTest, CommentsOnlyAsWholeLinesAndLinesWithoutEqualsIgnored) {
  std::string file = Write(
      "; a comment\n"
      "KEY=before any section\n"
      "[S]\n"
      "  ;FILE01=Commented.dll\n"
      "FILE02=Rep.dll ; not a comment\n"
      "#FILE03=Hash.dll\n"
      "FILE04 Rep.dll\n"
      "FILE05==x=y\n");
  // Only ";" after leading blanks makes a comment: a later ";" belongs to the value and "#"
  // belongs to the key. A line without "=" sets nothing, the first "=" splits a line, and a key
  // before any section is never found.
  EXPECT_EQ(ReadIniString("S", "FILE01", file), std::nullopt);
  EXPECT_EQ(ReadIniString("S", ";FILE01", file), std::nullopt);
  EXPECT_EQ(ReadIniString("S", "FILE02", file), "Rep.dll ; not a comment");
  EXPECT_EQ(ReadIniString("S", "#FILE03", file), "Hash.dll");
  EXPECT_EQ(ReadIniString("S", "FILE04", file), std::nullopt);
  EXPECT_EQ(ReadIniString("S", "FILE04 Rep.dll", file), std::nullopt);
  EXPECT_EQ(ReadIniString("S", "FILE05", file), "=x=y");
  EXPECT_EQ(ReadIniString("S", "KEY", file), std::nullopt);
}

TEST_F(IniFileTest, FirstOccurrenceWinsAndARepeatedSectionIsListedOnce) {
  std::string file = Write(
      "[Reports]\nFILE01=First.dll\nfile01=Second.dll\n"
      "[Controls]\nFOLDER=A\n"
      "[REPORTS]\nFILE01=Third.dll\nFILE02=Hidden.dll\n"
      "[controls]\nFOLDER=B\n");
  // The repeated [REPORTS] adds nothing, not even FILE02, and the list names each section once, in
  // its first spelling.
  EXPECT_EQ(ReadIniString("Reports", "FILE01", file), "First.dll");
  EXPECT_EQ(ReadIniString("Reports", "FILE02", file), std::nullopt);
  EXPECT_EQ(ReadIniString("Controls", "FOLDER", file), "A");
  EXPECT_EQ(ReadIniSections(file), (std::vector<std::string>{"Reports", "Controls"}));
}

TEST_F(IniFileTest, MissingAndEmptyAreAlikeButOneCharacterIsAValue) {
  std::string file = Write("[S]\nEMPTY=\nBLANK=   \nQUOTED=\"\"\nONE=x\n");
  EXPECT_EQ(ReadIniString("S", "EMPTY", file), std::nullopt);
  EXPECT_EQ(ReadIniString("S", "BLANK", file), std::nullopt);
  EXPECT_EQ(ReadIniString("S", "QUOTED", file), std::nullopt);
  EXPECT_EQ(ReadIniString("S", "ONE", file), "x");
  EXPECT_EQ(ReadIniString("T", "ONE", file), std::nullopt);
  // A missing file, a folder, an empty file and a file whose only [S] is in a comment all give
  // nothing.
  EXPECT_EQ(ReadIniString("S", "ONE", dir_ / "missing.ini"), std::nullopt);
  EXPECT_TRUE(ReadIniSections(dir_ / "missing.ini").empty());
  EXPECT_TRUE(ReadIniSections(dir_.path().string()).empty());
  EXPECT_TRUE(ReadIniSections(Write("")).empty());
  EXPECT_TRUE(ReadIniSections(Write("KEY=1\n; [S]\n")).empty());
}

TEST_F(IniFileTest, ValuesOfUpTo126CharactersArriveWholeLongerOnesAreRefused) {
  std::string v126(126, 'a'), v127(127, 'b');
  // 126 characters of two bytes each: the limit counts characters.
  std::string wide;
  for (int i = 0; i < 126; ++i) wide += "\xC3\xA9";
  // The limit counts characters, not bytes: FILE02's quotes fall outside it, and WIDE is 252
  // bytes.
  std::string file = Write("[S]\nFOLDER=" + v126 + "\nFILE01=" + v127 + "\nFILE02=\"" + v126 +
                           "\"\nWIDE=" + wide + "\n");
  EXPECT_EQ(ReadIniString("S", "FOLDER", file), v126);
  EXPECT_EQ(ReadIniString("S", "FILE02", file), v126);
  EXPECT_EQ(ReadIniString("S", "WIDE", file), wide);
  try {
    ReadIniString("S", "FILE01", file);
    FAIL() << "a 127-character value was read";
  } catch (const ConfigurationError& error) {
    EXPECT_EQ(std::string(error.what()), "Key value FILE01 in section S is too long in " + file);
  }
}

TEST_F(IniFileTest, LinesEndInCrLfOrLfAndAByteOrderMarkIsDropped) {
  // CRLF and LF are mixed, the last line has no ending, and the byte order mark is not part of the
  // first section name.
  std::string file = Write("\xEF\xBB\xBF[First]\r\nA=1\r\n[Second]\nB=2\r\nC=3\n[Third]\r\nD=4");
  EXPECT_EQ(ReadIniSections(file), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(ReadIniString("First", "A", file), "1");
  EXPECT_EQ(ReadIniString("Second", "B", file), "2");
  EXPECT_EQ(ReadIniString("Second", "C", file), "3");
  EXPECT_EQ(ReadIniString("Third", "D", file), "4");
}

TEST_F(IniFileTest, LinesThatAreNotUtf8AreWindows1252) {
  std::string file = Write(
      "[R\xE9sum\xE9]\n"            // Windows-1252
      "FILE01=Caf\xC3\xA9.dll\n"    // UTF-8
      "FILE02=\x80uro\x81.dat\n");  // Euro sign, an undefined byte
  // Each line is judged on its own: the section line is not UTF-8 and is read as Windows-1252,
  // while the FILE01 line is kept as it is.
  EXPECT_EQ(ReadIniSections(file), std::vector<std::string>{"R\xC3\xA9sum\xC3\xA9"});
  EXPECT_EQ(ReadIniString("R\xC3\xA9sum\xC3\xA9", "FILE01", file), "Caf\xC3\xA9.dll");
  EXPECT_EQ(ReadIniString("R\xC3\xA9sum\xC3\xA9", "FILE02", file), "\xE2\x82\xACuro\xC2\x81.dat");
}

// Section names that give a list of exactly `characters` characters as the
// profile reader counts it (each name and its terminator, plus one).
std::string SectionsOfListLength(int characters, int sections) {
  // `left` starts one short of `characters` to allow for the final terminator, and each section
  // takes an even share of what is left, less its own terminator. For 2047 and 20: 2046/20 - 1 =
  // 101 characters, leaving 1944; then 1944/19 - 1 = 101, and so on, until the last name uses up
  // exactly what is left.
  std::string text;
  int left = characters - 1;
  for (int i = 0; i < sections; ++i) {
    int length = left / (sections - i) - 1;
    std::string name = "S" + std::to_string(i);
    name.resize(length, 'x');
    text += "[" + name + "]\nFOLDER=A\n";
    left -= length + 1;
  }
  return text;
}

TEST_F(IniFileTest, SectionListOfUpTo2047CharactersAndUpTo101Sections) {
  // One character past 2047 is refused with "Too many sections", and so are 102 sections in a list
  // of only 1000 characters.
  EXPECT_EQ(ReadIniSections(Write(SectionsOfListLength(2047, 20))).size(), 20u);
  std::string too_long = Write(SectionsOfListLength(2048, 20));
  try {
    ReadIniSections(too_long);
    FAIL() << "a 2048-character section list was read";
  } catch (const ConfigurationError& error) {
    EXPECT_EQ(std::string(error.what()), "Too many sections in " + too_long);
  }
  EXPECT_EQ(ReadIniSections(Write(SectionsOfListLength(1000, 101))).size(), 101u);
  EXPECT_THROW(ReadIniSections(Write(SectionsOfListLength(1000, 102))), ConfigurationError);
}

TEST_F(IniFileTest, SectionsKeepFileOrderAndAnEmptyNameEndsNothing) {
  // File order is kept rather than sorted; "[]" adds no name, and "[ Alpha ]" trims to a name that
  // is already listed.
  std::string file = Write("[Zeta]\n[Alpha]\n[]\nK=v\n[Mid]\n[ Alpha ]\n");
  EXPECT_EQ(ReadIniSections(file), (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
}

}  // namespace
}  // namespace setup
