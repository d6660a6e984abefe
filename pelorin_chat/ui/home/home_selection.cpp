/*
 * Holds the rules for two screens as plain state: the selected chats with their mode flag, and the
 * enabled and disabled tab lists with the profile item. Selected ids imply that the mode is on,
 * but the mode can outlast an emptied selection. Methods that change state and return bool report
 * whether anything changed.
 */
#include "ui/home/home_selection.h"

#include "ui/home/home_tabs.h"

namespace app::home {

void ChatSelection::enterWith(const QString& id) {
  if (_active) {
    toggle(id);
    return;
  }
  _ids = {id};
  _active = true;
}

void ChatSelection::enterEmpty() {
  if (_active) return;
  _ids.clear();
  _active = true;
}

void ChatSelection::toggle(const QString& id) {
  // remove() reports whether the id was present, so one call decides between deselecting and
  // selecting.
  if (_ids.remove(id)) {
    if (_ids.isEmpty()) _active = false;
  } else {
    _ids.insert(id);
    _active = true;
  }
}

bool ChatSelection::exit() {
  if (!_active && _ids.isEmpty()) return false;
  _ids.clear();
  _active = false;
  return true;
}

bool ChatSelection::allVisibleSelected(const QList<QString>& visible) const {
  if (visible.isEmpty()) return false;
  for (const QString& id : visible) {
    if (!_ids.contains(id)) return false;
  }
  return true;
}

void ChatSelection::toggleAllVisible(const QList<QString>& visible) {
  if (allVisibleSelected(visible)) {
    for (const QString& id : visible) _ids.remove(id);
  } else {
    for (const QString& id : visible) _ids.insert(id);
  }
  // Set on both paths, so deselecting the last ids here keeps the mode on, unlike toggle().
  _active = true;
}

bool ChatSelection::retainListed(const QList<Chat>& chats) {
  if (_ids.isEmpty()) return false;
  QSet<QString> listed;
  listed.reserve(chats.size());
  for (const Chat& chat : chats) listed.insert(chat->id);
  const qsizetype before = _ids.size();
  _ids.intersect(listed);
  return _ids.size() != before;
}

DeleteConfirmKind deleteConfirmKind(int count, int ownGroups, bool singleIsOwnGroup) {
  if (count == 1) return singleIsOwnGroup ? DeleteConfirmKind::groupSingle : DeleteConfirmKind::chatSingle;
  return ownGroups > 0 ? DeleteConfirmKind::severalWithOwnGroups : DeleteConfirmKind::several;
}

TabsCustomization::TabsCustomization(const QList<HomeTabId>& saved, bool profileEnabled, bool walletsAvailable)
    : _profile(profileEnabled) {
  // A repeated tab keeps its first position; the second loop then puts every available tab not
  // taken here into the disabled list.
  for (HomeTabId t : saved) {
    if (t == HomeTabId::wallet && !walletsAvailable) continue;
    if (!_enabled.contains(t)) _enabled.append(t);
  }
  for (HomeTabId t : allTabs(walletsAvailable)) {
    if (!_enabled.contains(t)) _disabled.append(t);
  }
}

bool TabsCustomization::toggle(HomeTabId tab) {
  if (_enabled.contains(tab)) {
    // The profile item counts too, so at least two items remain after a removal.
    if (!canDisableOneMore()) return false;
    _enabled.removeAll(tab);
    _disabled.append(tab);
    return true;
  }
  _enabled.prepend(tab);
  _disabled.removeAll(tab);
  return true;
}

bool TabsCustomization::toggleProfile() {
  if (_profile) {
    if (!canDisableOneMore()) return false;
    _profile = false;
    return true;
  }
  _profile = true;
  return true;
}

bool TabsCustomization::reorder(int from, int to) {
  if (from < 0 || from >= _enabled.size() || to < 0 || to > _enabled.size()) return false;
  // Taking the row out shifts later rows down by one: in [a, b, c], from 0 to 2 becomes 0 to 1 and
  // gives [b, a, c]. From 1 to 2 is no move.
  if (from < to) --to;
  if (from == to) return false;
  const HomeTabId tab = _enabled.takeAt(from);
  _enabled.insert(to, tab);
  return true;
}

}  // namespace app::home
