// The window module: the Qt front end with the application it needs, behind
// the two C symbols of window_module.h. Everything else of the module stays
// hidden, so that it cannot clash with the installer's own code.
#include <type_traits>

#include <QApplication>

#include "ui/qt_front_end.h"
#include "ui/window_module.h"

namespace setup {
namespace {

// The application lives exactly as long as the front end: it is made first
// and goes last.
class WindowFrontEnd : public FrontEnd {
 public:
  WindowFrontEnd(int argc, char** argv) : argc_(argc), application_(argc_, argv) {}

  Button ShowMessage(const MessageBox& box) override { return front_end_.ShowMessage(box); }
  ProgressWindow& Progress() override { return front_end_.Progress(); }
  void SetStopCheck(std::function<bool()> stop_requested) override {
    front_end_.SetStopCheck(std::move(stop_requested));
  }

 private:
  int argc_;  // QApplication keeps a reference to it
  QApplication application_;
  QtFrontEnd front_end_;
};

}  // namespace
}  // namespace setup

extern "C" {

// extern: a const at namespace scope would otherwise stay in this file.
extern __attribute__((visibility("default"))) const char tarnwick_setup_window_version[] =
    SETUP_VERSION;

__attribute__((visibility("default"))) setup::FrontEnd* tarnwick_setup_make_window_front_end(
    int argc, char** argv) {
  try {
    return new setup::WindowFrontEnd(argc, argv);
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"

static_assert(
    std::is_same_v<decltype(&tarnwick_setup_make_window_front_end), setup::WindowFrontEndFactory>);
