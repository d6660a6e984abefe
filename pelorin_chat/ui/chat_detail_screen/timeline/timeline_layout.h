#pragma once
// The geometry of the chat timeline, without painting: a reversed list whose
// offset 0 puts the scroll origin on the viewport's bottom edge. The centre
// segment grows upward from the origin (child 0 at the bottom, older items
// above); the newer segment grows downward from it (child 0 touching the
// origin), so the smallest offset is negative while the list is centred on a
// message. Rows that were never measured count with an estimate from the
// measured ones; when a measurement corrects an estimate, the offset moves
// with it so that no visible row moves.

#include <QHash>
#include <QRectF>
#include <QString>
#include <QVector>
#include <optional>

namespace app {

enum class TimelineSegment { centre, newer };

struct TimelineSlot {
  TimelineSegment segment;
  int child;
  friend bool operator==(const TimelineSlot&, const TimelineSlot&) = default;
};

struct TimelinePaddings {
  qreal centreTop = 12;     // above the oldest item
  qreal centreBottom = 4;   // below the centre's child 0
  qreal newerBottom = 4;    // below the newest item of the newer segment
};

// The children of each segment that lie in a range of the axis (inclusive; empty when first > last).
struct TimelineRange {
  int firstCentre = 0, lastCentre = -1;
  int firstNewer = 0, lastNewer = -1;
};

class TimelineLayout {
 public:
  static constexpr qreal kDefaultEstimate = 72;

  // New items of both segments, by stable key. The offset stays; items that
  // keep their key keep their measured extent. New items only added at the
  // newest end of either segment (an incoming message) cost only themselves.
  void setItems(QVector<QString> centre, QVector<QString> newer);
  // The same under a centre epoch: a new epoch gives both segments new keys
  // (the list rebuilds them from scratch after a re-anchoring) and puts the
  // offset back on the origin. Returns whether the segments were re-keyed.
  bool setItems(int epoch, QVector<QString> centre, QVector<QString> newer);
  // A change at the list's ends, in item order (oldest first): `dropOldest`
  // items go from the oldest end, `older` come before what stays and `newer`
  // after it; the centre segment then holds the oldest `centreCount` items.
  // The same as setItems with the whole list, at the cost of the change.
  bool spliceItems(int epoch, int dropOldest, const QVector<QString>& older, const QVector<QString>& newer,
                   int centreCount);
  int epoch() const { return _epoch; }
  // "chat-center-" or "chat-newer-" and the epoch.
  QString segmentKey(TimelineSegment segment) const;
  void setPaddings(TimelinePaddings paddings) { _paddings = paddings; }
  void setViewportHeight(qreal height) { _viewport = height; }
  qreal viewportHeight() const { return _viewport; }

  // A measured extent. Returns the offset correction applied (0 when the row
  // lies on the far side of the visible rows, or the extent was already known).
  qreal setExtent(const QString& key, qreal extent);
  std::optional<qreal> measuredExtent(const QString& key) const;
  // Forgets measurements (a new width, text scale or theme); the offset stays.
  void clearExtents();
  qreal estimate() const;

  int count(TimelineSegment s) const { return s == TimelineSegment::centre ? _split : int(_keys.size()) - _split; }
  const QString& key(TimelineSlot slot) const { return _keys[itemOf(slot)]; }
  std::optional<TimelineSlot> slotOf(const QString& key) const;

  qreal offset() const { return _offset; }
  // Sets the offset as it is (an animation or a drag may pass the ends).
  void setOffset(qreal offset) { _offset = offset; }
  // Sets the offset clamped to the scroll extents.
  void jumpTo(qreal offset);
  // Moves by delta (positive: towards the oldest end) within the extents and
  // gives what could not be moved (the overscroll).
  qreal scrollBy(qreal delta);
  qreal minScrollExtent() const;
  qreal maxScrollExtent() const;

  // The axis positions of a slot: [start, end] measured upward from the origin.
  std::pair<qreal, qreal> axisRange(TimelineSlot slot) const;
  // The slot's rectangle's vertical extent in viewport coordinates (y from the top).
  std::pair<qreal, qreal> viewportRange(TimelineSlot slot) const;
  // The offset that shows the slot at an alignment from 0 (its bottom edge on
  // the viewport's bottom edge) to 1 (its top edge on the viewport's top edge), unclamped.
  qreal revealOffset(TimelineSlot slot, qreal alignment) const;
  // The children that meet the viewport widened by cacheExtent on each side.
  TimelineRange rangeAround(qreal cacheExtent) const;
  // The visible fraction (0..1) and visible height of a slot.
  std::pair<qreal, qreal> visibility(TimelineSlot slot) const;

 private:
  // The keys in item order, oldest first: the centre segment is the oldest
  // `_split` of them (its child 0 the newest of those), the newer segment
  // the rest (its child 0 the oldest of those). A re-anchoring only moves the split.
  int itemOf(TimelineSlot slot) const {
    return slot.segment == TimelineSegment::centre ? _split - 1 - slot.child : _split + slot.child;
  }
  // The extent of the first `children` children of a segment, estimates included.
  qreal prefix(TimelineSegment s, int children) const;
  // Kept when a newer segment appears below the centre, so that messages
  // laid out there move none of the visible rows.
  qreal centreBottomPadding() const { return _paddings.centreBottom; }
  qreal newerExtent() const;
  qreal centreExtent() const;
  // The first child whose end lies above the axis position (binary search over the prefix).
  int childAt(TimelineSegment s, qreal distanceFromOrigin) const;
  // The visible row nearest the origin, when the origin itself is out of view,
  // and the axis position of its edge that faces the origin.
  std::optional<TimelineSlot> anchorRow() const;
  qreal nearEdge(TimelineSlot slot) const;
  void reindex();
  void appendItem(const QString& key);
  qreal knownExtent(const QString& key) const;  // negative when not measured
  // The Fenwick trees over item order, item i in slot _front + i; the slots
  // before the first item are empty, so that older items cost only themselves.
  void rebuildTrees(int front);
  void addAt(int item, double extent, int count);
  double slotSum(int count) const;  // measured extents in the first `count` slots
  int slotMeasured(int count) const;
  double itemSum(int n) const { return slotSum(_front + n); }  // of the first n items
  int itemMeasured(int n) const { return slotMeasured(_front + n); }

  QVector<QString> _keys;
  int _split = 0;
  // Item index by key, as an ordinal less _base: items added at the oldest end move no entry.
  QHash<QString, qint64> _ordinals;
  qint64 _base = 0;
  QVector<qreal> _itemExtents;  // by item index; negative when not measured
  QVector<double> _measuredSum{0};
  QVector<int> _measuredCount{0};
  int _front = 0;
  QHash<QString, qreal> _extents;  // measured, by key
  double _measuredTotal = 0;
  int _measuredItems = 0;
  TimelinePaddings _paddings;
  qreal _viewport = 0;
  qreal _offset = 0;
  int _epoch = 0;
};

}  // namespace app
