// The journal the earlier version of setup kept in the installation folder
// (kJournalName, config/configuration.h). Any account that can write the
// installation could have written it, so it is never acted on: it is read
// only to tell the administrator what to look at by hand, and the run stops
// there until it is gone.
#ifndef SETUP_UPDATE_EARLIER_JOURNAL_H_
#define SETUP_UPDATE_EARLIER_JOURNAL_H_

#include <optional>
#include <string>

namespace setup {

// Throws ConfigurationError with EarlierJournalAdvice when the installation
// folder `ep_folder` holds such a journal (whatever it is: a link, a
// folder, a file of any owner).
void CheckNoEarlierJournal(const std::string& ep_folder);

// What to do by hand about the journal at `path` under the installation
// folder `ep_folder`: the files it names as replaced, each with its backup,
// and the files it names as created. `text` is what it holds, nothing when
// it cannot be read as a regular file.
std::string EarlierJournalAdvice(const std::string& ep_folder, const std::string& path,
                                 const std::optional<std::string>& text);

}  // namespace setup

#endif  // SETUP_UPDATE_EARLIER_JOURNAL_H_
