#pragma once
// The chat's messages turned into the timeline's flat item list: day chips
// per local day, the unread divider above its message, system chips and
// message items with their wrappers (appear animation, deleted placeholder,
// read visibility). Keys persist for the life of the screen so rows, chips
// and animations stay stable across rebuilds.

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"

namespace app {

enum class TimelineItemKind { dayChip, unreadDivider, systemChip, message };

// The wrapper that watches a message item, if any.
enum class TimelineItemWatch {
  none,
  tombstone,       // a deleted-message placeholder, key "tombstone-" + id
  readVisibility,  // an unread incoming message, key "read-vd-" + id
};

struct TimelineItem {
  TimelineItemKind kind = TimelineItemKind::message;
  QString key;                         // the row's stable key
  QDate day;                           // day chips
  std::optional<ChatMessage> message;  // system chips and messages
  QString pinnedJumpTarget;            // a tappable "message_pinned" chip: the message it jumps to
  bool appear = false;                 // runs the appear animation
  QString appearKey;
  bool appearAlignRight = false;       // own messages grow from the bottom right
  TimelineItemWatch watch = TimelineItemWatch::none;
  QString watchKey;
};

// What one build reads besides the messages.
struct TimelineItemFacts {
  std::optional<QString> anchorId;        // the centre message (none while search filters)
  std::optional<QString> unreadAnchorId;  // the first unread message
  bool selfChat = false;
};

// Item indexes by row key. Items added at the oldest end shift every index:
// the shift is one offset, not a pass over the keys.
class TimelineKeyIndex {
 public:
  std::optional<int> find(const QString& key) const {
    const auto at = _stored.constFind(key);
    if (at == _stored.constEnd()) return std::nullopt;
    return *at + _offset;
  }
  int value(const QString& key, int fallback = -1) const { return find(key).value_or(fallback); }
  bool contains(const QString& key) const { return _stored.contains(key); }
  qsizetype size() const { return _stored.size(); }
  void reserve(qsizetype count) { _stored.reserve(count); }
  void insert(const QString& key, int index) { _stored.insert(key, index - _offset); }
  void remove(const QString& key) { _stored.remove(key); }
  // Every index moves by `by`.
  void shift(int by) { _offset += by; }
  // Takes the keys of `older` that this index lacks, at their own indexes.
  void takeMissing(const TimelineKeyIndex& older) {
    for (auto it = older._stored.cbegin(); it != older._stored.cend(); ++it)
      if (!_stored.contains(it.key())) insert(it.key(), *it + older._offset);
  }

 private:
  QHash<QString, int> _stored;  // index less the offset
  int _offset = 0;
};

struct TimelineItemList {
  QVector<TimelineItem> items;
  std::optional<int> anchorIndex;  // the anchor message's item
  QStringList warnings;            // console lines written by the build
  TimelineKeyIndex indexOfKey;     // item index by row key
};

// How the last build's items became the new ones: unless rebuilt, the new
// list is `addedOldest` items, the old ones less the `droppedOldest` oldest
// (a day chip that moved up into the added ones), then `addedNewest` items.
// Kept items keep their message records, but for `replaced`; `restated`
// holds the keys of those whose appear state changed, and of the replaced.
struct TimelineItemChange {
  bool rebuilt = true;
  int droppedOldest = 0;
  int addedOldest = 0;
  int addedNewest = 0;
  QStringList restated;
  // The places among the messages of the records that replaced the last
  // build's there (a state change: same id, key, time and kind), whose items
  // were made again where they stood.
  QList<qsizetype> replaced;
  bool placeholderDropped = false;  // a replaced item lost its deleted-message placeholder
  // The messages before and after the last build's ones.
  qsizetype olderMessages = 0, newerMessages = 0;
};

class TimelineItemBuilder {
 public:
  static constexpr qint64 kAppearWindowMs = 2000;
  static inline const QString kUnreadDividerKey = QStringLiteral("chat-unread-divider");

  explicit TimelineItemBuilder(Clock& clock) : _clock(clock) {}

  // The items of the messages (oldest first), valid until the next build.
  // The same messages as last time with new ones before or after them (an
  // incoming message, an older page) only add the new items; messages replaced
  // where they stood by records of the same id, key, time and kind (a state
  // change) only make their own items again; another centre message only
  // moves the anchor.
  const TimelineItemList& build(const QList<ChatMessage>& messages, const TimelineItemFacts& facts);
  const TimelineItemList& list() const { return _list; }
  const TimelineItemChange& lastChange() const { return _change; }

  // One key per message, by client token when it has one, else by id, so the
  // key stays when the server id replaces the local one.
  static QString bubbleKeyFor(const ChatMessage& message);
  // The local calendar day of a message.
  static QDate localDay(const ChatMessage& message);
  static QString dayChipKey(const QDate& day) { return QStringLiteral("day-") + day.toString(Qt::ISODate); }

 private:
  static QString tokenOf(const ChatMessage& message);
  // Where the last build's messages start among the new ones, when they are all there in a row.
  std::optional<qsizetype> oldMessagesAt(const QList<ChatMessage>& messages, const TimelineItemFacts& facts) const;
  // The places of the messages replaced where they stood, when nothing else changed.
  std::optional<QList<qsizetype>> replacedAt(const QList<ChatMessage>& messages, const TimelineItemFacts& facts) const;
  void replaceItems(const QList<ChatMessage>& messages, const QList<qsizetype>& places, const TimelineItemFacts& facts,
                    qint64 now);
  void addOlder(const QList<ChatMessage>& messages, qsizetype count, const TimelineItemFacts& facts, qint64 now);
  void findAnchor(const QList<ChatMessage>& messages, const TimelineItemFacts& facts);
  void push(TimelineItem&& item);
  void appendMessage(const ChatMessage& message, const TimelineItemFacts& facts, qint64 now);
  // The item of a message itself (a system chip or a message with its watch).
  TimelineItem messageItem(const ChatMessage& message, const TimelineItemFacts& facts, qint64 now);
  void applyAppear(TimelineItem& item, const ChatMessage& message, qint64 now);
  void noteRecheck(int index, const TimelineItem& item, qint64 now);

  // Where the last build stopped, so that it can go on with new messages.
  struct Cursor {
    std::optional<QDate> previousDay;
    QDate day;
    qint64 dayStartMs = 0, dayEndMs = -1;
    bool dividerAdded = false;
  };
  Clock& _clock;
  bool _built = false;
  QList<ChatMessage> _messages;
  TimelineItemFacts _facts;
  TimelineItemList _list;
  TimelineItemChange _change;
  Cursor _cursor;
  QVector<int> _recheck;  // items whose appear state may change
  QHash<QString, qint64> _firstSeenAtMicros;  // token → when it was first shown as new
};

// "HH:mm" and dd.MM.yyyy of the local time.
QString formatTimelineTime(const QDateTime& time);
QString formatTimelineDate(const QDate& day);

// The dates sheet's entries: each local day of the messages with its oldest
// message (the jump target), the newest day first.
struct TimelineDateEntry {
  QDate day;
  QString messageId;
  DateTime sentAt;
};
QList<TimelineDateEntry> timelineDateEntries(const QList<ChatMessage>& messages);

// The dismissal of deleted-message placeholders, chosen by the reason.
enum class TombstoneDismissReason { animated, ownReadVisible, silent };
enum class TombstoneStoreAction { none, purgeDeletedTombstoneSilent, markMessageRead, dismissReadDeletedTombstone };

class TombstoneDismissals {
 public:
  // The store action for a placeholder's dismissal; none when it does not
  // apply or the placeholder was dismissed before.
  TombstoneStoreAction apply(const ChatMessage& message, TombstoneDismissReason reason, bool selfChat);
  bool dismissed(const QString& id) const { return _ids.contains(id); }

 private:
  QSet<QString> _ids;
};

}  // namespace app
