#include "ui/chat_detail_screen/timeline/timeline_layout.h"

#include <algorithm>
#include <cmath>

namespace app {

// ---- the Fenwick trees of a segment --------------------------------------------

void TimelineLayout::Segment::assign(const QVector<QString>& children) {
  if (!reversed) {
    stored = children;
    return;
  }
  stored.clear();
  stored.reserve(children.size());
  for (qsizetype i = children.size() - 1; i >= 0; --i) stored.append(children[i]);
}

void TimelineLayout::Segment::rebuild(const QHash<QString, qreal>& extents) {
  const int n = size();
  measuredSum.fill(0, n + 1);
  measuredCount.fill(0, n + 1);
  for (int i = 0; i < n; ++i) {
    const auto found = extents.constFind(stored[i]);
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

void TimelineLayout::Segment::append(const QString& key, const QHash<QString, qreal>& extents) {
  stored.append(key);
  const auto found = extents.constFind(key);
  const double extent = found == extents.constEnd() ? 0 : found.value();
  const int count = found == extents.constEnd() ? 0 : 1;
  // The new node covers the stored range (t - lowbit(t), t].
  const int t = size();
  const int from = t - (t & -t);
  measuredSum.append(extent + storedSum(t - 1) - storedSum(from));
  measuredCount.append(count + storedMeasured(t - 1) - storedMeasured(from));
}

void TimelineLayout::Segment::add(int child, double extent, int count) {
  for (int i = storedIndex(child) + 1; i < measuredSum.size(); i += i & -i) {
    measuredSum[i] += extent;
    measuredCount[i] += count;
  }
}

double TimelineLayout::Segment::storedSum(int n) const {
  double total = 0;
  for (int i = n; i > 0; i -= i & -i) total += measuredSum[i];
  return total;
}

int TimelineLayout::Segment::storedMeasured(int n) const {
  int total = 0;
  for (int i = n; i > 0; i -= i & -i) total += measuredCount[i];
  return total;
}

double TimelineLayout::Segment::sum(int children) const {
  return reversed ? storedSum(size()) - storedSum(size() - children) : storedSum(children);
}

int TimelineLayout::Segment::measured(int children) const {
  return reversed ? storedMeasured(size()) - storedMeasured(size() - children) : storedMeasured(children);
}

// ---- items and extents ----------------------------------------------------------

void TimelineLayout::setItems(QVector<QString> centre, QVector<QString> newer) {
  const bool centreGrows = onlyAddsNewest(_centre, centre, true);
  const bool newerGrows = onlyAddsNewest(_newer, newer, false);
  if (centreGrows && newerGrows) {
    addNewest(TimelineSegment::centre, centre);
    addNewest(TimelineSegment::newer, newer);
    return;
  }
  _centre.assign(centre);
  _newer.assign(newer);
  reindex();
}

bool TimelineLayout::onlyAddsNewest(const Segment& seg, const QVector<QString>& children, bool newestFirst) {
  const int n = seg.size();
  if (children.size() < n) return false;
  const qsizetype shift = newestFirst ? children.size() - n : 0;
  // Child c of the segment is child c + shift of the new keys. The keys are
  // mostly the same shared strings, so most compare by their data.
  for (int c = 0; c < n; ++c) {
    const QString& was = seg.keyAt(c);
    const QString& now = children[c + shift];
    if (was.constData() != now.constData() && was != now) return false;
  }
  return true;
}

void TimelineLayout::addNewest(TimelineSegment s, const QVector<QString>& children) {
  Segment& seg = segment(s);
  const int added = int(children.size()) - seg.size();
  for (int i = 0; i < added; ++i) {
    // Oldest of the new ones first: the centre's new children come first in `children`.
    const QString& key = seg.reversed ? children[added - 1 - i] : children[seg.size()];
    seg.append(key, _extents);
    _slots.insert(key, {s, seg.size() - 1});
  }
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
  _slots.reserve(_centre.size() + _newer.size());
  for (int i = 0; i < _centre.size(); ++i) _slots.insert(_centre.stored[i], {TimelineSegment::centre, i});
  for (int i = 0; i < _newer.size(); ++i) _slots.insert(_newer.stored[i], {TimelineSegment::newer, i});
  _centre.rebuild(_extents);
  _newer.rebuild(_extents);
}

std::optional<TimelineSlot> TimelineLayout::slotOf(const QString& key) const {
  const auto found = _slots.constFind(key);
  if (found == _slots.constEnd()) return std::nullopt;
  const Segment& seg = segment(found->segment);
  return TimelineSlot{found->segment, seg.reversed ? seg.size() - 1 - found->child : found->child};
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
  children = std::clamp(children, 0, int(seg.size()));
  return seg.sum(children) + (children - seg.measured(children)) * estimate();
}

qreal TimelineLayout::newerExtent() const {
  if (_newer.size() == 0) return 0;
  return prefix(TimelineSegment::newer, _newer.size()) + _paddings.newerBottom;
}

qreal TimelineLayout::centreExtent() const {
  return centreBottomPadding() + prefix(TimelineSegment::centre, _centre.size()) + _paddings.centreTop;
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
  int high = segment(s).size();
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
  const int centreCount = _centre.size();
  if (centreCount > 0 && top > centreBottomPadding()) {
    const qreal from = std::max<qreal>(0, bottom - centreBottomPadding());
    const qreal to = top - centreBottomPadding();
    range.firstCentre = childAt(TimelineSegment::centre, from);
    range.lastCentre = std::min(centreCount - 1, childAt(TimelineSegment::centre, to));
    if (range.firstCentre >= centreCount) range.lastCentre = range.firstCentre - 1;
    else if (prefix(TimelineSegment::centre, range.lastCentre) >= to) range.lastCentre -= 1;
  }
  const int newerCount = _newer.size();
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
