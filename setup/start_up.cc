#include "start_up.h"

#include "exit_status.h"

namespace setup {
namespace {

MessageBox WelcomeBox() {
  return {std::string(kUpdateTitle),
          "Welcome to the Tarnwick Management System Update Service.\r\n"
          "\r\n"
          "Please ensure you have administrative priviledge on your server\r\n"
          "before continuing with this installation.",
          Buttons::kOkCancel, Icon::kInformation};
}

}  // namespace

MessageBox ConfigurationErrorBox(const std::string& error_text) {
  return {std::string(kUpdateTitle), "The update procedure cannot continue.\r\n\r\n" + error_text,
          Buttons::kOk, Icon::kCritical};
}

std::optional<Configuration> StartUp(FrontEnd& front_end, const std::filesystem::path& installer,
                                     int& exit_status) {
  if (front_end.ShowMessage(WelcomeBox()) == Button::kCancel) {
    exit_status = kExitCancelledAtWelcome;
    return std::nullopt;
  }
  ProgressWindow& progress = front_end.Progress();
  progress.Load();
  progress.SetHourglass();
  try {
    Configuration config = ReadConfiguration(installer);
    PrepareInstallation(config);
    return config;
  } catch (const ConfigurationError& error) {
    front_end.ShowMessage(ConfigurationErrorBox(error.what()));
    exit_status = kExitConfigurationError;
    return std::nullopt;
  }
}

}  // namespace setup
