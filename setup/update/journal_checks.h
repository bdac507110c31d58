// What a recovery asks of a journal's words before it acts on them: the
// journal says where to look, never where the installation ends.
#ifndef SETUP_UPDATE_JOURNAL_CHECKS_H_
#define SETUP_UPDATE_JOURNAL_CHECKS_H_

#include <string>

namespace setup {

// A route the recovery follows: "" (the installation folder itself) or
// names joined by "/", none of them empty, "." or "..", and not absolute.
bool IsPlainRoute(const std::string& route);

// One name in a folder: not empty, no "/", not "." or "..".
bool IsPlainName(const std::string& name);

// A name the copies give their temporary files (update/disk_file_system):
// "." and a name, ".setup-" and eight lower-case letters or digits.
bool IsTemporaryName(const std::string& name);

}  // namespace setup

#endif  // SETUP_UPDATE_JOURNAL_CHECKS_H_
