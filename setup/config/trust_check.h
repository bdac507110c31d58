// What root looks at before it believes a file or works in a folder that
// other accounts might have put in its way. Trusted owners are root and the
// account running setup: run by another user, that user counts as root does.
#ifndef SETUP_CONFIG_TRUST_CHECK_H_
#define SETUP_CONFIG_TRUST_CHECK_H_

#include <cstddef>
#include <string>

namespace setup {

// The largest corvale.ini read.
inline constexpr std::size_t kMaxCorvaleIniBytes = std::size_t{1} << 20;

// Refuses, with a ConfigurationError naming `path` and the reason, a file
// that is a link, not a regular file, larger than `max_bytes`, or one that
// an account other than the trusted ones could change: owned by another
// account, writable by group or others, or in a folder on the way that
// another account owns or that group or others may write without the sticky
// bit (links on the way count as their folders, and must be a trusted
// account's). A file that is not there is "<path> not found.".
void CheckTrustedFile(const std::string& path, std::size_t max_bytes);

// Refuses the installation folder `ep` when group or others may write it, or
// a folder on the way to it, without the sticky bit: anyone could then put
// their own files in the place of the installation's. Its owner may be the
// account the installation runs as. A folder that is not there is left to
// the attribute scan to report.
void CheckInstallationFolder(const std::string& ep);

}  // namespace setup

#endif  // SETUP_CONFIG_TRUST_CHECK_H_
