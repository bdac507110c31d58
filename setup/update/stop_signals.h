// Interrupt, hang-up and terminate ask the update run to stop at its next
// safe point instead of killing it between a backup and an install.
#ifndef SETUP_UPDATE_STOP_SIGNALS_H_
#define SETUP_UPDATE_STOP_SIGNALS_H_

#include <signal.h>

namespace setup {

// While an instance lives, SIGINT, SIGHUP and SIGTERM only note that a stop
// was asked for, and SIGPIPE is ignored (a closed output must not end the run
// half done). The handlers do not restart interrupted calls, so a signal that
// arrives while a dialog waits for its answer ends the wait as end of input.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  static bool Requested();

 private:
  static constexpr int kCaught[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
  struct sigaction previous_[4];
};

}  // namespace setup

#endif  // SETUP_UPDATE_STOP_SIGNALS_H_
