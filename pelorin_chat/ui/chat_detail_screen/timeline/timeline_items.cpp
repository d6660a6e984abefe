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
  return QStringLiteral("msg-") + tokenOf(message);
}

QDate TimelineItemBuilder::localDay(const ChatMessage& message) {
  return QDateTime::fromMSecsSinceEpoch(message->sentAt.millisecondsSinceEpoch(), Qt::LocalTime).date();
}

std::optional<qsizetype> TimelineItemBuilder::oldMessagesAt(const QList<ChatMessage>& messages,
                                                            const TimelineItemFacts& facts) const {
  const qsizetype m = _messages.size();
  if (!_built || m == 0 || facts.unreadAnchorId != _facts.unreadAnchorId || facts.selfChat != _facts.selfChat ||
      messages.size() < m)
    return std::nullopt;
  if (messages.constData() == _messages.constData()) return 0;  // the same list, perhaps with new ones after it
  // Messages are shared records: an unchanged one is the same record. Most
  // often the old ones start the list (new ones after them) or end it (an older page).
  qsizetype at = -1;
  const qsizetype last = messages.size() - m;
  if (messages[0] == _messages[0]) at = 0;
  else if (messages[last] == _messages[0]) at = last;
  else
    for (qsizetype i = 1; i < last && at < 0; ++i)
      if (messages[i] == _messages[0]) at = i;
  if (at < 0) return std::nullopt;
  for (qsizetype i = 1; i < m; ++i)
    if (!(messages[at + i] == _messages[i])) return std::nullopt;
  return at;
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
  _change = {};
  qsizetype from = 0;
  const std::optional<qsizetype> at = oldMessagesAt(messages, facts);
  const std::optional<QList<qsizetype>> replaced = at ? std::nullopt : replacedAt(messages, facts);
  if (at || replaced) {
    // The same messages with new ones around them, or some replaced where they
    // stood: only the new or replaced ones and the items whose appear
    // animation may have changed are looked at again.
    QVector<int> recheck;
    recheck.swap(_recheck);
    for (const int index : recheck) {
      TimelineItem& item = _list.items[index];
      const bool appeared = item.appear;
      applyAppear(item, *item.message, now);
      if (item.appear != appeared) _change.restated.append(item.key);
      noteRecheck(index, item, now);
    }
    _change.rebuilt = false;
    if (replaced) {
      replaceItems(messages, *replaced, facts, now);
      from = messages.size();
    } else {
      if (*at > 0) addOlder(messages, *at, facts, now);
      _change.olderMessages = *at;
      from = *at + _messages.size();
    }
  } else {
    _list = {};
    _list.items.reserve(messages.size() + messages.size() / 8 + 2);
    _list.indexOfKey.reserve(messages.size() + messages.size() / 8 + 2);
    _cursor = {};
    _recheck.clear();
  }
  _list.warnings.clear();
  const qsizetype before = _list.items.size();
  for (qsizetype i = from; i < messages.size(); ++i) appendMessage(messages[i], facts, now);
  _change.addedNewest = int(_list.items.size() - before);
  if (!_change.rebuilt) _change.newerMessages = messages.size() - from;
  if (!_change.rebuilt && facts.anchorId != _facts.anchorId) findAnchor(messages, facts);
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

std::optional<QList<qsizetype>> TimelineItemBuilder::replacedAt(const QList<ChatMessage>& messages,
                                                               const TimelineItemFacts& facts) const {
  if (!_built || messages.size() != _messages.size() || facts.unreadAnchorId != _facts.unreadAnchorId ||
      facts.selfChat != _facts.selfChat)
    return std::nullopt;
  QList<qsizetype> places;
  for (qsizetype i = 0; i < messages.size(); ++i) {
    const ChatMessage& now = messages[i];
    const ChatMessage& before = _messages[i];
    if (now == before) continue;
    // The item stays under its key, on its day, of its kind.
    if (now->id != before->id || tokenOf(now) != tokenOf(before) || now->sentAt != before->sentAt ||
        isSystem(now) != isSystem(before))
      return std::nullopt;
    // The item of the key is the one made for the replaced record (not a later one of the same key).
    const std::optional<int> index = _list.indexOfKey.find(bubbleKeyFor(now));
    if (!index || !_list.items.at(*index).message || !(*_list.items.at(*index).message == before)) return std::nullopt;
    places.append(i);
  }
  if (places.isEmpty()) return std::nullopt;
  return places;
}

void TimelineItemBuilder::replaceItems(const QList<ChatMessage>& messages, const QList<qsizetype>& places,
                                       const TimelineItemFacts& facts, qint64 now) {
  for (const qsizetype place : places) {
    const ChatMessage& m = messages[place];
    const int index = *_list.indexOfKey.find(bubbleKeyFor(m));
    TimelineItem& item = _list.items[index];
    const bool placeholder = item.watch == TimelineItemWatch::tombstone;
    item = messageItem(m, facts, now);
    if (placeholder && item.watch != TimelineItemWatch::tombstone) _change.placeholderDropped = true;
    if (item.kind == TimelineItemKind::message && !_recheck.contains(index)) noteRecheck(index, item, now);
    _change.restated.append(item.key);
  }
  _change.replaced = places;
}

void TimelineItemBuilder::addOlder(const QList<ChatMessage>& messages, qsizetype count, const TimelineItemFacts& facts,
                                   qint64 now) {
  // The older messages' items on their own, then the kept ones after them.
  TimelineItemList kept = std::move(_list);
  const Cursor newest = _cursor;
  QVector<int> keptRecheck = std::move(_recheck);
  _list = {};
  _cursor = {};
  _recheck = {};
  for (qsizetype i = 0; i < count; ++i) appendMessage(messages[i], facts, now);
  // The kept list's first day chip moves up when the older ones end on its day.
  const int drop = !kept.items.isEmpty() && kept.items.first().kind == TimelineItemKind::dayChip &&
                           _cursor.previousDay == kept.items.first().day
                       ? 1
                       : 0;
  const int added = int(_list.items.size());
  const int shift = added - drop;
  if (drop) kept.indexOfKey.remove(kept.items.first().key);
  kept.indexOfKey.shift(shift);
  // A key twice in the list is found at its newest item, as in a whole build.
  kept.indexOfKey.takeMissing(_list.indexOfKey);
  kept.items.remove(0, drop);
  kept.items.insert(0, added, TimelineItem{});
  for (int i = 0; i < added; ++i) kept.items[i] = std::move(_list.items[i]);
  if (_list.anchorIndex) kept.anchorIndex = _list.anchorIndex;
  else if (kept.anchorIndex) kept.anchorIndex = *kept.anchorIndex + shift;
  for (const int index : keptRecheck) _recheck.append(index + shift);
  const bool dividerAdded = _cursor.dividerAdded || newest.dividerAdded;
  _list = std::move(kept);
  _cursor = newest;
  _cursor.dividerAdded = dividerAdded;
  _change.droppedOldest = drop;
  _change.addedOldest = added;
}

void TimelineItemBuilder::findAnchor(const QList<ChatMessage>& messages, const TimelineItemFacts& facts) {
  // The items stay; the anchor is the last item of the centre message, as a whole build finds it.
  _list.anchorIndex.reset();
  if (!facts.anchorId) return;
  for (qsizetype i = messages.size() - 1; i >= 0; --i) {
    if (messages[i]->id != *facts.anchorId) continue;
    if (const std::optional<int> at = _list.indexOfKey.find(bubbleKeyFor(messages[i]))) _list.anchorIndex = *at;
    return;
  }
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
  const auto startOf = [](const QDate& day) { return QDateTime(day, QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch(); };
  if (sentMs < at.dayStartMs || sentMs >= at.dayEndMs) {
    // Most often the message falls on the next day, which starts where the
    // cached one ended: one conversion instead of three.
    const QDate next = at.day.addDays(1);
    const qint64 nextEndMs = at.dayEndMs >= at.dayStartMs && sentMs >= at.dayEndMs ? startOf(next.addDays(1)) : -1;
    if (sentMs < nextEndMs) {
      at.day = next;
      at.dayStartMs = at.dayEndMs;
      at.dayEndMs = nextEndMs;
    } else {
      at.day = localDay(m);
      at.dayStartMs = startOf(at.day);
      at.dayEndMs = startOf(at.day.addDays(1));
      if (sentMs < at.dayStartMs || sentMs >= at.dayEndMs) at.dayEndMs = at.dayStartMs - 1;  // a gap day: no caching
    }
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
  TimelineItem item = messageItem(m, facts, now);
  const bool message = item.kind == TimelineItemKind::message;
  push(std::move(item));
  if (message) noteRecheck(items.size() - 1, items.last(), now);
}

TimelineItem TimelineItemBuilder::messageItem(const ChatMessage& m, const TimelineItemFacts& facts, qint64 now) {
  TimelineItem item;
  item.message = m;
  item.key = bubbleKeyFor(m);
  if (isSystem(m)) {
    item.kind = TimelineItemKind::systemChip;
    const std::optional<SystemMessageMeta> meta = SystemMessageMeta::tryParse(m->meta);
    if (meta && meta->type == QLatin1String("message_pinned") && meta->messageId && !meta->messageId->isEmpty())
      item.pinnedJumpTarget = *meta->messageId;
    return item;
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
  return item;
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
