// The installer's exit statuses. Scripts that run an update rely on them.
#ifndef SETUP_EXIT_STATUS_H_
#define SETUP_EXIT_STATUS_H_

namespace setup {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitCancelledAtWelcome = 1;
// Cancelled at the box that offers to put back an interrupted update:
// nothing was touched either.
inline constexpr int kExitCancelledAtRecovery = 1;
inline constexpr int kExitConfigurationError = 2;
// A failure was cancelled (or input ended at the failure dialog) and the run
// rolled back.
inline constexpr int kExitRolledBack = 3;
// Any other stop: a scan failure, a rollback that could not put every file
// back, or a failure the run did not expect (memory running out, say).
inline constexpr int kExitStopped = 4;

}  // namespace setup

#endif  // SETUP_EXIT_STATUS_H_
