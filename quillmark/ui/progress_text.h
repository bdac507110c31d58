// How far a run with a known number of records has got, in the words both
// front ends show, e.g.
//   1,095 of 4,000 (27%), about 2 min left
// and the bar of the terminal's progress line, e.g. [#####...............].
#ifndef QUILLMARK_UI_PROGRESS_TEXT_H_
#define QUILLMARK_UI_PROGRESS_TEXT_H_

#include <cstdint>
#include <string>

namespace quillmark {

// A count with commas between groups of three digits: "4,000".
std::string GroupedCount(std::int64_t count);

// "<printed> of <total> (<percent>%)" and, once something is printed, the
// time left at the rate so far. A percent is rounded down, so that 100% is
// only shown when every record is printed. total is not 0.
std::string ProgressText(std::int64_t printed, std::int64_t total, double seconds_so_far);

// The part done of width cells filled with '#', the rest with '.', in
// square brackets.
std::string ProgressBar(std::int64_t printed, std::int64_t total, int width);

}  // namespace quillmark

#endif  // QUILLMARK_UI_PROGRESS_TEXT_H_
