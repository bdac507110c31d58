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

#include <string>

#include "ui/front_end.h"
#include "update/file_system.h"

namespace setup {

enum class RecoveryOutcome {
  kNothingToRecover,  // no journal, or one that recorded no change
  kCancelled,         // the user chose Cancel: nothing was touched
  kRecovered,
  kIncomplete,  // some files could not be put back; a box has named them
};

// Looks in the state folder at `state_folder` for the journal of an
// interrupted update of the installation at `ep_folder` and recovers it.
// Throws UntrustedJournal or UnreadableJournal for a journal not to be acted
// on, ConfigurationError for a state folder not to be trusted, and FileError
// when the journal cannot be read.
RecoveryOutcome RecoverInterruptedUpdate(FileSystem& files, FrontEnd& front_end,
                                         const std::string& ep_folder,
                                         const std::string& state_folder);

}  // namespace setup

#endif  // SETUP_UPDATE_RECOVERY_H_
