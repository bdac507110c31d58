// Whether a desktop is there to show windows on. Qt aborts the process when
// its display does not answer, so the program asks first.
#ifndef QUILLMARK_UI_DISPLAY_H_
#define QUILLMARK_UI_DISPLAY_H_

namespace quillmark {

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty, QT_QPA_PLATFORM
// does not ask for the offscreen or minimal platform, and the display
// accepts a connection.
bool DisplayPresent();

}  // namespace quillmark

#endif  // QUILLMARK_UI_DISPLAY_H_
