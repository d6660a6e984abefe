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

bool TimelineItemBuilder::canResume(const QList<ChatMessage>& messages, const TimelineItemFacts& facts) const {
  if (!_built || facts.anchorId != _facts.anchorId || facts.unreadAnchorId != _facts.unreadAnchorId ||
      facts.selfChat != _facts.selfChat || messages.size() < _messages.size())
    return false;
  // Messages are shared records: an unchanged one is the same record.
  for (qsizetype i = 0; i < _messages.size(); ++i)
    if (!(messages[i] == _messages[i])) return false;
  return true;
}

void TimelineItemBuilder::applyAppear(TimelineItem& item, const ChatMessage& m, qint64 now) {
  // Only messages that are new when first shown animate in, and only for
  // the window after that first sight: history pages and reopened chats do not.
  const QString token = tokenOf(m);
  auto seen = _firstSeenAtMicros.constFind(token);
  if (seen == _firstSeenAtMicros.constEnd()) {
    item.appear = std::llabs(now - m->sentAt.microsecondsSinceEpoch()) < kAppearWindowMs * 1000;
    if (item.appear) _firstSeenAtMicros.insert(token, now);
  } else {
    item.appear = now - seen.value() < kAppearWindowMs * 1000;
  }
  item.appearKey = item.appear ? QStringLiteral("appear-") + token : QString();
  item.appearAlignRight = item.appear && m->isMe;
}

const TimelineItemList& TimelineItemBuilder::build(const QList<ChatMessage>& messages, const TimelineItemFacts& facts) {
  const qint64 now = _clock.nowMicros();
  qsizetype from = 0;
  if (canResume(messages, facts)) {
    // The same messages with new ones after them: only the new ones and the
    // items whose appear animation may have changed are looked at again.
    from = _messages.size();
    QVector<int> recheck;
    recheck.swap(_recheck);
    for (const int index : recheck) {
      TimelineItem& item = _list.items[index];
      applyAppear(item, *item.message, now);
      noteRecheck(index, item, now);
    }
  } else {
    _list = {};
    _list.items.reserve(messages.size() + messages.size() / 8 + 2);
    _list.indexOfKey.reserve(messages.size() + messages.size() / 8 + 2);
    _cursor = {};
    _recheck.clear();
  }
  _list.warnings.clear();
  for (qsizetype i = from; i < messages.size(); ++i) appendMessage(messages[i], facts, now);
  if (facts.unreadAnchorId && !_cursor.dividerAdded) {
    const QString line = QStringLiteral("[ChatDetail/Unread] WARNING firstUnreadId=") + *facts.unreadAnchorId +
                         QStringLiteral(" not found among ") + QString::number(messages.size()) +
                         QStringLiteral(" messages — divider NOT shown");
    qDebug().noquote() << line;
    _list.warnings.append(line);
  }
  _messages = messages;
  _facts = facts;
  _built = true;
  return _list;
}

void TimelineItemBuilder::noteRecheck(int index, const TimelineItem& item, qint64 now) {
  // Appearing items, and messages that may still become new (a send time
  // ahead of the clock), are looked at again on the next build.
  if (item.appear || (*item.message)->sentAt.microsecondsSinceEpoch() > now - kAppearWindowMs * 1000)
    _recheck.append(index);
}

void TimelineItemBuilder::push(TimelineItem&& item) {
  _list.indexOfKey.insert(item.key, _list.items.size());
  _list.items.append(std::move(item));
}

void TimelineItemBuilder::appendMessage(const ChatMessage& m, const TimelineItemFacts& facts, qint64 now) {
  QVector<TimelineItem>& items = _list.items;
  Cursor& at = _cursor;
  // The local day's bounds as instants: messages come in order, so most of
  // them fall in the day before and skip the local-time conversion.
  const qint64 sentMs = m->sentAt.millisecondsSinceEpoch();
  if (sentMs < at.dayStartMs || sentMs >= at.dayEndMs) {
    at.day = localDay(m);
    at.dayStartMs = QDateTime(at.day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    at.dayEndMs = QDateTime(at.day.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    if (sentMs < at.dayStartMs || sentMs >= at.dayEndMs) at.dayEndMs = at.dayStartMs - 1;  // a gap day: no caching
  }
  if (at.day != at.previousDay) {
    TimelineItem chip;
    chip.kind = TimelineItemKind::dayChip;
    chip.day = at.day;
    chip.key = dayChipKey(at.day);
    push(std::move(chip));
    at.previousDay = at.day;
  }
  if (facts.unreadAnchorId && *facts.unreadAnchorId == m->id) {
    TimelineItem divider;
    divider.kind = TimelineItemKind::unreadDivider;
    divider.key = kUnreadDividerKey;
    push(std::move(divider));
    at.dividerAdded = true;
  }
  if (facts.anchorId && *facts.anchorId == m->id) _list.anchorIndex = items.size();

  TimelineItem item;
  item.message = m;
  item.key = bubbleKeyFor(m);
  if (isSystem(m)) {
    item.kind = TimelineItemKind::systemChip;
    const std::optional<SystemMessageMeta> meta = SystemMessageMeta::tryParse(m->meta);
    if (meta && meta->type == QLatin1String("message_pinned") && meta->messageId && !meta->messageId->isEmpty())
      item.pinnedJumpTarget = *meta->messageId;
    push(std::move(item));
    return;
  }
  applyAppear(item, m, now);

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
  push(std::move(item));
  noteRecheck(items.size() - 1, items.last(), now);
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
