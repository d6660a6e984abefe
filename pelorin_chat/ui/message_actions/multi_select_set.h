#pragma once
// The selection state of a list that can select many items at once: the
// selected ids in the order they were added and whether the list is in
// selection mode. Leaving the mode empties the set; toggling the last id off
// leaves the mode, removing ids in bulk does not.

#include <QSet>
#include <QString>
#include <QStringList>

namespace app {

class MultiSelectSet {
 public:
  // The selected ids, oldest first (a live view of the set).
  const QStringList& ids() const { return _ids; }
  bool active() const { return _active; }
  bool contains(const QString& id) const { return _index.contains(id); }
  int size() const { return int(_ids.size()); }
  bool isEmpty() const { return _ids.isEmpty(); }

  // Selection mode on with only this id selected.
  void enterWith(const QString& id);
  // Selection mode on with nothing selected.
  void enterEmpty();
  // Removes a selected id (leaving the mode when the set becomes empty) or
  // adds an unselected one (the mode stays as it is).
  void toggle(const QString& id);
  // Add or remove ids; the mode stays as it is.
  void addAll(const QStringList& ids);
  void removeAll(const QStringList& ids);
  // Selection mode off, nothing selected.
  void exit();

 private:
  void add(const QString& id);
  void clear();
  QStringList _ids;
  QSet<QString> _index;
  bool _active = false;
};

}  // namespace app
