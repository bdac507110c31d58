#include "ui/shown_text.h"

#include <string>

#include <gtest/gtest.h>

namespace setup {
namespace {

// Names the service account can give files, as the terminal and the boxes
// must show them: nothing of them reaches the terminal as a control.
TEST(ShownTextTest, ControlsAndOverridesAreShownEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } kCases[] = {
      {"Rep.dll", "Rep.dll"},
      {"Grüße €.dll", "Grüße €.dll"},
      {"\x1b]0;owned\x07.dll", "\\e]0;owned\\x07.dll"},
      {"\x1b[2J", "\\e[2J"},
      {"a\tb\nc\rd", "a\\x09b\\x0Ac\\x0Dd"},
      {"del\x7f", "del\\x7F"},
      {"csi\xc2\x9b" "2J", "csi\\u009B2J"},           // C1 as UTF-8
      {"raw\x9b" "2J", "raw\\x9B2J"},                  // C1 as a lone byte
      {"exe.\xe2\x80\xaetxt", "exe.\\u202Etxt"},       // right-to-left override
      {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},  // isolates
      {"caf\xe9", "caf\\xE9"},                         // not UTF-8
      {"\xc0\x80", "\\xC0\\x80"},                      // overlong NUL
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ShownText(c.text), c.shown) << c.shown;
}

TEST(ShownTextTest, ABoxKeepsItsLineBreaksAndOnlyThose) {
  EXPECT_EQ(ShownText("one\r\ntwo\n\rthree\r", true), "one\r\ntwo\\x0A\\x0Dthree\\x0D");
  EXPECT_EQ(ShownText("one\r\ntwo", false), "one\\x0D\\x0Atwo");
}

}  // namespace
}  // namespace setup
