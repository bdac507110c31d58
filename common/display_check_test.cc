/*
 * Tests DisplayAnswers against real Unix sockets and, where Xvfb is installed, a real X server, by
 * setting the four environment variables it reads. The fixture saves and unsets those variables
 * before each test and restores them afterwards, so every test starts with no display named and
 * leaves the process environment as it found it. A Wayland compositor is imitated by a socket
 * listening in a temporary folder; closing it leaves the socket file but nothing to connect to.
 */
#include "common/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/testing/test_files.h"
#include "common/testing/test_xvfb.h"

namespace common {
namespace {

// Each test states the variables it needs; the old values come back after.
class DisplayCheckTest : public ::testing::Test {
 protected:
  DisplayCheckTest() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      // An unset variable and one set to the empty string are kept apart (nullopt versus ""), so
      // the destructor restores either exactly.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
  }
  ~DisplayCheckTest() override {
    for (const auto& [name, value] : saved_) Set(name, value);
  }

  // With nullopt the variable is unset rather than set empty, which is how a variable absent
  // before the test becomes absent again.
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }

  // A socket that accepts connections, as a Wayland compositor's does.
  static int Listen(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed, so copying at most one byte less than sun_path always leaves a
    // terminating zero.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing ever accepts; a connect that lands in the listen backlog still succeeds, which is
    // all DisplayAnswers asks of the socket.
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
  }

  std::map<std::string, std::optional<std::string>> saved_;
  test::TempDir dir_;
};

TEST_F(DisplayCheckTest, NoDisplayNamed) {
  EXPECT_FALSE(DisplayAnswers());
  // A variable set but empty counts the same as one not set.
  Set("DISPLAY", "");
  Set("WAYLAND_DISPLAY", "");
  EXPECT_FALSE(DisplayAnswers());
}

// The test takes neither display to answer: no server at :87, and no socket named wayland-87 in
// the fresh temporary folder.
TEST_F(DisplayCheckTest, ADisplayThatDoesNotAnswerIsNoDisplay) {
  Set("DISPLAY", ":87");
  Set("XDG_RUNTIME_DIR", dir_.path().string());
  Set("WAYLAND_DISPLAY", "wayland-87");
  EXPECT_FALSE(DisplayAnswers());
}

TEST_F(DisplayCheckTest, AWaylandSocketThatAnswersIsADisplayUnlessQtIsToldOtherwise) {
  Set("XDG_RUNTIME_DIR", dir_.path().string());
  Set("WAYLAND_DISPLAY", "wayland-1");
  int fd = Listen(dir_ / "wayland-1");
  EXPECT_TRUE(DisplayAnswers());
  for (const char* platform : {"offscreen", "minimal"}) {
    Set("QT_QPA_PLATFORM", platform);
    EXPECT_FALSE(DisplayAnswers()) << platform;
  }
  close(fd);
}

TEST_F(DisplayCheckTest, AnXServerThatAnswersIsADisplay) {
  if (!test::Xvfb::Installed()) GTEST_SKIP() << "no Xvfb";
  test::Xvfb xvfb;
  Set("DISPLAY", xvfb.display());
  EXPECT_TRUE(DisplayAnswers());
}

TEST_F(DisplayCheckTest, AnXServerAnswersUnlessThePlatformHasNoWindows) {
  test::Xvfb xvfb;
  Set("DISPLAY", xvfb.display());
  EXPECT_TRUE(DisplayAnswers());
  // Options after the colon are cut off before comparing, so xcb:nograb is treated as xcb.
  for (const char* platform : {"xcb", "xcb:nograb"}) {
    Set("QT_QPA_PLATFORM", platform);
    EXPECT_TRUE(DisplayAnswers()) << platform;
  }
  // A wayland platform rules out X, and no Wayland display is named here, so nothing is left to
  // answer.
  for (const char* platform : {"offscreen", "minimal", "wayland"}) {
    Set("QT_QPA_PLATFORM", platform);
    EXPECT_FALSE(DisplayAnswers()) << platform;
  }
  Set("QT_QPA_PLATFORM", std::nullopt);
  Set("DISPLAY", ":65000");  // no server there
  EXPECT_FALSE(DisplayAnswers());
}

TEST_F(DisplayCheckTest, AWaylandSocketThatAccepts) {
  test::TempDir runtime;
  int fd = Listen(runtime / "wayland-7");
  Set("WAYLAND_DISPLAY", "wayland-7");
  EXPECT_FALSE(DisplayAnswers());  // where to look is not known
  Set("XDG_RUNTIME_DIR", runtime.path().string());
  EXPECT_TRUE(DisplayAnswers());
  // xcb rules out Wayland even though its socket answers, and DISPLAY is unset, so the result is
  // false.
  Set("QT_QPA_PLATFORM", "xcb");
  EXPECT_FALSE(DisplayAnswers());
  Set("QT_QPA_PLATFORM", std::nullopt);
  // A name starting with '/' is used as the socket path itself, so XDG_RUNTIME_DIR is no longer
  // consulted.
  Set("WAYLAND_DISPLAY", runtime / "wayland-7");
  EXPECT_TRUE(DisplayAnswers());
  close(fd);  // the compositor has gone; its socket file stays
  EXPECT_FALSE(DisplayAnswers());
}

}  // namespace
}  // namespace common
