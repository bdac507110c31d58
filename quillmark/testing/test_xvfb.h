// Test support: an X server of the test's own (Xvfb) on a display number it
// picks itself, so that tests run beside other X servers and need none.
#ifndef QUILLMARK_TESTING_TEST_XVFB_H_
#define QUILLMARK_TESTING_TEST_XVFB_H_

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace quillmark {

class Xvfb {
 public:
  static bool Installed();

  // Starts it and waits until it takes connections. Throws
  // std::runtime_error when it does not start.
  Xvfb();
  // Stops it.
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // For DISPLAY, ":N".
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Starts argv[0] with argv in the background, with env on top of the test's
// own environment, stdin from /dev/null and stdout and stderr into output.
// Returns its process id.
pid_t StartProcess(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env, const std::string& output);

}  // namespace quillmark

#endif  // QUILLMARK_TESTING_TEST_XVFB_H_
