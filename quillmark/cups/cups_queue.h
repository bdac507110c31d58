// What CUPS says about one of its queues: whether it prints and takes jobs,
// the printable area of its A4 paper, and how many of a run's jobs it
// still holds. Each call asks the spooler afresh.
#ifndef QUILLMARK_CUPS_CUPS_QUEUE_H_
#define QUILLMARK_CUPS_CUPS_QUEUE_H_

#include <optional>
#include <set>
#include <string>

namespace quillmark {

struct QueueState {
  bool stopped = false;   // printer-state is stopped: jobs wait
  bool accepting = true;  // printer-is-accepting-jobs
  std::string message;    // printer-state-message, as the administrator set it
};

// The paper the queue's driver reports and its margins, in millimetres.
struct PaperMargins {
  double width = 210, length = 297;
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The state of destination name ("queue" or "queue/instance"); nothing when
// the spooler does not answer for it.
std::optional<QueueState> ReadQueueState(const std::string& name);

// The A4 margins the queue reports (its driver's media database: a PPD's
// ImageableArea, an IPP printer's media-*-margin attributes); nothing for a
// queue that reports none, a raw queue say.
std::optional<PaperMargins> ReadA4Margins(const std::string& name);

// Those of the jobs ids that are still waiting or printing on the queue;
// nothing when the spooler does not answer.
std::optional<std::set<int>> ActiveJobsAmong(const std::string& name, const std::set<int>& ids);

// The state as the printer dialog adds it to the queue's name: empty for a
// queue that prints and takes jobs, else "stopped: toner low",
// "rejecting jobs", "stopped, rejecting jobs: toner low".
std::string QueueStateNote(const QueueState& state);

}  // namespace quillmark

#endif  // QUILLMARK_CUPS_CUPS_QUEUE_H_
