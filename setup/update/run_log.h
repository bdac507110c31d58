// The record of every run: what an administrator reads afterwards to know
// what was installed, when, from which package, and how the run ended. One
// entry per run, appended to a log that only the account running setup may
// write (for root /var/log/tarnwick-setup.log, config/state_folder.h), one
// fact a line, each line starting with its time and the run's process, so
// that grep finds every line of one run or every run that touched one file:
//
//   2026-12-08 04:03:04 +0000 setup[4711]: start setup 1.4.0 update
//   2026-12-08 04:03:04 +0000 setup[4711]: installation /srv/tarnwick
//   2026-12-08 04:03:04 +0000 setup[4711]: package payroll 1.4
//   2026-12-08 04:03:05 +0000 setup[4711]: replaced /srv/tarnwick/Bin/App.exe old <hex> new <hex>
//   2026-12-08 04:03:05 +0000 setup[4711]: created /srv/tarnwick/Bin/New.dll new <hex>
//   2026-12-08 04:03:06 +0000 setup[4711]: end exit 0 success
//
// The facts are kept until the run writes them, each time in one write and
// one flush, so that a kill leaves whole lines: once before the first change
// (a run killed later shows its start without its end) and once at the end.
#ifndef SETUP_UPDATE_RUN_LOG_H_
#define SETUP_UPDATE_RUN_LOG_H_

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace setup {

// The file entries are appended to.
class RunLogFile {
 public:
  virtual ~RunLogFile() = default;
  // Appends all of `lines` in one write and has them on the disk when it
  // returns. Throws FileError.
  virtual void Append(const std::string& lines) = 0;
};

// Opens the log at the absolute `path` for appending, creating it (mode
// 0600, no other name) where there is none, never through a link. Throws
// ConfigurationError naming the log when it is a link, not a regular file,
// another account's, has other names (hard links) or is more open than
// 0640: nothing is written to such a log. (run_log_file.cc)
std::unique_ptr<RunLogFile> OpenRunLogFile(const std::string& path);

class RunLog {
 public:
  // The time each line starts with.
  using Clock = std::function<std::string()>;

  // A log that keeps nothing (a run that has no log).
  RunLog() = default;
  RunLog(std::unique_ptr<RunLogFile> file, long process, Clock clock);

  // One fact, on one line; a name in it is written as every shown name is
  // (ui/shown_text.h), so that no name can end a line or forge another.
  void Note(const std::string& fact);
  // A file the run put in place: replaced (with the digest it had) or
  // created. A digest that could not be told is "unknown".
  void NoteInstalled(const std::string& path, bool replaced,
                     const std::optional<std::string>& old_sha256,
                     const std::optional<std::string>& new_sha256);
  // Appends what was noted since the last write, in one piece. A log that
  // cannot be written is said once on `err`: the run itself is not undone
  // for it.
  void Write(std::ostream& err);

 private:
  std::unique_ptr<RunLogFile> file_;
  std::string prefix_;  // " setup[PID]: "
  Clock clock_;
  std::string pending_;
  bool failed_ = false;
};

// Now, as the log's lines start: local time with its offset from UTC,
// "YYYY-MM-DD HH:MM:SS +hhmm".
std::string LogTimeNow();

}  // namespace setup

#endif  // SETUP_UPDATE_RUN_LOG_H_
