#include "ui/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

namespace quillmark {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool WaylandAnswers(const std::string& display) {
  std::string path = display;
  if (path.front() != '/') {
    std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + display;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

bool X11Answers(const std::string& display) {
  // A full handshake, authorisation included: a socket that accepts but
  // then refuses us would still make Qt abort.
  // The connection stays open for the life of the process: a server that
  // resets when its last client leaves (a bare Xvfb or xinit session) would
  // otherwise refuse Qt's connection right after this check.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  bool ok = xcb_connection_has_error(connection) == 0;
  if (!ok) xcb_disconnect(connection);
  return ok;
}

}  // namespace

bool DisplayPresent() {
  std::string platform = Env("QT_QPA_PLATFORM");
  if (platform.starts_with("offscreen") || platform.starts_with("minimal")) return false;
  std::string wayland = Env("WAYLAND_DISPLAY");
  if (!wayland.empty() && WaylandAnswers(wayland)) return true;
  std::string x11 = Env("DISPLAY");
  return !x11.empty() && X11Answers(x11);
}

}  // namespace quillmark
