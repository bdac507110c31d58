#include "pdf/win_ansi.h"

namespace quillmark {
namespace {

// Codes 0x80 to 0x9F: the characters Windows-1252 puts there (0 where it
// puts none).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::uint8_t WinAnsiCode(char32_t c) {
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD))
    return static_cast<std::uint8_t>(c);
  if (c < 0x152 || c > 0x2122) return 0;
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  return 0;
}

}  // namespace quillmark
