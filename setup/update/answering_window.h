// A copy of a large file takes seconds: the window must go on repainting
// and answering its windowing system meanwhile, or the desktop greys it out
// as hung. The copy goes to a thread of its own, and this thread, the
// window's, lets the window process its events until the copy has ended.
// Only one thread works on the files at a time: the window's waits.
#ifndef SETUP_UPDATE_ANSWERING_WINDOW_H_
#define SETUP_UPDATE_ANSWERING_WINDOW_H_

#include <chrono>
#include <functional>

#include "ui/front_end.h"

namespace setup {

// How long `work` may run before the window is first let process its
// events, and how often then.
inline constexpr std::chrono::milliseconds kAnswerEvery{50};

// Runs `work` to its end on a second thread and returns, or throws what it
// threw, here.
void RunWhileAnswering(ProgressWindow& window, const std::function<void()>& work);

}  // namespace setup

#endif  // SETUP_UPDATE_ANSWERING_WINDOW_H_
