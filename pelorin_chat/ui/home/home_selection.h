#pragma once
// Chat selection of the chats tab and the tab customization lists: plain
// state holders with the rules of their screens.

#include <QList>
#include <QSet>
#include <QString>

#include "models/app_data.h"

namespace app::home {

// Selected chat ids and the mode flag; the mode can be on with nothing selected.
class ChatSelection {
 public:
  bool active() const { return _active; }
  const QSet<QString>& ids() const { return _ids; }
  bool contains(const QString& id) const { return _ids.contains(id); }
  // Long press: toggles when on, else turns the mode on with exactly this id.
  void enterWith(const QString& id);
  void enterEmpty();
  // Removing the last id ends the mode.
  void toggle(const QString& id);
  // Clears and ends; false when there was nothing to do.
  bool exit();
  // Whether every visible id is selected (the toggle then deselects them).
  bool allVisibleSelected(const QList<QString>& visible) const;
  // Selects or deselects the visible ids; others stay; the mode stays on.
  void toggleAllVisible(const QList<QString>& visible);
  // Drops the ids of chats that are no longer listed; the mode stays as it
  // is. False when nothing was dropped.
  bool retainListed(const QList<Chat>& chats);

 private:
  QSet<QString> _ids;
  bool _active = false;
};

// The texts of the delete confirmation.
enum class DeleteConfirmKind { groupSingle, chatSingle, several, severalWithOwnGroups };
DeleteConfirmKind deleteConfirmKind(int count, int ownGroups, bool singleIsOwnGroup);

// The lists of the tab customization screen.
class TabsCustomization {
 public:
  TabsCustomization(const QList<HomeTabId>& saved, bool profileEnabled, bool walletsAvailable);
  const QList<HomeTabId>& enabled() const { return _enabled; }
  const QList<HomeTabId>& disabled() const { return _disabled; }
  bool profileEnabled() const { return _profile; }
  int totalNavItems() const { return int(_enabled.size()) + (_profile ? 1 : 0); }
  bool canDisableOneMore() const { return totalNavItems() > 2; }
  // Both return whether anything changed.
  bool toggle(HomeTabId tab);
  bool toggleProfile();
  // The new index counts the dragged row still in place.
  bool reorder(int from, int to);
  // What to save: none while one item or fewer is on.
  bool persistable() const { return totalNavItems() > 1; }

 private:
  QList<HomeTabId> _enabled;
  QList<HomeTabId> _disabled;
  bool _profile = false;
};

}  // namespace app::home
