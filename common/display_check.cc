#include "common/display_check.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace common {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// Opened the way Qt will open it, authorisation included; libX11 is loaded
// only here so that the programs run where it is not installed at all.
bool XDisplayAnswers(const std::string& name) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  using OpenDisplay = void* (*)(const char*);
  auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  if (open == nullptr) {
    dlclose(x11);
    return false;
  }
  // An answering display stays open for the life of the process: a server
  // that resets when its last client leaves (a bare Xvfb or xinit session)
  // would otherwise refuse Qt's connection right after this check.
  if (open(name.c_str()) != nullptr) return true;
  dlclose(x11);
  return false;
}

// A Wayland display is a socket: WAYLAND_DISPLAY itself when it is a path,
// otherwise a name in XDG_RUNTIME_DIR.
bool WaylandAnswers(const std::string& name) {
  std::string path = name;
  if (name.front() != '/') {
    std::string runtime = Variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

}  // namespace

bool DisplayAnswers() {
  // A platform may carry options after a colon: "xcb:nograb".
  std::string platform = Variable("QT_QPA_PLATFORM");
  platform = platform.substr(0, platform.find(':'));
  if (platform == "offscreen" || platform == "minimal") return false;
  // A platform that names one kind of display cannot use the other.
  bool x_allowed = !platform.starts_with("wayland");
  bool wayland_allowed = platform != "xcb";
  std::string x_display = Variable("DISPLAY");
  std::string wayland_display = Variable("WAYLAND_DISPLAY");
  return (x_allowed && !x_display.empty() && XDisplayAnswers(x_display)) ||
         (wayland_allowed && !wayland_display.empty() && WaylandAnswers(wayland_display));
}

}  // namespace common
