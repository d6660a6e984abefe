#include "ui/chat_detail_screen/timeline/timeline_layout.h"

#include <algorithm>
#include <cmath>

namespace app {

// ---- the Fenwick trees of a segment --------------------------------------------

void TimelineLayout::Segment::rebuild(const QHash<QString, qreal>& extents) {
  const int n = keys.size();
  measuredSum.fill(0, n + 1);
  measuredCount.fill(0, n + 1);
  for (int i = 0; i < n; ++i) {
    const auto found = extents.constFind(keys[i]);
    if (found == extents.constEnd()) continue;
    // Linear-time build: each node passes its value on to its parent.
    measuredSum[i + 1] += found.value();
    measuredCount[i + 1] += 1;
  }
  for (int i = 1; i <= n; ++i) {
    const int parent = i + (i & -i);
    if (parent <= n) {
      measuredSum[parent] += measuredSum[i];
      measuredCount[parent] += measuredCount[i];
    }
  }
}

void TimelineLayout::Segment::add(int child, double extent, int count) {
  for (int i = child + 1; i < measuredSum.size(); i += i & -i) {
    measuredSum[i] += extent;
    measuredCount[i] += count;
  }
}

double TimelineLayout::Segment::sum(int children) const {
  double total = 0;
  for (int i = children; i > 0; i -= i & -i) total += measuredSum[i];
  return total;
}

int TimelineLayout::Segment::measured(int children) const {
  int total = 0;
  for (int i = children; i > 0; i -= i & -i) total += measuredCount[i];
  return total;
}

// ---- items and extents ----------------------------------------------------------

void TimelineLayout::setItems(QVector<QString> centre, QVector<QString> newer) {
  _centre.keys = std::move(centre);
  _newer.keys = std::move(newer);
  reindex();
}

bool TimelineLayout::setItems(int epoch, QVector<QString> centre, QVector<QString> newer) {
  const bool rekeyed = epoch != _epoch;
  _epoch = epoch;
  if (rekeyed) _offset = 0;
  setItems(std::move(centre), std::move(newer));
  return rekeyed;
}

QString TimelineLayout::segmentKey(TimelineSegment segment) const {
  return (segment == TimelineSegment::centre ? QStringLiteral("chat-center-") : QStringLiteral("chat-newer-")) +
         QString::number(_epoch);
}

void TimelineLayout::reindex() {
  _slots.clear();
  _slots.reserve(_centre.keys.size() + _newer.keys.size());
  for (int i = 0; i < _centre.keys.size(); ++i) _slots.insert(_centre.keys[i], {TimelineSegment::centre, i});
  for (int i = 0; i < _newer.keys.size(); ++i) _slots.insert(_newer.keys[i], {TimelineSegment::newer, i});
  _centre.rebuild(_extents);
  _newer.rebuild(_extents);
}

std::optional<TimelineSlot> TimelineLayout::slotOf(const QString& key) const {
  const auto found = _slots.constFind(key);
  if (found == _slots.constEnd()) return std::nullopt;
  return found.value();
}

std::optional<qreal> TimelineLayout::measuredExtent(const QString& key) const {
  const auto found = _extents.constFind(key);
  if (found == _extents.constEnd()) return std::nullopt;
  return found.value();
}

void TimelineLayout::clearExtents() {
  _extents.clear();
  _measuredTotal = 0;
  _measuredItems = 0;
  _centre.rebuild(_extents);
  _newer.rebuild(_extents);
}

qreal TimelineLayout::estimate() const {
  return _measuredItems > 0 ? _measuredTotal / _measuredItems : kDefaultEstimate;
}

qreal TimelineLayout::setExtent(const QString& key, qreal extent) {
  extent = std::max<qreal>(0, extent);
  const std::optional<TimelineSlot> slot = slotOf(key);
  const std::optional<qreal> before = measuredExtent(key);
  if (before && *before == extent) return 0;

  // Rows lie edge to edge from the origin outward, so the visible rows keep
  // their place when the edge of the visible row nearest the origin does.
  // With the origin itself in view nothing needs correcting.
  const std::optional<TimelineSlot> anchor = anchorRow();
  const qreal anchorBefore = anchor ? nearEdge(*anchor) : 0;
  if (before) {
    _measuredTotal += extent - *before;
    if (slot) segment(slot->segment).add(slot->child, extent - *before, 0);
  } else {
    _measuredTotal += extent;
    _measuredItems += 1;
    if (slot) segment(slot->segment).add(slot->child, extent, 1);
  }
  _extents.insert(key, extent);

  if (!anchor) return 0;
  const qreal correction = nearEdge(*anchor) - anchorBefore;
  _offset += correction;
  return correction;
}

std::optional<TimelineSlot> TimelineLayout::anchorRow() const {
  const TimelineRange visible = rangeAround(0);
  if (_offset > 0 && visible.firstCentre <= visible.lastCentre) return TimelineSlot{TimelineSegment::centre, visible.firstCentre};
  if (_offset + _viewport < 0 && visible.firstNewer <= visible.lastNewer) return TimelineSlot{TimelineSegment::newer, visible.firstNewer};
  return std::nullopt;
}

qreal TimelineLayout::nearEdge(TimelineSlot slot) const {
  const auto [start, end] = axisRange(slot);
  return slot.segment == TimelineSegment::centre ? start : end;
}

// ---- positions ------------------------------------------------------------------

qreal TimelineLayout::prefix(TimelineSegment s, int children) const {
  const Segment& seg = segment(s);
  children = std::clamp(children, 0, int(seg.keys.size()));
  return seg.sum(children) + (children - seg.measured(children)) * estimate();
}

qreal TimelineLayout::newerExtent() const {
  if (_newer.keys.isEmpty()) return 0;
  return prefix(TimelineSegment::newer, _newer.keys.size()) + _paddings.newerBottom;
}

qreal TimelineLayout::centreExtent() const {
  return centreBottomPadding() + prefix(TimelineSegment::centre, _centre.keys.size()) + _paddings.centreTop;
}

std::pair<qreal, qreal> TimelineLayout::axisRange(TimelineSlot slot) const {
  if (slot.segment == TimelineSegment::centre) {
    const qreal start = centreBottomPadding() + prefix(TimelineSegment::centre, slot.child);
    return {start, centreBottomPadding() + prefix(TimelineSegment::centre, slot.child + 1)};
  }
  return {-prefix(TimelineSegment::newer, slot.child + 1), -prefix(TimelineSegment::newer, slot.child)};
}

std::pair<qreal, qreal> TimelineLayout::viewportRange(TimelineSlot slot) const {
  const auto [start, end] = axisRange(slot);
  return {_viewport - (end - _offset), _viewport - (start - _offset)};
}

qreal TimelineLayout::minScrollExtent() const { return -newerExtent(); }

qreal TimelineLayout::maxScrollExtent() const { return std::max(minScrollExtent(), centreExtent() - _viewport); }

void TimelineLayout::jumpTo(qreal offset) { _offset = std::clamp(offset, minScrollExtent(), maxScrollExtent()); }

qreal TimelineLayout::scrollBy(qreal delta) {
  const qreal wanted = _offset + delta;
  const qreal clamped = std::clamp(wanted, minScrollExtent(), maxScrollExtent());
  _offset = clamped;
  return wanted - clamped;
}

qreal TimelineLayout::revealOffset(TimelineSlot slot, qreal alignment) const {
  const auto [start, end] = axisRange(slot);
  return start - alignment * (_viewport - (end - start));
}

int TimelineLayout::childAt(TimelineSegment s, qreal distance) const {
  // The first child whose far edge lies beyond the distance from the origin.
  int low = 0;
  int high = segment(s).keys.size();
  while (low < high) {
    const int mid = (low + high) / 2;
    if (prefix(s, mid + 1) <= distance) low = mid + 1;
    else high = mid;
  }
  return low;
}

TimelineRange TimelineLayout::rangeAround(qreal cacheExtent) const {
  TimelineRange range;
  const qreal bottom = _offset - cacheExtent;             // lowest axis position shown
  const qreal top = _offset + _viewport + cacheExtent;    // highest
  const int centreCount = _centre.keys.size();
  if (centreCount > 0 && top > centreBottomPadding()) {
    const qreal from = std::max<qreal>(0, bottom - centreBottomPadding());
    const qreal to = top - centreBottomPadding();
    range.firstCentre = childAt(TimelineSegment::centre, from);
    range.lastCentre = std::min(centreCount - 1, childAt(TimelineSegment::centre, to));
    if (range.firstCentre >= centreCount) range.lastCentre = range.firstCentre - 1;
    else if (prefix(TimelineSegment::centre, range.lastCentre) >= to) range.lastCentre -= 1;
  }
  const int newerCount = _newer.keys.size();
  if (newerCount > 0 && bottom < 0) {
    const qreal from = std::max<qreal>(0, -top);  // nearest distance below the origin
    const qreal to = -bottom;
    range.firstNewer = childAt(TimelineSegment::newer, from);
    range.lastNewer = std::min(newerCount - 1, childAt(TimelineSegment::newer, to));
    if (range.firstNewer >= newerCount) range.lastNewer = range.firstNewer - 1;
    else if (prefix(TimelineSegment::newer, range.lastNewer) >= to) range.lastNewer -= 1;
  }
  return range;
}

std::pair<qreal, qreal> TimelineLayout::visibility(TimelineSlot slot) const {
  const auto [top, bottom] = viewportRange(slot);
  const qreal height = bottom - top;
  const qreal shown = std::max<qreal>(0, std::min(bottom, _viewport) - std::max<qreal>(top, 0));
  if (height <= 0) return {0, 0};
  return {shown / height, shown};
}

}  // namespace app
