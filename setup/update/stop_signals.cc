/*
 * While an instance lives, SIGINT, SIGHUP and SIGTERM only set a flag that Requested reads,
 * SIGPIPE is ignored, and the earlier actions come back on destruction.
 */
#include "update/stop_signals.h"

namespace setup {
namespace {

volatile sig_atomic_t stop_requested = 0;

extern "C" void NoteStopRequest(int) { stop_requested = 1; }

}  // namespace

StopSignals::StopSignals() {
  // Cleared so a stop noted under an earlier instance does not carry over.
  stop_requested = 0;
  for (int i = 0; i < 4; ++i) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = kCaught[i] == SIGPIPE ? SIG_IGN : NoteStopRequest;
    sigaction(kCaught[i], &action, &previous_[i]);
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 4; ++i) sigaction(kCaught[i], &previous_[i], nullptr);
}

bool StopSignals::Requested() { return stop_requested != 0; }

}  // namespace setup
