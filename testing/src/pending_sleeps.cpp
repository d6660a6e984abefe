/*
 * Resumes sleeping coroutines when their clock timer fires, or all of them at once in end().
 */
#include "testing/pending_sleeps.h"

#include <utility>

namespace testing_support {

void PendingSleeps::start(app::Clock& clock, std::chrono::milliseconds delay, std::coroutine_handle<> sleeper) {
  const quint64 key = ++_next;
  _pending.emplace(key, sleeper);
  clock.startTimer(delay, [this, key] {
    // Taking the handle out first means it is resumed once, even if end() came before the timer.
    auto node = _pending.extract(key);
    if (node) node.mapped().resume();
  });
}

void PendingSleeps::end() {
  // The map is emptied before the walk, so a resumed coroutine may start a new sleep without
  // disturbing the loop.
  for (auto& [key, sleeper] : std::exchange(_pending, {})) sleeper.resume();
}

}  // namespace testing_support
