// Whether the installer can show windows: DISPLAY or WAYLAND_DISPLAY is set
// and not empty, QT_QPA_PLATFORM does not name a platform without windows
// (offscreen, minimal), and the display answers. Asked before Qt starts,
// since Qt ends the process when it cannot open its display.
#ifndef SETUP_UI_DISPLAY_CHECK_H_
#define SETUP_UI_DISPLAY_CHECK_H_

namespace setup {

bool DisplayAnswers();

}  // namespace setup

#endif  // SETUP_UI_DISPLAY_CHECK_H_
