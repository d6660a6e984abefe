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

  int count(TimelineSegment s) const { return segment(s).size(); }
  const QString& key(TimelineSlot slot) const { return segment(slot.segment).keyAt(slot.child); }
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
  // The keys of a segment in the order they are stored: the centre's from the
  // oldest (its last child) on, the newer segment's from child 0 on, so that
  // the newest items of either are added at the end.
  struct Segment {
    explicit Segment(bool reversed) : reversed(reversed) {}
    bool reversed;
    QVector<QString> stored;
    // Fenwick trees over the stored order: measured extents and measured counts.
    QVector<double> measuredSum{0};
    QVector<int> measuredCount{0};
    int size() const { return int(stored.size()); }
    int storedIndex(int child) const { return reversed ? size() - 1 - child : child; }
    const QString& keyAt(int child) const { return stored[storedIndex(child)]; }
    // The keys in child order.
    void assign(const QVector<QString>& children);
    void rebuild(const QHash<QString, qreal>& extents);
    void append(const QString& key, const QHash<QString, qreal>& extents);
    void add(int child, double extent, int count);
    double sum(int children) const;  // measured extents of children [0, children)
    int measured(int children) const;
    double storedSum(int n) const;   // of the first n stored
    int storedMeasured(int n) const;
  };
  const Segment& segment(TimelineSegment s) const { return s == TimelineSegment::centre ? _centre : _newer; }
  Segment& segment(TimelineSegment s) { return s == TimelineSegment::centre ? _centre : _newer; }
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
  // Whether the new keys are the segment's keys with new ones after its newest
  // (`newestFirst`: the newest are the first children).
  static bool onlyAddsNewest(const Segment& seg, const QVector<QString>& children, bool newestFirst);
  // Adds the new newest children of `children` to the segment.
  void addNewest(TimelineSegment s, const QVector<QString>& children);

  Segment _centre{true};
  Segment _newer{false};
  QHash<QString, qreal> _extents;  // measured, by key
  QHash<QString, TimelineSlot> _slots;  // by key; the child is the stored index
  double _measuredTotal = 0;
  int _measuredItems = 0;
  TimelinePaddings _paddings;
  qreal _viewport = 0;
  qreal _offset = 0;
  int _epoch = 0;
};

}  // namespace app
