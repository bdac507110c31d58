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
  EXPECT_EQ(PayeeFileNamePart(std::string(39, 'A') + " " + std::string(10, 'B')),
            std::string(39, 'A'));
  EXPECT_EQ(PayeeFileNamePart(std::string(30, 'A') + " " + std::string(30, 'B')),
            std::string(30, 'A') + "-" + std::string(9, 'B'));
  std::string cyrillic;
  for (int i = 0; i < 50; ++i) cyrillic += "Ж";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "Ж";
  EXPECT_EQ(PayeeFileNamePart(cyrillic), forty) << "characters, not bytes";
}

}  // namespace
}  // namespace quillmark
