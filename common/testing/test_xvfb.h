// A private X server for the tests: Xvfb on a display number it picks itself
// (so that tests running at once never meet), 1280 x 1024 in 24-bit colour
// unless a test asks for another screen, ended with the object.
#ifndef COMMON_TESTING_TEST_XVFB_H_
#define COMMON_TESTING_TEST_XVFB_H_

#include <sys/types.h>

#include <string>

namespace common::test {

class Xvfb {
 public:
  static bool Installed();

  // Starts it and waits (20 s at most) until it takes connections. Throws
  // std::runtime_error when the server does not come up.
  // screen: width x height x depth, as Xvfb's -screen takes it.
  explicit Xvfb(const std::string& screen = "1280x1024x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace common::test

#endif  // COMMON_TESTING_TEST_XVFB_H_
