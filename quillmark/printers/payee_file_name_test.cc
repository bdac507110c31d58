/*
 * Checks that payee parts keep the letters of several scripts, join other runs into one dash, stop
 * at forty characters, and are cut by bytes only between characters.
 */
#include "printers/payee_file_name.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(PayeeFileNameTest, KeepsLettersAndDigitsOfAnyScriptAndJoinsTheRestIntoOneDash) {
  struct Case {
    std::string name, part;
  };
  // clang-format off
  const Case cases[] = {
      {"NGUYEN Thanh",                 "NGUYEN-Thanh"},
      {"O'BRIEN  Mary-Jane",           "O-BRIEN-Mary-Jane"},
      {"../../etc/passwd x",           "etc-passwd-x"},
      {" Smith\t\x01 2nd ",            "Smith-2nd"},
      {"Nguyễn Thị",                   "Nguyễn-Thị"},
      {"Müller José",                  "Müller-José"},
      {"Иванов Пётр",                  "Иванов-Пётр"},
      {"山田 太郎",                     "山田-太郎"},
      {"देवनागरी नाम",                   "देवनागरी-नाम"},
      {"  ... ///",                    ""},
      {"",                             ""},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(PayeeFileNamePart(c.name), c.part) << c.name;
}

TEST(PayeeFileNameTest, IsCutAtFortyCharactersWithoutADashAtTheEnd) {
  // The 41st character is a B after a new dash, so the cut leaves the dash last and it is dropped.
  EXPECT_EQ(PayeeFileNamePart(std::string(39, 'A') + " " + std::string(10, 'B')),
            std::string(39, 'A'));
  // Thirty A, one dash and nine B make exactly forty characters.
  EXPECT_EQ(PayeeFileNamePart(std::string(30, 'A') + " " + std::string(30, 'B')),
            std::string(30, 'A') + "-" + std::string(9, 'B'));
  std::string cyrillic;
  for (int i = 0; i < 50; ++i) cyrillic += "Ж";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "Ж";
  // Each of these letters is two bytes in UTF-8, so a byte limit would keep only twenty.
  EXPECT_EQ(PayeeFileNamePart(cyrillic), forty) << "characters, not bytes";
}

// The file system's limit is in bytes: a long export name leaves the payee
// fewer of them, and half a character would make the name invalid UTF-8.
TEST(PayeeFileNameTest, IsCutToTheBytesLeftNeverInsideACharacter) {
  // For 5 bytes the cut byte continues the second ideograph, so the end backs to 3; for 7 it
  // begins a character, but the dash before it goes, leaving 6.
  struct Case {
    std::string part;
    std::size_t max_bytes;
    std::string cut;
  };
  // clang-format off
  const Case cases[] = {
      {"NGUYEN-Thanh",    12, "NGUYEN-Thanh"},
      {"NGUYEN-Thanh",    8,  "NGUYEN-T"},
      {"NGUYEN-Thanh",    7,  "NGUYEN"},
      {"Müller-José",     2,  "M"},
      {"Müller-José",     3,  "Mü"},
      {"山田-太郎",        5,  "山"},
      {"山田-太郎",        7,  "山田"},
      {"山田-太郎",        0,  ""},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(CutPayeeFileNamePart(c.part, c.max_bytes), c.cut) << c.part << " " << c.max_bytes;
}

}  // namespace
}  // namespace quillmark
