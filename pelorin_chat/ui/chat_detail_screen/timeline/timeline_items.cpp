#include "ui/chat_detail_screen/timeline/timeline_items.h"

#include <QDebug>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>

#include "models/message_meta.h"

namespace app {

namespace {

bool incomingForReading(const ChatMessage& m, bool selfChat) { return !m->isMe || selfChat; }

bool isSystem(const ChatMessage& m) { return m->type && m->type->toLower() == QLatin1String("system"); }

}  // namespace

QString TimelineItemBuilder::tokenOf(const ChatMessage& message) {
  return message->clientToken && !message->clientToken->isEmpty() ? *message->clientToken : message->id;
}

QString TimelineItemBuilder::bubbleKeyFor(const ChatMessage& message) {
  const QString token = tokenOf(message);
  auto found = _bubbleKeys.constFind(token);
  if (found == _bubbleKeys.constEnd()) found = _bubbleKeys.insert(token, QStringLiteral("msg-") + token);
  return found.value();
}

QDate TimelineItemBuilder::localDay(const ChatMessage& message) {
  return QDateTime::fromMSecsSinceEpoch(message->sentAt.millisecondsSinceEpoch(), Qt::LocalTime).date();
}

TimelineItemList TimelineItemBuilder::build(const QList<ChatMessage>& messages, const TimelineItemFacts& facts) {
  TimelineItemList out;
  out.items.reserve(messages.size() + messages.size() / 8 + 2);
  const qint64 now = _clock.nowMicros();
  bool dividerAdded = false;
  std::optional<QDate> previousDay;
  // The local day's bounds as instants: messages come in order, so most of
  // them fall in the day before and skip the local-time conversion.
  qint64 dayStartMs = 0, dayEndMs = -1;
  QDate day;
  for (const ChatMessage& m : messages) {
    const qint64 sentMs = m->sentAt.millisecondsSinceEpoch();
    if (sentMs < dayStartMs || sentMs >= dayEndMs) {
      day = localDay(m);
      dayStartMs = QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
      dayEndMs = QDateTime(day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
      if (sentMs < dayStartMs || sentMs >= dayEndMs) dayEndMs = dayStartMs - 1;  // a gap day: no caching
    }
    if (day != previousDay) {
      TimelineItem chip;
      chip.kind = TimelineItemKind::dayChip;
      chip.day = day;
      chip.key = dayChipKey(day);
      out.items.append(std::move(chip));
      previousDay = day;
    }
    if (facts.unreadAnchorId && *facts.unreadAnchorId == m->id) {
      TimelineItem divider;
      divider.kind = TimelineItemKind::unreadDivider;
      divider.key = kUnreadDividerKey;
      out.items.append(std::move(divider));
      dividerAdded = true;
    }
    if (facts.anchorId && *facts.anchorId == m->id) out.anchorIndex = out.items.size();

    TimelineItem item;
    item.message = m;
    item.key = bubbleKeyFor(m);
    if (isSystem(m)) {
      item.kind = TimelineItemKind::systemChip;
      const std::optional<SystemMessageMeta> meta = SystemMessageMeta::tryParse(m->meta);
      if (meta && meta->type == QLatin1String("message_pinned") && meta->messageId && !meta->messageId->isEmpty())
        item.pinnedJumpTarget = *meta->messageId;
      out.items.append(std::move(item));
      continue;
    }

    // Only messages that are new when first shown animate in, and only for
    // the window after that first sight: history pages and reopened chats do not.
    const QString token = tokenOf(m);
    auto seen = _firstSeenAtMicros.constFind(token);
    if (seen == _firstSeenAtMicros.constEnd()) {
      if (std::llabs(now - m->sentAt.microsecondsSinceEpoch()) < kAppearWindowMs * 1000) {
        _firstSeenAtMicros.insert(token, now);
        item.appear = true;
      }
    } else {
      item.appear = now - seen.value() < kAppearWindowMs * 1000;
    }
    if (item.appear) {
      item.appearKey = QStringLiteral("appear-") + token;
      item.appearAlignRight = m->isMe;
    }

    const bool incoming = incomingForReading(m, facts.selfChat);
    const bool deleted = m->status == ChatMessageStatus::deleted;
    if (deleted && (incoming || m->state == ChatMessageState::read)) {
      item.watch = TimelineItemWatch::tombstone;
      item.watchKey = QStringLiteral("tombstone-") + m->id;
    } else if (!deleted && incoming &&
               (m->state == ChatMessageState::created || m->state == ChatMessageState::delivered)) {
      item.watch = TimelineItemWatch::readVisibility;
      item.watchKey = QStringLiteral("read-vd-") + m->id;
    }
    out.items.append(std::move(item));
  }
  if (facts.unreadAnchorId && !dividerAdded) {
    const QString line = QStringLiteral("[ChatDetail/Unread] WARNING firstUnreadId=") + *facts.unreadAnchorId +
                         QStringLiteral(" not found among ") + QString::number(messages.size()) +
                         QStringLiteral(" messages — divider NOT shown");
    qDebug().noquote() << line;
    out.warnings.append(line);
  }
  return out;
}

QString formatTimelineTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("HH:mm")); }

QString formatTimelineDate(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

QList<TimelineDateEntry> timelineDateEntries(const QList<ChatMessage>& messages) {
  QList<TimelineDateEntry> out;
  QSet<QDate> seen;
  for (const ChatMessage& m : messages) {
    const QDate day = TimelineItemBuilder::localDay(m);
    if (seen.contains(day)) continue;
    seen.insert(day);
    out.append({day, m->id, m->sentAt});
  }
  std::stable_sort(out.begin(), out.end(), [](const TimelineDateEntry& a, const TimelineDateEntry& b) { return a.day > b.day; });
  return out;
}

TombstoneStoreAction TombstoneDismissals::apply(const ChatMessage& m, TombstoneDismissReason reason, bool selfChat) {
  const bool deleted = m->status == ChatMessageStatus::deleted;
  const bool read = m->state == ChatMessageState::read;
  if (reason == TombstoneDismissReason::ownReadVisible && (!m->isMe || !deleted || !read))
    return TombstoneStoreAction::none;
  if (_ids.contains(m->id)) return TombstoneStoreAction::none;
  _ids.insert(m->id);
  const bool incoming = incomingForReading(m, selfChat);
  switch (reason) {
    case TombstoneDismissReason::ownReadVisible:
      return TombstoneStoreAction::dismissReadDeletedTombstone;
    case TombstoneDismissReason::animated:
      return incoming ? TombstoneStoreAction::markMessageRead : TombstoneStoreAction::dismissReadDeletedTombstone;
    case TombstoneDismissReason::silent:
      // A deleted incoming message that was never read gets its read mark
      // instead of vanishing, or the server would keep counting it unread;
      // the store drops it once it is read.
      if (incoming && !read) return TombstoneStoreAction::markMessageRead;
      return TombstoneStoreAction::purgeDeletedTombstoneSilent;
  }
  return TombstoneStoreAction::none;
}

}  // namespace app
