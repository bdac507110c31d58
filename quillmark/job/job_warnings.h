// What a finished job shows of its record's fields that the user would not
// see without looking hard at the paper: characters no installed face can
// draw (left as empty gaps), text past the paper's edges (cut off), text
// cut for holding more than a line can print, and text over other text
// (unreadable). The job is printed as the form lays it out all the same;
// these are told so that nothing vanishes silently.
//
// Only the record's fields are judged: the form's own words may touch and
// sit close by design, and rectangles and lines never count, since texts
// sit inside boxes by design.
#ifndef QUILLMARK_JOB_JOB_WARNINGS_H_
#define QUILLMARK_JOB_JOB_WARNINGS_H_

#include <string>
#include <vector>

#include "job/job.h"
#include "job/printer.h"
#include "job/text_metrics.h"

namespace quillmark {

struct JobWarning {
  enum class Kind {
    kUndrawable,  // characters: each once, in the order they appear
    kPastEdge,    // the field's ink reaches beyond an edge of the printable area
    kOverlap,     // other_text: the text item its box crosses, as printed
    kCut,         // visible characters left out: more than a text item holds
  };
  Kind kind = Kind::kUndrawable;
  int field = -1;  // numbered from 0, as the record counts them
  std::u32string characters;
  std::string other_text;

  bool operator==(const JobWarning&) const = default;
};

// The warnings of a job, page by page, then item by item in drawing order,
// then by the fields of an item in the order of its text; each warning once
// (an ETP summary's two copies, or an employee sheet's repeated top, say
// the same thing on every page).
//
// A text's box reaches from its top to its baseline plus the face's
// descent, and along its line over its ink (blanks at its ends carry none).
// Two texts overlap when their boxes cross along the line and share at
// least half the height of the smaller one: boxes that only touch, or a
// small label set just under a field, do not. Of two texts that overlap,
// the one drawn first speaks when it holds a field, naming its first field
// whose own box reaches into the other; otherwise the other one does. A
// line composed of several fields names, for characters no face draws,
// each field that holds them, and for an edge each field that reaches past
// it. The edge is that of the printer's printable area (all of A4 for PDF
// files); a field cut off at the paper's edge still counts whole.
std::vector<JobWarning> CheckJob(const Job& job, PageArea area, TextMetrics& metrics);

}  // namespace quillmark

#endif  // QUILLMARK_JOB_JOB_WARNINGS_H_
