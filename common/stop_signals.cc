#include "common/stop_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace common {
namespace {

volatile sig_atomic_t stop_requested = 0;

extern "C" void NoteStopRequest(int) { stop_requested = 1; }

// The one file to remove on a stop. Only changed with the stop signals held,
// so the handler never sees half a name.
int removal_folder = -1;
char removal_name[NAME_MAX + 1];

extern "C" void RemoveFileAndStop(int sig) {
  if (removal_name[0] != '\0') unlinkat(removal_folder, removal_name, 0);
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallRemovalOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kStopSignals) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // started to ignore it: keep to that
    struct sigaction action {};
    action.sa_handler = RemoveFileAndStop;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace

StopSignals::StopSignals(Interrupted interrupted) {
  stop_requested = 0;
  for (int i = 0; i < 4; ++i) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    if (interrupted == Interrupted::kRestartsCall) action.sa_flags = SA_RESTART;
    action.sa_handler = kCaught[i] == SIGPIPE ? SIG_IGN : NoteStopRequest;
    sigaction(kCaught[i], &action, &previous_[i]);
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 4; ++i) sigaction(kCaught[i], &previous_[i], nullptr);
}

bool StopSignals::Requested() { return stop_requested != 0; }

StopSignalsHeld::StopSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void RemoveFileOnStop(int folder_fd, const std::string& name) {
  InstallRemovalOnce();
  // A longer name names no file that could have been created.
  if (name.size() >= sizeof removal_name) return;
  removal_folder = folder_fd;
  std::memcpy(removal_name, name.c_str(), name.size() + 1);
}

void KeepFileOnStop(int folder_fd, const std::string& name) {
  if (removal_folder == folder_fd && name == removal_name) removal_name[0] = '\0';
}

}  // namespace common
