// The program's icon: a blue arrow pointing right on a transparent ground,
// 32 x 32 pixels, one blue only. The window icon and the picture at the left
// of the progress window are this image; setup-icon.png beside this file is
// the same image for the README.
#ifndef SETUP_UI_PROGRAM_ICON_H_
#define SETUP_UI_PROGRAM_ICON_H_

#include <QColor>
#include <QImage>

namespace setup {

inline constexpr int kIconSize = 32;

// The blue of the 16-colour palette the icon was drawn in.
inline const QColor kIconBlue{0, 0, 255};

QImage DrawProgramIcon();

}  // namespace setup

#endif  // SETUP_UI_PROGRAM_ICON_H_
