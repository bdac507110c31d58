// The window tests' entry point: a private Xvfb for this process and a
// QApplication on it, so that the tests see real windows on a real X server
// whether or not the machine has a display of its own.
#include <csignal>
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "common/testing/test_xvfb.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  common::test::Xvfb xvfb;
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  int status;
  {
    QApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  return status;
}
