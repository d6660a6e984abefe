#pragma once
// The navigation rail (wide layout) and the bottom bar (narrow layout) of the
// home: the tabs of the effective order with icon, label and unread badge or
// update dot, the optional profile entry; the rail adds drag and drop of its
// entries, the override tab's "Hide" menu and the more button.

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app_ui_kit/paint.h"
#include "models/app_data.h"

namespace app::home {

struct NavTabSpec {
  HomeTabId tab;
  int count = 0;
  bool dot = false;
  QString label;
  friend bool operator==(const NavTabSpec&, const NavTabSpec&) = default;
};

// The descriptions of the tabs (chats carries the sum of unread messages).
NavTabSpec navTabSpec(HomeTabId tab, int totalUnread, bool updateAvailable, const QString& label);
// The outlined icon of a tab.
kit::Icon tabIcon(HomeTabId tab);
// Paints a tab icon: selected tabs in the accent colour on a soft pill.
void paintTabIcon(class QPainter& p, HomeTabId tab, const QRectF& box, const QColor& color);

struct NavItems {
  QList<NavTabSpec> tabs;
  std::optional<NavTabSpec> overrideTab;  // rail only
  bool profile = false;
  int selected = -1;           // index into tabs (or tabs.size() for the override entry)
  friend bool operator==(const NavItems&, const NavItems&) = default;
};

class HomeNavRail : public QWidget {
  Q_OBJECT
 public:
  explicit HomeNavRail(QWidget* parent = nullptr);
  void setItems(NavItems items);
  const NavItems& items() const { return _items; }
  QRect entryRect(int index) const;  // index tabs.size(): the override entry
  QRect moreRect() const;
  QRect profileRect() const;
  QSize sizeHint() const override { return QSize(64, 400); }

 signals:
  void tabTapped(HomeTabId tab);
  void tabDropped(HomeTabId dragged, HomeTabId target);
  void overrideHideRequested();
  void moreTapped();
  void profileTapped();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void dragEnterEvent(class QDragEnterEvent*) override;
  void dragMoveEvent(class QDragMoveEvent*) override;
  void dragLeaveEvent(class QDragLeaveEvent*) override;
  void dropEvent(class QDropEvent*) override;
  bool event(QEvent*) override;

 private:
  int entryAt(const QPoint& p) const;
  NavItems _items;
  int _pressed = -1;
  QPoint _pressPos;
  int _dragging = -1;
  int _dropHover = -1;
};

class HomeBottomBar : public QWidget {
  Q_OBJECT
 public:
  explicit HomeBottomBar(QWidget* parent = nullptr);
  void setItems(NavItems items);
  void setProfileLabel(const QString& label) { _profileLabel = label; }
  const NavItems& items() const { return _items; }
  QRect itemRect(int index) const;  // index tabs.size(): the profile item
  QSize sizeHint() const override;

 signals:
  void tabTapped(HomeTabId tab);
  void profileTapped();
  // The bar's height followed a change of the text scale.
  void heightChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  NavItems _items;
  QString _profileLabel;
};

}  // namespace app::home
