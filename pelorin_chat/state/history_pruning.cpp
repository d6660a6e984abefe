/*
 * Compares the cached messages with the server's answer, with clear boundaries or with sets of
 * chat ids, and returns the ids that qualify. The cache is read and left unchanged, so removing
 * anything is up to the caller. The set that cachedServerMessageIds gives fits
 * messagesBelowServerHistory, which reads the cache again for the send times.
 */
#include "state/history_pruning.h"

namespace app {

namespace {
bool isServerMessage(const ChatMessage& m) { return !m.id().isEmpty() && !m.isLocal(); }
}  // namespace

QSet<QString> cachedServerMessageIds(const MessageCache& messages, const QString& chatId) {
  return cachedServerMessageIds(messages.chat(chatId));
}

QSet<QString> cachedServerMessageIds(const MessageList& chatMessages) {
  QSet<QString> ids;
  chatMessages.forEach([&](const ChatMessage& m) {
    if (isServerMessage(m)) ids.insert(m.id());
  });
  return ids;
}

QSet<QString> messagesBelowServerHistory(const QSet<QString>& cachedServerIds, const QString& chatId,
                                         const MessageCache& messages, const std::optional<DateTime>& boundary,
                                         const QSet<QString>& returnedIds) {
  // Candidates come from the given set, so a message cached after that set was taken cannot be
  // reported as missing.
  QSet<QString> missing;
  for (const QString& id : cachedServerIds) {
    if (!returnedIds.contains(id)) missing.insert(id);
  }
  if (missing.isEmpty()) return missing;
  QSet<QString> result;
  messages.chat(chatId).forEach([&](const ChatMessage& m) {
    if (!missing.contains(m.id())) return;
    // With a boundary of 10:00, a missing message sent at 09:59 is reported and one sent at
    // exactly 10:00 stays.
    if (!boundary || m.sentAt().isBefore(*boundary)) result.insert(m.id());
  });
  return result;
}

QMap<QString, QSet<QString>> messagesBelowClearBoundary(const QMap<QString, DateTime>& boundaries,
                                                        const MessageCache& messages) {
  QMap<QString, QSet<QString>> result;
  for (auto it = boundaries.cbegin(); it != boundaries.cend(); ++it) {
    QSet<QString> ids;
    messages.chat(it.key()).forEach([&](const ChatMessage& m) {
      // Inclusive, unlike the test above: a message sent exactly at the boundary counts as
      // cleared.
      if (!m.isLocal() && !m.sentAt().isAfter(it.value())) ids.insert(m.id());
    });
    if (!ids.isEmpty()) result.insert(it.key(), ids);
  }
  return result;
}

std::optional<DateTime> laterClearBoundary(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  if (!a) return b;
  if (!b) return a;
  // Equal boundaries give a.
  return b->isAfter(*a) ? b : a;
}

QSet<QString> orphanedMessageChatIds(const QSet<QString>& keep, const QSet<QString>& keepToo,
                                     const MessageCache& messages) {
  QSet<QString> orphaned;
  for (const QString& chatId : messages.chatIds()) {
    // A chat that holds nothing but local messages is not orphaned either, so unsent text
    // survives.
    if (chatId.isEmpty() || keep.contains(chatId) || keepToo.contains(chatId)) continue;
    bool hasServerMessage = false;
    messages.chat(chatId).forEach([&](const ChatMessage& m) { hasServerMessage |= isServerMessage(m); });
    if (hasServerMessage) orphaned.insert(chatId);
  }
  return orphaned;
}

}  // namespace app
