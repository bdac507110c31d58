/*
 * Gathers one run's facts in memory and appends them to the log file in one piece when the run
 * calls Write. Note builds each line from the clock's text, the process prefix and the fact passed
 * through ShownText. NoteInstalled turns one install into such a fact. Write hands all pending
 * text to the file.
 */
#include "update/run_log.h"

#include <ctime>

#include "ui/shown_text.h"
#include "update/file_system.h"

namespace setup {

RunLog::RunLog(std::unique_ptr<RunLogFile> file, long process, Clock clock)
    : file_(std::move(file)),
      prefix_(" setup[" + std::to_string(process) + "]: "),
      clock_(std::move(clock)) {}

void RunLog::Note(const std::string& fact) {
  // A log built without a file gathers nothing, so its Write has nothing to send.
  if (!file_) return;
  pending_ += clock_() + prefix_ + ShownText(fact) + "\n";
}

void RunLog::NoteInstalled(const std::string& path, bool replaced,
                           const std::optional<std::string>& old_sha256,
                           const std::optional<std::string>& new_sha256) {
  std::string digest = new_sha256.value_or("unknown");
  if (replaced) {
    Note("replaced " + path + " old " + old_sha256.value_or("unknown") + " new " + digest);
  } else {
    Note("created " + path + " new " + digest);
  }
}

void RunLog::Write(std::ostream& err) {
  if (!file_ || pending_.empty()) return;
  // The text is taken out before the append, so a failed append drops it and no later Write sends
  // it twice.
  std::string lines = std::move(pending_);
  pending_.clear();
  try {
    file_->Append(lines);
  } catch (const FileError& error) {
    // Only the first failure is reported; later ones stay silent.
    if (failed_) return;
    failed_ = true;
    err << "setup: warning: the log of runs cannot be written: " << ShownText(error.path()) << ": "
        << error.description() << std::endl;
  }
}

std::string LogTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return std::string(text, length);
}

}  // namespace setup
