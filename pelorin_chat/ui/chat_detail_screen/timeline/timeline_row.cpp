/*
 * Serves row layouts by a key made of the environment and the row's revision. A list holds the
 * entries in order of use and a hash holds each entry's list position, so both must change
 * together.
 */
#include "ui/chat_detail_screen/timeline/timeline_row.h"

namespace app {

QString TimelineRowLayoutCache::keyFor(const TimelineRow& row, const TimelineRowEnvironment& env) {
  // Widths and scales are compared to a hundredth; the revision comes last so
  // that no revision text can be mistaken for the numbers.
  return QString::number(qRound(env.width * 100)) + QLatin1Char('|') + QString::number(qRound(env.textScale * 100)) +
         QLatin1Char('|') + QString::number(env.themeId) + QLatin1Char('|') + (env.direction == Qt::RightToLeft ? QStringLiteral("r|") : QString()) +
         row.revision();
}

std::shared_ptr<const TimelineRowLayout> TimelineRowLayoutCache::layoutFor(const TimelineRow& row,
                                                                            const TimelineRowEnvironment& env) {
  const QString key = keyFor(row, env);
  const auto found = _index.constFind(key);
  if (found != _index.constEnd()) {
    // Splicing relinks the node without copying it, so the iterator stored in the index stays
    // valid.
    _order.splice(_order.begin(), _order, found.value());
    return _order.front().layout;
  }
  std::shared_ptr<const TimelineRowLayout> layout = row.computeLayout(env);
  ++_computed;
  _order.push_front({key, layout});
  _index.insert(key, _order.begin());
  while (int(_order.size()) > _capacity) {
    // The index entry goes first, because its key is read from the node that pop_back destroys.
    _index.remove(_order.back().key);
    _order.pop_back();
  }
  return layout;
}

void TimelineRowLayoutCache::clear() {
  _order.clear();
  _index.clear();
}

}  // namespace app
