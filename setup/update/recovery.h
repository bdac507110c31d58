// The recovery of an update that was cut short (killed, or the machine lost
// its power): its journal in setup's state folder says what it had begun to
// change. The journal says where to look; what is done is decided by what
// is found there: only below the installation folder, only to the files
// the run made, as it made them. Once the user agrees, the recovery puts back every file that
// update changed and the modes its scan changed, or, when it was already
// deleting its backups (everything was installed), finishes that. Every step
// goes to the same journal first, so a recovery cut short is taken up again
// by the next run; the journal goes when the recovery ends.
#ifndef SETUP_UPDATE_RECOVERY_H_
#define SETUP_UPDATE_RECOVERY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "ui/front_end.h"
#include "update/file_system.h"

namespace setup {

enum class RecoveryOutcome {
  kNothingToRecover,  // no journal, or one that recorded no change
  kCancelled,         // the user chose Cancel: nothing was touched
  kRecovered,
  kIncomplete,  // some files could not be put back; a box has named them
};

// What a recovery did, for its closing line and the log of runs.
struct RecoveryReport {
  bool finished = false;              // the update had installed everything
  std::vector<std::string> put_back;  // the files put back as they were
  std::vector<std::string> removed;   // the files the update had created
  std::size_t backups_deleted = 0;    // by a finished update
  std::size_t modes = 0;              // files whose read-only mode went back
};

// Looks in the state folder at `state_folder` for the journal of an
// interrupted update of the installation at `ep_folder` and recovers it.
// Throws UntrustedJournal or UnreadableJournal for a journal not to be acted
// on, ConfigurationError for a state folder not to be trusted, and FileError
// when the journal cannot be read. `report`, when given, says what was
// done.
RecoveryOutcome RecoverInterruptedUpdate(FileSystem& files, FrontEnd& front_end,
                                         const std::string& ep_folder,
                                         const std::string& state_folder,
                                         RecoveryReport* report = nullptr);

}  // namespace setup

#endif  // SETUP_UPDATE_RECOVERY_H_
