/*
 * Tests DisplayPresent against environments that each test sets up. The fixture clears the three
 * variables DisplayPresent reads and gives each test a per-process scratch folder. Environment
 * restores every changed variable when the fixture goes.
 */
#include "ui/display.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class Environment {
 public:
  // Only the first Set of a name saves its old value, so repeated Sets still restore what was
  // there before the test; nullptr unsets.
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class DisplayTest : public ::testing::Test {
 protected:
  // Cleared so the tester's own desktop or QT_QPA_PLATFORM cannot decide the result.
  void SetUp() override {
    env.Set("QT_QPA_PLATFORM", nullptr);
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    dir_ = fs::temp_directory_path() / ("quillmark-display-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A socket that accepts connections, as a compositor's does.
  int Listen(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy stops one short of sun_path's size, so the zeroed address keeps its terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
  }

  Environment env;
  fs::path dir_;
};

TEST_F(DisplayTest, NoDisplayVariablesMeanNoDisplay) {
  EXPECT_FALSE(DisplayPresent());
  env.Set("DISPLAY", "");
  env.Set("WAYLAND_DISPLAY", "");
  EXPECT_FALSE(DisplayPresent());
}

// No socket named wayland-87 is made in the folder, so the Wayland check finds nothing to connect
// to.
TEST_F(DisplayTest, ADisplayThatDoesNotAnswerIsNoDisplay) {
  env.Set("DISPLAY", ":87");
  env.Set("XDG_RUNTIME_DIR", dir_.c_str());
  env.Set("WAYLAND_DISPLAY", "wayland-87");
  EXPECT_FALSE(DisplayPresent());
}

TEST_F(DisplayTest, AWaylandSocketThatAnswersIsADisplayUnlessQtIsToldOtherwise) {
  env.Set("XDG_RUNTIME_DIR", dir_.c_str());
  env.Set("WAYLAND_DISPLAY", "wayland-1");
  int fd = Listen(dir_ / "wayland-1");
  EXPECT_TRUE(DisplayPresent());
  for (const char* platform : {"offscreen", "minimal"}) {
    env.Set("QT_QPA_PLATFORM", platform);
    EXPECT_FALSE(DisplayPresent()) << platform;
  }
  ::close(fd);
}

TEST_F(DisplayTest, AnXServerThatAnswersIsADisplay) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  // A number from 90 to 189, taken from the pid, so parallel runs rarely pick the same display.
  const int number = 90 + ::getpid() % 100;
  const std::string display = ":" + std::to_string(number);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", nullptr);
    ::_exit(127);
  }
  std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  // Waits up to five seconds (100 times 50 ms) for Xvfb's socket before asking.
  for (int i = 0; i < 100 && !fs::exists(socket); ++i) ::usleep(50000);
  env.Set("DISPLAY", display.c_str());
  // The answer is kept and checked only after Xvfb is stopped, so a failure leaves no server
  // running.
  bool present = DisplayPresent();
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(present);
}

}  // namespace
}  // namespace quillmark
