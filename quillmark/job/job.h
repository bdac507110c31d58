// One print job as the documents drew it: its pages and, on each, every
// text, outline and line in drawing order, in page millimetres. Printers
// receive a job only when the document has ended it, so a job abandoned
// part-way never reaches them.
#ifndef QUILLMARK_JOB_JOB_H_
#define QUILLMARK_JOB_JOB_H_

#include <cstddef>
#include <string>
#include <vector>

#include "job/text_metrics.h"

namespace quillmark {

// A field of the record in a text item, for the checks on a finished job.
struct PlacedField {
  int field = -1;  // numbered from 0, as the record counts them
  // Its bytes in the item's text; only what reached onto the paper, so
  // empty when all of it lies beyond an edge.
  std::size_t begin = 0, end = 0;
  // Where its ink stands on the line as laid out, whether or not it reached
  // onto the paper: from the start of its first character that is not a
  // blank to the end of its last. Blanks at either end carry no ink.
  float left = 0, right = 0;
  // Visible characters of it were left out: more text on the paper than
  // a text item holds (kMaxShapedBytes).
  bool cut = false;
};

struct PageItem {
  enum class Kind { kText, kRectangle, kLine };
  Kind kind = Kind::kText;
  float x = 0, y = 0;  // text: top-left corner of the line; drawings: start
  float width = 0;     // text: printed width; rectangle: width; line: dx
  float height = 0;    // rectangle: height; line: dy
  FontSpec font;       // text only
  std::string text;    // UTF-8, as printed (PrintableText)
  // Text only: the record's fields it holds, in the order of the text; none
  // for the form's own words or fields that are blank. A text that lies
  // wholly off the paper is kept, empty, when it holds a field.
  std::vector<PlacedField> fields;
};

struct Page {
  std::vector<PageItem> items;
};

struct Job {
  std::string title;  // "<document name> <line number>"
  // Its place among the jobs a run of the whole file gives, from 1, and
  // the payee's name as the document prints it: what PDF files are named by.
  int number = 0;
  std::string payee;
  // How the job is found in a file of many jobs (its bookmark there):
  // "0003 NGUYEN Thanh - PAYG payment summary".
  std::string bookmark;
  std::vector<Page> pages;
};

}  // namespace quillmark

#endif  // QUILLMARK_JOB_JOB_H_
