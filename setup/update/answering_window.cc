#include "update/answering_window.h"

#include <future>

namespace setup {

void RunWhileAnswering(ProgressWindow& window, const std::function<void()>& work) {
  std::future<void> done = std::async(std::launch::async, work);
  while (done.wait_for(kAnswerEvery) != std::future_status::ready) window.ProcessPendingEvents();
  done.get();
}

}  // namespace setup
