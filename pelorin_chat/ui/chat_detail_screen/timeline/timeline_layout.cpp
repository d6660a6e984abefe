/*
 * Places the timeline's rows on one vertical axis, by measured height or by an estimate until
 * measured. The origin lies at the split between the segments and positions grow towards the
 * oldest row, so newer rows are negative; _offset is the axis position of the viewport's bottom
 * edge. Item changes keep the keys, ordinals, item extents and two Fenwick trees in step.
 * Positions are prefix sums from those trees, and visible ranges are binary searches over them.
 * setExtent takes in measurements and moves _offset so that visible rows hold still.
 */
#include "ui/chat_detail_screen/timeline/timeline_layout.h"

#include <algorithm>
#include <cmath>

namespace app {

// ---- the Fenwick trees over item order -------------------------------------------

void TimelineLayout::rebuildTrees(int front) {
  // Item i sits at tree node _front + i + 1, as node 0 is unused. The _front empty slots leave
  // room for older items, and unmeasured items add nothing to either tree.
  const int n = int(_itemExtents.size());
  _front = front;
  const int slotCount = _front + n;
  _measuredSum.fill(0, slotCount + 1);
  _measuredCount.fill(0, slotCount + 1);
  for (int i = 0; i < n; ++i) {
    if (_itemExtents[i] < 0) continue;
    // Linear-time build: each node passes its value on to its parent.
    _measuredSum[_front + i + 1] += _itemExtents[i];
    _measuredCount[_front + i + 1] += 1;
  }
  for (int i = 1; i <= slotCount; ++i) {
    const int parent = i + (i & -i);
    if (parent <= slotCount) {
      _measuredSum[parent] += _measuredSum[i];
      _measuredCount[parent] += _measuredCount[i];
    }
  }
}

void TimelineLayout::addAt(int item, double extent, int count) {
  for (int i = _front + item + 1; i < _measuredSum.size(); i += i & -i) {
    _measuredSum[i] += extent;
    _measuredCount[i] += count;
  }
}

double TimelineLayout::slotSum(int count) const {
  double total = 0;
  for (int i = count; i > 0; i -= i & -i) total += _measuredSum[i];
  return total;
}

int TimelineLayout::slotMeasured(int count) const {
  int total = 0;
  for (int i = count; i > 0; i -= i & -i) total += _measuredCount[i];
  return total;
}

// ---- items and extents ----------------------------------------------------------

qreal TimelineLayout::knownExtent(const QString& key) const {
  // A result of -1 means not measured, while 0 is a real height.
  const auto found = _extents.constFind(key);
  return found == _extents.constEnd() ? -1 : found.value();
}

void TimelineLayout::setItems(QVector<QString> centre, QVector<QString> newer) {
  const int centreCount = int(centre.size());
  const int n = int(_keys.size());
  const int newerBefore = n - _split;
  // The keys are mostly the same shared strings, so most compare by their data.
  auto same = [](const QString& a, const QString& b) { return a.constData() == b.constData() || a == b; };
  // New items only at the newest end of either segment (an incoming message)
  // cost only themselves: the old centre, then the old newer segment, are kept in place.
  // A first list is indexed in one pass instead.
  const bool centreKept = centreCount == _split || (newerBefore == 0 && newer.isEmpty() && centreCount >= n);
  // Needs a non-empty old list, as appendItem grows trees that already exist. Otherwise, or when
  // any old key moved, everything is indexed again.
  bool extends = n > 0 && centreKept && newer.size() >= newerBefore;
  for (int i = 0; extends && i < _split; ++i) extends = same(_keys[i], centre[centreCount - 1 - i]);
  for (int j = 0; extends && j < newerBefore; ++j) extends = same(_keys[_split + j], newer[j]);
  if (extends) {
    for (int i = _split; i < centreCount; ++i) appendItem(centre[centreCount - 1 - i]);
    for (qsizetype j = newerBefore; j < newer.size(); ++j) appendItem(newer[j]);
    _split = centreCount;
    return;
  }
  QVector<QString> keys;
  keys.reserve(centre.size() + newer.size());
  // The centre arrives newest first and is stored oldest first: centre {c, b, a} with newer {d}
  // gives a, b, c, d and a split of 3.
  for (qsizetype i = centre.size() - 1; i >= 0; --i) keys.append(std::move(centre[i]));
  keys.append(std::move(newer));
  _keys = std::move(keys);
  _split = centreCount;
  reindex();
}

bool TimelineLayout::spliceItems(int epoch, int dropOldest, const QVector<QString>& older, const QVector<QString>& newer,
                                 int centreCount) {
  const bool rekeyed = epoch != _epoch;
  _epoch = epoch;
  if (rekeyed) _offset = 0;
  dropOldest = std::clamp(dropOldest, 0, int(_keys.size()));
  if (dropOldest > 0 || !older.isEmpty()) {
    // The dropped items leave the trees, whose slots before the first item
    // stay empty; the older ones take such slots, or the trees are built
    // again with room for as many items again before them.
    for (int i = 0; i < dropOldest; ++i) {
      _ordinals.remove(_keys[i]);
      // Must run while i still matches the item's slot, before the arrays shrink and _front moves.
      if (_itemExtents[i] >= 0) addAt(i, -_itemExtents[i], -1);
    }
    _keys.remove(0, dropOldest);
    _itemExtents.remove(0, dropOldest);
    _front += dropOldest;
    // What stays moves by the change at the oldest end; its ordinals stay.
    _base += dropOldest - older.size();
    for (qsizetype i = older.size() - 1; i >= 0; --i) {
      _keys.prepend(older[i]);
      _itemExtents.prepend(knownExtent(older[i]));
    }
    // An item's index is its ordinal less _base, so kept items need no new entry. Dropping 1 and
    // adding 3 takes _base from 0 to -2; the item once at index 1 is now at 3, and 1 - (-2) is 3.
    for (qsizetype i = 0; i < older.size(); ++i) _ordinals.insert(older[i], i + _base);
    // With 50 free slots, 20 older items leave 30 and cost one tree update for each measured item.
    // Only when the slots run out is the whole tree built again.
    if (older.size() <= _front) {
      _front -= int(older.size());
      for (int i = 0; i < older.size(); ++i)
        if (_itemExtents[i] >= 0) addAt(i, _itemExtents[i], 1);
    } else {
      rebuildTrees(int(_keys.size()));
    }
  }
  for (const QString& key : newer) appendItem(key);
  _split = std::clamp(centreCount, 0, int(_keys.size()));
  return rekeyed;
}

void TimelineLayout::appendItem(const QString& key) {
  const qreal extent = knownExtent(key);
  _ordinals.insert(key, _keys.size() + _base);
  _keys.append(key);
  _itemExtents.append(extent);
  // The new node covers the slotCount (t - lowbit(t), t].
  const int t = _front + int(_keys.size());
  // Node 12 covers slots 9 to 12, so it starts with its own extent plus the sum of slots 9 to 11.
  // No other node needs a change, since those that would include it lie past the end.
  const int from = t - (t & -t);
  const bool known = extent >= 0;
  _measuredSum.append((known ? extent : 0) + slotSum(t - 1) - slotSum(from));
  _measuredCount.append((known ? 1 : 0) + slotMeasured(t - 1) - slotMeasured(from));
}

bool TimelineLayout::setItems(int epoch, QVector<QString> centre, QVector<QString> newer) {
  const bool rekeyed = epoch != _epoch;
  _epoch = epoch;
  // Under a new epoch the old scroll position means nothing, so the view goes back to the origin.
  // Under the same epoch _offset is kept.
  if (rekeyed) _offset = 0;
  setItems(std::move(centre), std::move(newer));
  return rekeyed;
}

QString TimelineLayout::segmentKey(TimelineSegment segment) const {
  return (segment == TimelineSegment::centre ? QStringLiteral("chat-center-") : QStringLiteral("chat-newer-")) +
         QString::number(_epoch);
}

void TimelineLayout::reindex() {
  _ordinals.clear();
  _ordinals.reserve(_keys.size());
  _base = 0;
  _itemExtents.resize(_keys.size());
  for (qsizetype i = 0; i < _keys.size(); ++i) {
    // A key that occurs twice ends up at its newest item, because the later insert overwrites the
    // earlier one.
    _ordinals.insert(_keys[i], i);
    _itemExtents[i] = knownExtent(_keys[i]);
  }
  rebuildTrees(0);
}

std::optional<TimelineSlot> TimelineLayout::slotOf(const QString& key) const {
  const auto found = _ordinals.constFind(key);
  if (found == _ordinals.constEnd()) return std::nullopt;
  const int item = int(found.value() - _base);
  // Children count outward from the split: with a split of 3, item 0 is centre child 2, item 2 is
  // centre child 0 and item 3 is newer child 0.
  if (item < _split) return TimelineSlot{TimelineSegment::centre, _split - 1 - item};
  return TimelineSlot{TimelineSegment::newer, item - _split};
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
  _itemExtents.fill(-1);
  rebuildTrees(_front);
}

qreal TimelineLayout::estimate() const {
  // The mean covers every stored extent, including those of keys that are not in the list now.
  return _measuredItems > 0 ? _measuredTotal / _measuredItems : kDefaultEstimate;
}

qreal TimelineLayout::setExtent(const QString& key, qreal extent) {
  // A negative extent would read as not measured in _itemExtents.
  extent = std::max<qreal>(0, extent);
  const std::optional<TimelineSlot> slot = slotOf(key);
  const std::optional<qreal> before = measuredExtent(key);
  if (before && *before == extent) return 0;

  // Rows lie edge to edge from the origin outward, so the visible rows keep
  // their place when the edge of the visible row nearest the origin does.
  // With the origin itself in view nothing needs correcting.
  const std::optional<TimelineSlot> anchor = anchorRow();
  // Taken before any total changes. A new measurement also shifts the estimate, and with it all
  // unmeasured rows between the origin and the anchor, so the correction is the edge's whole move
  // and not just this row's difference.
  const qreal anchorBefore = anchor ? nearEdge(*anchor) : 0;
  if (before) {
    _measuredTotal += extent - *before;
    if (slot) addAt(itemOf(*slot), extent - *before, 0);
  } else {
    _measuredTotal += extent;
    _measuredItems += 1;
    if (slot) addAt(itemOf(*slot), extent, 1);
  }
  if (slot) _itemExtents[itemOf(*slot)] = extent;
  _extents.insert(key, extent);

  if (!anchor) return 0;
  // If a row nearer the origin was estimated at 60 and measures 80, with the others there
  // measured, a centre anchor moves by 20 and _offset follows. For a newer anchor the correction
  // is -20.
  const qreal correction = nearEdge(*anchor) - anchorBefore;
  _offset += correction;
  return correction;
}

std::optional<TimelineSlot> TimelineLayout::anchorRow() const {
  const TimelineRange visible = rangeAround(0);
  // A positive _offset puts the whole viewport above the origin; the next test is for a viewport
  // wholly below it.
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
  children = std::clamp(children, 0, count(s));
  // The centre's children run from the split towards the oldest item, the newer segment's from it towards the newest.
  const int from = s == TimelineSegment::centre ? _split - children : _split;
  const int to = from + children;
  const double sum = itemSum(to) - itemSum(from);
  const int measured = itemMeasured(to) - itemMeasured(from);
  // Five children of which three are measured at 240 in total, with an estimate of 80, come to 240
  // + 2 * 80 = 400.
  return sum + (children - measured) * estimate();
}

qreal TimelineLayout::newerExtent() const {
  const int newer = count(TimelineSegment::newer);
  // An empty newer segment takes no padding either, so the lowest scroll position is then the
  // origin.
  if (newer == 0) return 0;
  return prefix(TimelineSegment::newer, newer) + _paddings.newerBottom;
}

qreal TimelineLayout::centreExtent() const {
  return centreBottomPadding() + prefix(TimelineSegment::centre, count(TimelineSegment::centre)) + _paddings.centreTop;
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
  // The axis runs up and viewport positions run down, so the ends swap: with a viewport of 600 and
  // _offset 0, a row at 0 to 80 lies at 520 to 600.
  return {_viewport - (end - _offset), _viewport - (start - _offset)};
}

qreal TimelineLayout::minScrollExtent() const { return -newerExtent(); }

// Content shorter than the viewport would put the maximum below the minimum, which std::clamp does
// not allow; the two then coincide and the newest end rests at the bottom.
qreal TimelineLayout::maxScrollExtent() const { return std::max(minScrollExtent(), centreExtent() - _viewport); }

void TimelineLayout::jumpTo(qreal offset) { _offset = std::clamp(offset, minScrollExtent(), maxScrollExtent()); }

qreal TimelineLayout::scrollBy(qreal delta) {
  const qreal wanted = _offset + delta;
  const qreal clamped = std::clamp(wanted, minScrollExtent(), maxScrollExtent());
  _offset = clamped;
  // What could not be scrolled is returned: positive past the oldest end, negative past the
  // newest.
  return wanted - clamped;
}

qreal TimelineLayout::revealOffset(TimelineSlot slot, qreal alignment) const {
  const auto [start, end] = axisRange(slot);
  // Alignment 0 puts the row at the bottom of the viewport and 1 at the top. The result is not
  // clamped; jumpTo does that.
  return start - alignment * (_viewport - (end - start));
}

int TimelineLayout::childAt(TimelineSegment s, qreal distance) const {
  // The first child whose far edge lies beyond the distance from the origin.
  int low = 0;
  int high = count(s);
  while (low < high) {
    const int mid = (low + high) / 2;
    // Works because extents are never negative, so prefixes never fall. With rows of 50, distance
    // 100 gives child 2, as child 1 ends exactly there; past the last row the result is count(s).
    if (prefix(s, mid + 1) <= distance) low = mid + 1;
    else high = mid;
  }
  return low;
}

TimelineRange TimelineLayout::rangeAround(qreal cacheExtent) const {
  TimelineRange range;
  const qreal bottom = _offset - cacheExtent;             // lowest axis position shown
  const qreal top = _offset + _viewport + cacheExtent;    // highest
  const int centreCount = count(TimelineSegment::centre);
  if (centreCount > 0 && top > centreBottomPadding()) {
    const qreal from = std::max<qreal>(0, bottom - centreBottomPadding());
    const qreal to = top - centreBottomPadding();
    range.firstCentre = childAt(TimelineSegment::centre, from);
    range.lastCentre = std::min(centreCount - 1, childAt(TimelineSegment::centre, to));
    // Nothing of the segment is in range, so last is set below first to mark it empty. The next
    // branch drops a row that only touches the far edge: with rows of 50 and to at 100, child 2
    // goes and child 1 is last.
    if (range.firstCentre >= centreCount) range.lastCentre = range.firstCentre - 1;
    else if (prefix(TimelineSegment::centre, range.lastCentre) >= to) range.lastCentre -= 1;
  }
  const int newerCount = count(TimelineSegment::newer);
  if (newerCount > 0 && bottom < 0) {
    // Distances in the newer segment are negated axis positions, so top and bottom change roles; 0
    // applies when the origin is within the range.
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
  // Avoids a division by zero. Otherwise a row from -30 to 70 in a viewport of 600 gives a
  // fraction of 0.7 and 70 shown.
  if (height <= 0) return {0, 0};
  return {shown / height, shown};
}

}  // namespace app
