/*
 * Finds the journal an earlier setup left in the installation folder and turns it into a
 * ConfigurationError for the administrator, acting on nothing it says. CheckNoEarlierJournal looks
 * at the name without following a link, so anything there stops the run. ReadRegularFile hands
 * over its text only when it is a regular file within the size cap. EarlierJournalAdvice parses
 * that text with ReadJournal and lists the replaced files, each with its backup, and then the
 * created files. Text that is missing or cannot be parsed gets the advice to compare by hand.
 */
#include "update/earlier_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/unique_fd.h"
#include "config/configuration.h"
#include "update/journal.h"

namespace setup {
namespace {

constexpr char kCrLf[] = "\r\n";
// Far more than a journal of 101 files holds, little enough to read whole.
constexpr std::size_t kMaxEarlierJournalBytes = std::size_t{16} << 20;

// Opened without following a link or waiting on a FIFO, and read only when
// a regular file of reasonable size.
std::optional<std::string> ReadRegularFile(const std::string& path) {
  // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps a FIFO from waiting
  // for a writer; either failure is just nothing read.
  common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                               O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  // The size is checked before reading and checked again while reading, at 291, since the file can
  // grow after fstat.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > kMaxEarlierJournalBytes)
    return std::nullopt;
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxEarlierJournalBytes) return std::nullopt;
  }
}

// A route of that journal: relative to the installation folder, or absolute.
std::string PathOf(const std::string& ep_folder, const std::string& route,
                   const std::string& name) {
  // With ep_folder "/ep" and name "A.dll": route "" gives "/ep/A.dll", route "Bin" gives
  // "/ep/Bin/A.dll", and route "/opt/x" gives "/opt/x/A.dll".
  std::string folder = route.empty()         ? ep_folder
                       : route.front() == '/' ? route
                                              : ep_folder + "/" + route;
  return folder + "/" + name;
}

}  // namespace

std::string EarlierJournalAdvice(const std::string& ep_folder, const std::string& path,
                                 const std::optional<std::string>& text) {
  std::string advice = "The journal " + path +
                       " was left by an earlier version of setup. It is not acted on: other "
                       "accounts may have written it.";
  std::optional<JournalState> state;
  if (text) {
    // Text that does not parse is treated as text that could not be read; only UnreadableJournal
    // is swallowed, so any other error still propagates.
    try {
      state = ReadJournal(*text);
    } catch (const UnreadableJournal&) {
    }
  }
  if (!state) {
    return advice + kCrLf + kCrLf +
           "It cannot be read. Compare the files of the installation with their backups (OLD "
           "and the file's name) by hand and put back what an interrupted update changed, then "
           "delete " +
           path + ".";
  }
  std::string replaced;
  std::string created;
  // A target with a backup counts as replaced; one without a backup counts as created only when
  // its install began. Any other target changed nothing and is left out.
  for (const JournaledTarget& target : state->targets) {
    std::string file = PathOf(ep_folder, target.place.route, target.place.name);
    if (target.backup) {
      replaced += kCrLf + file + " (its original: " +
                  PathOf(ep_folder, target.place.backup_route, target.place.backup_name) + ")";
    } else if (target.install_begun) {
      created += kCrLf + file + " (new with that update)";
    }
  }
  if (replaced.empty() && created.empty()) {
    return advice + kCrLf + kCrLf + "It names no file that update replaced. Delete " + path +
           " to go on.";
  }
  // The replaced lines come before the created ones, and each begins with its own line break.
  return advice + kCrLf + kCrLf +
         "If that update did not finish, put back by hand each file below from its original, "
         "remove the new ones, then delete " +
         path + "." + kCrLf + replaced + created;
}

void CheckNoEarlierJournal(const std::string& ep_folder) {
  std::string path = ep_folder + "/" + std::string(kJournalName);
  struct stat st;
  // lstat does not follow a link, so a link counts as a journal even when it points nowhere.
  if (::lstat(path.c_str(), &st) != 0) return;
  // A file that ReadRegularFile would not read reaches the advice as nothing, which gives the
  // "cannot be read" text.
  throw ConfigurationError(EarlierJournalAdvice(ep_folder, path, ReadRegularFile(path)));
}

}  // namespace setup
