#include "pdf/win_ansi.h"

#include <iconv.h>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// The byte Windows-1252 gives c as iconv converts it, or -1 when it has
// none or needs more than one.
int Windows1252Byte(iconv_t cd, char32_t c) {
  char32_t in[1] = {c};
  char out[4];
  char* in_at = reinterpret_cast<char*>(in);
  char* out_at = out;
  std::size_t in_left = sizeof in, out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) return -1;
  return out_at - out == 1 ? static_cast<unsigned char>(out[0]) : -1;
}

// Every character the encoding has sits at its Windows-1252 byte; controls,
// the no-break space, the soft hyphen and everything else have no code.
TEST(WinAnsiTest, CodesAreWindows1252sPrintableBytes) {
  iconv_t cd = iconv_open("WINDOWS-1252", "UTF-32LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int coded = 0;
  for (char32_t c = 0; c < 0x3000; ++c) {
    const int b = Windows1252Byte(cd, c);
    const bool has_code =
        b >= 0x20 && b != 0x7F && !(b >= 0x80 && b < 0xA0 && c < 0x100) && c != 0xA0 && c != 0xAD;
    EXPECT_EQ(WinAnsiCode(c), has_code ? b : 0) << std::hex << "U+" << static_cast<unsigned>(c);
    coded += has_code;
  }
  iconv_close(cd);
  EXPECT_EQ(coded, 95 + 27 + 94) << "printable ASCII, the 27 of 0x80 to 0x9F, Latin-1's letters";
}

}  // namespace
}  // namespace quillmark
