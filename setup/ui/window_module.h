// What the installer and its window module agree on. The Qt front end is a
// module of its own beside the installer, so that the installer itself needs
// nothing beyond the C and C++ runtimes and runs on a server without Qt; the
// installer loads the module only where a display answers
// (front_end_loader.h).
//
// The module exports two C symbols: its version, which must be the
// installer's own before anything else of it is used (the front end crosses
// as a C++ object, and only a build of the same version shares its
// interfaces), and the factory of its front end.
#ifndef SETUP_UI_WINDOW_MODULE_H_
#define SETUP_UI_WINDOW_MODULE_H_

#include "ui/front_end.h"

namespace setup {

// The module's file name, in the installer's own folder.
inline constexpr char kWindowModuleFile[] = "setup-qt.so";

// const char[]: the version the module was built with.
inline constexpr char kWindowModuleVersionSymbol[] = "tarnwick_setup_window_version";

// WindowFrontEndFactory.
inline constexpr char kWindowModuleFactorySymbol[] = "tarnwick_setup_make_window_front_end";

// Starts the windowing (the program's arguments as given to main, which the
// toolkit may read) and returns the front end, for the caller to delete; or
// nothing when it cannot start.
using WindowFrontEndFactory = FrontEnd* (*)(int argc, char** argv);

}  // namespace setup

#endif  // SETUP_UI_WINDOW_MODULE_H_
