// The installer's start-up: the welcome box, the progress window loaded
// (hidden, hourglass), the configuration read and the installation checked
// and locked. Every configuration error ends here, through one error exit,
// before anything is touched and before the progress window is shown.
#ifndef SETUP_START_UP_H_
#define SETUP_START_UP_H_

#include <filesystem>
#include <optional>

#include "config/configuration.h"
#include "ui/front_end.h"

namespace setup {

// The configuration to hand to the update run, or nothing when the run ends
// here; `exit_status` then says how (cancelled at the welcome box, or a
// configuration error).
std::optional<Configuration> StartUp(FrontEnd& front_end, const std::filesystem::path& installer,
                                     int& exit_status);

// The error exit's box for `error_text`.
MessageBox ConfigurationErrorBox(const std::string& error_text);

}  // namespace setup

#endif  // SETUP_START_UP_H_
