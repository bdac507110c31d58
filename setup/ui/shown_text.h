// Text as the front ends show it. File names come from a tree other accounts
// may write: a name holding terminal control sequences would set the
// terminal's title, clear the screen or forge text around a box, and a
// bidirectional override would show a box's words in another order. So every
// control character (C0, DEL, C1), every bidirectional override or isolate,
// and every byte that is not part of valid UTF-8 is shown escaped: "\e" for
// ESC, "\xNN" for another byte, "\u202E" for a character.
#ifndef SETUP_UI_SHOWN_TEXT_H_
#define SETUP_UI_SHOWN_TEXT_H_

#include <string>
#include <string_view>

namespace setup {

// `text` with everything above escaped; with `line_breaks`, the "\r\n" pairs
// a box's text is written with are kept as they are.
std::string ShownText(std::string_view text, bool line_breaks = false);

}  // namespace setup

#endif  // SETUP_UI_SHOWN_TEXT_H_
