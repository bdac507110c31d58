// The front end of a run: the windows of the module beside the installer
// where a display answers and the module may be used, the terminal
// everywhere else.
//
// setup runs as root, so the module is a file it trusts only as it trusts
// its own executable: found by its absolute path beside the running
// executable (never through a search path, the library path or the current
// folder), a regular file and no link, owned by root or by the executable's
// owner, writable by no one else, and built with the installer's version.
// It is loaded through the descriptor that was checked, so a file put in its
// place afterwards is never the one loaded. A module that is absent is
// passed over in silence; one that is refused or fails to load gives one
// line on stderr, and the run goes on in the terminal.
#ifndef SETUP_UI_FRONT_END_LOADER_H_
#define SETUP_UI_FRONT_END_LOADER_H_

#include <filesystem>
#include <memory>

#include "ui/front_end.h"

namespace setup {

// `installer`: the running executable's absolute path, links resolved
// (empty when it is not known: then no module is looked for). An
// unattended run always talks on the terminal, without waiting for answers
// (terminal_front_end.h).
std::unique_ptr<FrontEnd> MakeFrontEnd(int argc, char** argv,
                                       const std::filesystem::path& installer,
                                       bool unattended = false);

}  // namespace setup

#endif  // SETUP_UI_FRONT_END_LOADER_H_
