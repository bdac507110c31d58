// One print job as the documents drew it: its pages and, on each, every
// text, outline and line in drawing order, in page millimetres. Printers
// receive a job only when the document has ended it, so a job abandoned
// part-way never reaches them.
#ifndef QUILLMARK_JOB_JOB_H_
#define QUILLMARK_JOB_JOB_H_

#include <string>
#include <vector>

#include "job/text_metrics.h"

namespace quillmark {

struct PageItem {
  enum class Kind { kText, kRectangle, kLine };
  Kind kind = Kind::kText;
  float x = 0, y = 0;  // text: top-left corner of the line; drawings: start
  float width = 0;     // text: printed width; rectangle: width; line: dx
  float height = 0;    // rectangle: height; line: dy
  FontSpec font;       // text only
  std::string text;    // UTF-8, as printed (PrintableText)
};

struct Page {
  std::vector<PageItem> items;
};

struct Job {
  std::string title;  // "<document name> <line number>"
  std::vector<Page> pages;
};

}  // namespace quillmark

#endif  // QUILLMARK_JOB_JOB_H_
