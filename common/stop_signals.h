// Interrupt, hang-up and terminate are how a user or the system asks a
// program to stop. A program either notes the request and stops at its next
// safe point (StopSignals), or ends at once as it would without a handler,
// but not before it has removed the temporary file it has in the making
// (RemoveFileOnStop), so that no half-written file is left behind.
#ifndef COMMON_STOP_SIGNALS_H_
#define COMMON_STOP_SIGNALS_H_

#include <signal.h>

#include <string>

namespace common {

inline constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGTERM};

// While an instance lives, SIGINT, SIGHUP and SIGTERM only note that a stop
// was asked for, and SIGPIPE is ignored (a closed output must not end the run
// half done).
class StopSignals {
 public:
  // What a call the signal interrupts does.
  enum class Interrupted {
    // It ends (EINTR), so that a dialog waiting for its answer sees the
    // stop as end of input.
    kEndsCall,
    // It goes on, so that output blocked on a full pipe is not lost (for a
    // run that asks Requested() between steps and waits on no answer).
    kRestartsCall,
  };
  explicit StopSignals(Interrupted interrupted = Interrupted::kEndsCall);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  static bool Requested();

 private:
  static constexpr int kCaught[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
  struct sigaction previous_[4];
};

// Holds the stop signals back for its lifetime, so that a handler never sees
// a change half made; one that arrives meanwhile is delivered at the end.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// From the first call on, a stop signal that would end the process first
// removes the file last named here (`name` in the folder open as
// `folder_fd`), then ends the process by the same signal. A signal the
// process was started ignoring stays ignored; while a StopSignals lives, its
// handlers come first. Call with the stop signals held.
void RemoveFileOnStop(int folder_fd, const std::string& name);

// Forgets the file RemoveFileOnStop named, when it is this one. Call with the
// stop signals held.
void KeepFileOnStop(int folder_fd, const std::string& name);

}  // namespace common

#endif  // COMMON_STOP_SIGNALS_H_
