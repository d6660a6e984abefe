/*
 * Keeps the ids twice, in a list for their order and in a hash set for quick lookups; both change
 * together, so an id is never listed twice.
 */
#include "ui/message_actions/multi_select_set.h"

namespace app {

void MultiSelectSet::add(const QString& id) {
  if (_index.contains(id)) return;
  _index.insert(id);
  _ids.append(id);
}

void MultiSelectSet::clear() {
  _ids.clear();
  _index.clear();
}

void MultiSelectSet::enterWith(const QString& id) {
  _active = true;
  clear();
  add(id);
}

void MultiSelectSet::enterEmpty() {
  _active = true;
  clear();
}

void MultiSelectSet::toggle(const QString& id) {
  if (_index.remove(id)) {
    _ids.removeOne(id);
    if (_ids.isEmpty()) _active = false;
    return;
  }
  add(id);
}

void MultiSelectSet::addAll(const QStringList& ids) {
  for (const QString& id : ids) add(id);
}

void MultiSelectSet::removeAll(const QStringList& ids) {
  for (const QString& id : ids) {
    // The list is searched only for ids the set really held; unknown ids cost one lookup.
    if (_index.remove(id)) _ids.removeOne(id);
  }
}

void MultiSelectSet::exit() {
  _active = false;
  clear();
}

}  // namespace app
