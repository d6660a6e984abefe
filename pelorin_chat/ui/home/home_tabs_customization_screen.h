#pragma once
// The screen that chooses which home tabs the navigation shows, in which
// order (drag a row by its icon and title), and whether the profile entry
// follows them. Every change is saved at once; at least two items stay on.

#include <QWidget>
#include <functional>

#include "ui/home/home_selection.h"

namespace app::home {

struct TabsCustomizationServices {
  std::function<void(QList<HomeTabId>)> setHomeTabsOrder;
  std::function<void(bool)> setHomeProfileTabEnabled;
};

class HomeTabsCustomizationScreen : public QWidget {
  Q_OBJECT
 public:
  HomeTabsCustomizationScreen(const AppData& data, bool walletsAvailable, TabsCustomizationServices services,
                              QWidget* parent = nullptr);
  const TabsCustomization& lists() const { return _lists; }

  // Row geometry, for tests: the selected rows come first (profile last),
  // then, after the "Available" header, the available rows.
  struct Row {
    enum class Kind { enabledTab, enabledProfile, availableTab, availableProfile } kind;
    HomeTabId tab = HomeTabId::chats;
    QRect rect;
    QRect dragArea;  // icon and title of a selected tab
    QRect toggle;
    bool toggleEnabled = true;
  };
  QList<Row> rows() const;
  QRect hintButton() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void persist();
  void showHint();

  TabsCustomization _lists;
  TabsCustomizationServices _services;
  int _dragFrom = -1;
  int _dragY = 0;
  int _dragStartY = 0;
};

}  // namespace app::home
