/*
 * Asks the CUPS spooler about one queue: its state over an IPP Get-Printer-Attributes request, its
 * A4 media size and margins through the destination API, and which of a given set of job ids are
 * still unfinished. It also turns a state into a short note. A destination name "queue/instance"
 * is cut to its queue for every IPP request; the instance is used only to look up the destination
 * for media. QueueRequest builds a request and Ask sends it, taking ownership and returning null
 * when there is no answer or an error status. The unique_ptr deleters free each CUPS object, and
 * nothing is kept between calls.
 */
#include "cups/cups_queue.h"

#include <memory>

#include <cups/cups.h>

namespace quillmark {
namespace {

// CUPS names a destination "queue/instance"; the spooler knows the queue.
std::string QueueOf(const std::string& name) { return name.substr(0, name.find('/')); }

// Frees the one destination cupsGetNamedDest returns, so the count passed is 1.
struct DestDeleter {
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestDeleter>;

// The instance is the text after the first slash, e.g. "office/duplex" gives queue "office" and
// instance "duplex". No slash, or nothing after it, passes nullptr, which looks up the queue
// alone. The Dest is null when CUPS knows no such destination.
Dest NamedDest(const std::string& name) {
  std::size_t slash = name.find('/');
  std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
  return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, QueueOf(name).c_str(),
                               instance.empty() ? nullptr : instance.c_str()));
}

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// A request addressed to the queue on the spooler CUPS_SERVER names.
Ipp QueueRequest(ipp_op_t operation, const std::string& name) {
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", QueueOf(name).c_str());
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return Ipp(request);
}

// release() hands the request to cupsDoRequest, which frees it whether or not an answer comes. Any
// status above the successful-ok range counts as no answer, and the unique_ptr then frees that
// response.
Ipp Ask(Ipp request) {
  Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
  if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) return nullptr;
  return response;
}

// cups_size_t gives lengths in hundredths of a millimetre, e.g. 21000 becomes 210.0.
double HundredthsToMm(int value) { return value / 100.0; }

}  // namespace

std::optional<QueueState> ReadQueueState(const std::string& name) {
  Ipp request = QueueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
  static const char* const kWanted[] = {"printer-state", "printer-state-message",
                                        "printer-is-accepting-jobs"};
  // The count 3 must match the three names in kWanted.
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                nullptr, kWanted);
  Ipp response = Ask(std::move(request));
  if (!response) return std::nullopt;
  QueueState state;
  // Each attribute missing from the answer leaves its QueueState default: not stopped, accepting,
  // no message. Only the stopped state sets stopped; idle and processing leave it false.
  if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM))
    state.stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
  if (ipp_attribute_t* a =
          ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    state.accepting = ippGetBoolean(a, 0) != 0;
  if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT))
    if (const char* text = ippGetString(a, 0, nullptr)) state.message = text;
  return state;
}

std::optional<PaperMargins> ReadA4Margins(const std::string& name) {
  Dest dest = NamedDest(name);
  if (!dest) return std::nullopt;
  // info is freed before the found check, so it is released on both paths.
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get());
  if (info == nullptr) return std::nullopt;
  cups_size_t size;
  // A4 is looked up by its PWG self-describing media name.
  bool found = cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest.get(), info, "iso_a4_210x297mm",
                                      CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0;
  cupsFreeDestInfo(info);
  if (!found) return std::nullopt;
  return PaperMargins{HundredthsToMm(size.width), HundredthsToMm(size.length),
                      HundredthsToMm(size.left),  HundredthsToMm(size.top),
                      HundredthsToMm(size.right), HundredthsToMm(size.bottom)};
}

// which-jobs "not-completed" asks only for jobs still pending, held, processing or stopped, and
// only their job-id is requested. The result is the intersection with ids, so an empty ids gives
// an empty set whenever the spooler answers.
std::optional<std::set<int>> ActiveJobsAmong(const std::string& name, const std::set<int>& ids) {
  Ipp request = QueueRequest(IPP_OP_GET_JOBS, name);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
               "not-completed");
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-id");
  Ipp response = Ask(std::move(request));
  if (!response) return std::nullopt;
  std::set<int> active;
  // ippFindNextAttribute continues from the attribute last found, so the loop visits every job-id
  // in the response once.
  for (ipp_attribute_t* a = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
       a != nullptr; a = ippFindNextAttribute(response.get(), "job-id", IPP_TAG_INTEGER))
    if (ids.contains(ippGetInteger(a, 0))) active.insert(ippGetInteger(a, 0));
  return active;
}

// Whether the message only says what the note says already: CUPS's own
// words when no reason was given ("Paused", "Rejecting Jobs").
bool SaysNoMore(const std::string& message) {
  std::string lower;
  // Only ASCII A to Z are lowered, by adding 32; every other byte is kept, so the comparison is
  // case-blind for CUPS's English words only.
  for (char c : message) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower.empty() || lower == "paused" || lower == "stopped" || lower == "rejecting jobs";
}

// For example, stopped, not accepting, with message "toner low" goes from "stopped" to "stopped,
// rejecting jobs" to "stopped, rejecting jobs: toner low". A message on a queue that prints and
// takes jobs is dropped, because the note is still empty.
std::string QueueStateNote(const QueueState& state) {
  std::string note;
  if (state.stopped) note = "stopped";
  if (!state.accepting) note += note.empty() ? "rejecting jobs" : ", rejecting jobs";
  if (!note.empty() && !SaysNoMore(state.message)) note += ": " + state.message;
  return note;
}

}  // namespace quillmark
