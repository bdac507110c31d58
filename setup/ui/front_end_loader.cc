#include "ui/front_end_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/display_check.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "ui/terminal_front_end.h"
#include "ui/window_module.h"

namespace setup {
namespace {

// Why the window module is not used, in words for the administrator.
class ModuleRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

uid_t InstallerOwner() {
  struct stat installer {};
  if (::stat("/proc/self/exe", &installer) != 0)
    throw ModuleRefused("the owner of setup is not known");
  return installer.st_uid;
}

// Nothing when there is no module; O_NONBLOCK keeps a FIFO in its place
// from holding the run up.
std::optional<int> OpenModule(const std::filesystem::path& module) {
  int fd = ::open(module.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) return fd;
  if (errno == ENOENT) return std::nullopt;
  if (errno == ELOOP) throw ModuleRefused("it is a symbolic link");
  throw ModuleRefused(std::string("it cannot be opened: ") + std::strerror(errno));
}

// The module is trusted as the installer is: whoever may change it decides
// what root runs.
void CheckTrusted(const common::UniqueFd& module) {
  struct stat file {};
  if (::fstat(module.get(), &file) != 0)
    throw ModuleRefused(std::string("it cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(file.st_mode)) throw ModuleRefused("it is not a regular file");
  if (file.st_uid != 0 && file.st_uid != InstallerOwner())
    throw ModuleRefused("it is owned by user " + std::to_string(file.st_uid) +
                        ", neither root nor the owner of setup");
  if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    throw ModuleRefused("it is writable by group or others");
}

// The loader's message names the descriptor's path; the module's own path
// is already on the line.
std::string LoadError(const std::string& opened_as) {
  const char* error = ::dlerror();
  std::string text = error == nullptr ? "unknown error" : error;
  if (text.starts_with(opened_as + ": ")) text.erase(0, opened_as.size() + 2);
  return text;
}

// The module stays loaded to the end of the process, whatever it answers:
// the front end's code is in it, and unloading a toolkit is never safe.
void* LoadChecked(const common::UniqueFd& module) {
  std::string opened_as = "/proc/self/fd/" + std::to_string(module.get());
  void* handle = ::dlopen(opened_as.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw ModuleRefused("it cannot be loaded: " + LoadError(opened_as));
  return handle;
}

void CheckVersion(void* handle) {
  auto* version = static_cast<const char*>(::dlsym(handle, kWindowModuleVersionSymbol));
  if (version == nullptr) throw ModuleRefused("it has no version");
  if (std::strcmp(version, SETUP_VERSION) != 0)
    throw ModuleRefused(std::string("it was built for version ") + version +
                        ", setup is version " SETUP_VERSION);
}

std::unique_ptr<FrontEnd> LoadWindowFrontEnd(const std::filesystem::path& path, int argc,
                                             char** argv) {
  std::optional<int> fd = OpenModule(path);
  if (!fd) return nullptr;
  common::UniqueFd module(*fd);
  CheckTrusted(module);
  void* handle = LoadChecked(module);
  CheckVersion(handle);
  auto factory =
      reinterpret_cast<WindowFrontEndFactory>(::dlsym(handle, kWindowModuleFactorySymbol));
  if (factory == nullptr) throw ModuleRefused("it has no front end");
  std::unique_ptr<FrontEnd> front_end(factory(argc, argv));
  if (!front_end) throw ModuleRefused("its windows cannot start");
  return front_end;
}

}  // namespace

std::unique_ptr<FrontEnd> MakeFrontEnd(int argc, char** argv,
                                       const std::filesystem::path& installer, bool unattended) {
  if (!unattended && installer.is_absolute() && common::DisplayAnswers()) {
    std::filesystem::path module = installer.parent_path() / kWindowModuleFile;
    try {
      if (std::unique_ptr<FrontEnd> windows = LoadWindowFrontEnd(module, argc, argv)) {
        windows->SetStopCheck(&common::StopSignals::Requested);
        return windows;
      }
    } catch (const ModuleRefused& refusal) {
      std::string line = "setup: " + module.string() + " is not used: " + refusal.what() + "\n";
      std::fputs(line.c_str(), stderr);
    }
  }
  return MakeTerminalFrontEnd(unattended);
}

}  // namespace setup
