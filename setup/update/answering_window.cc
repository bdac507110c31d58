#include "update/answering_window.h"

#include <future>
#include <system_error>

namespace setup {

// Where no thread can be started (the account's limit reached), the work
// runs here, as it would without a window.
void RunWhileAnswering(ProgressWindow& window, const std::function<void()>& work) {
  std::future<void> done;
  try {
    done = std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    work();
    return;
  }
  while (done.wait_for(kAnswerEvery) != std::future_status::ready) window.ProcessPendingEvents();
  done.get();
}

}  // namespace setup
