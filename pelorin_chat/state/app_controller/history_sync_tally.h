#pragma once
// The counters of one history re-verification run or manual sync, filled by
// the paging, the merge and the prunes, and shown as a HistorySyncStatus.

#include <QHash>
#include <QString>

#include "state/history_sync_status.h"

namespace app {

struct HistorySyncTally {
  int chatsDone = 0;
  int chatsTotal = 0;
  int messagesFetched = 0;
  int chatsRemoved = 0;
  int messagesChanged = 0;
  int messagesAdded = 0;
  // Messages removed or newly marked deleted, per chat.
  QHash<QString, int> removedByChat;

  int messagesRemoved() const {
    int sum = 0;
    for (int n : removedByChat) sum += n;
    return sum;
  }
  void addRemoved(const QString& chatId, int count) {
    if (count > 0) removedByChat[chatId] += count;
  }
  HistorySyncStatus snapshot(bool interrupted, bool running) const {
    HistorySyncStatus s;
    s.running = running;
    s.chatsDone = chatsDone;
    s.chatsTotal = chatsTotal;
    s.messagesChecked = messagesFetched;
    s.chatsRemoved = chatsRemoved;
    s.messagesRemoved = messagesRemoved();
    s.chatsWithRemovals = int(removedByChat.size());
    s.messagesChanged = messagesChanged;
    s.messagesAdded = messagesAdded;
    s.interrupted = interrupted;
    return s;
  }
};

}  // namespace app
