#pragma once
// The progress record of a history re-verification run.

#include <QString>
#include <optional>

namespace app {

struct HistorySyncStatus {
  bool running = false;
  int chatsDone = 0;
  int chatsTotal = 0;
  int messagesChecked = 0;
  int chatsRemoved = 0;
  int messagesRemoved = 0;
  int chatsWithRemovals = 0;
  int messagesChanged = 0;
  int messagesAdded = 0;
  bool interrupted = false;
  bool failed = false;
  std::optional<QString> error;

  friend bool operator==(const HistorySyncStatus&, const HistorySyncStatus&) = default;

  // A run that was cut short: counters kept, error dropped.
  HistorySyncStatus stopped() const {
    HistorySyncStatus s = *this;
    s.running = false;
    s.interrupted = true;
    s.failed = false;
    s.error.reset();
    return s;
  }
};

}  // namespace app
