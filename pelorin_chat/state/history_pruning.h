#pragma once
// Set computations over the flat message cache that decide which cached
// messages and chats are gone from the server or lie below a chat's clear
// boundary. Local ("local-") messages are never candidates.

#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

#include "models/message_list.h"

namespace app {

QSet<QString> cachedServerMessageIds(const MessageCache& messages, const QString& chatId);
QSet<QString> cachedServerMessageIds(const MessageList& chatMessages);

// The cached ids the server did not return, of messages of that chat sent
// strictly before the boundary (all of them without one).
QSet<QString> messagesBelowServerHistory(const QSet<QString>& cachedServerIds, const QString& chatId,
                                         const MessageCache& messages, const std::optional<DateTime>& boundary,
                                         const QSet<QString>& returnedIds);

// Per chat, the server messages sent at or before its clear boundary.
QMap<QString, QSet<QString>> messagesBelowClearBoundary(const QMap<QString, DateTime>& boundaries,
                                                        const MessageCache& messages);

std::optional<DateTime> laterClearBoundary(const std::optional<DateTime>& a, const std::optional<DateTime>& b);

// Chats that have server messages in the cache but are in neither set.
QSet<QString> orphanedMessageChatIds(const QSet<QString>& keep, const QSet<QString>& keepToo,
                                     const MessageCache& messages);

}  // namespace app
