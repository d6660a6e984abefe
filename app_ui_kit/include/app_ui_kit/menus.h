#pragma once
// Action menus that render as a sheet or, inside a desktop popup, as popup
// rows; the popup itself with its placement rules; and tile rows.

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheets.h"

namespace kit {

// One entry of a menu: a row, a radio row or a divider.
struct MenuEntry {
  enum class Kind { item, radio, divider, plainDivider };
  Kind kind = Kind::item;
  Icon icon = Icon::none;
  QString label;
  std::function<void(QWidget* row)> onTap;
  bool danger = false;
  bool enabled = true;
  bool selected = false;  // radio rows
  QString trailing;       // a short text at the end of the row (a shortcut, the current value)
  bool isDivider() const { return kind == Kind::divider || kind == Kind::plainDivider; }
};

MenuEntry AppBottomSheetMenuItem(Icon icon, QString label, std::function<void(QWidget*)> onTap, bool danger = false,
                                 bool enabled = true);
MenuEntry AppBottomSheetMenuRadioItem(Icon icon, QString label, bool selected, std::function<void(QWidget*)> onTap);
MenuEntry AppBottomSheetMenuDivider();
MenuEntry plainMenuDivider();

// Plain dividers become menu dividers, and one divider sets a block of danger
// rows off from the rows before it.
QList<MenuEntry> withDangerDividers(const QList<MenuEntry>& entries);

struct DesktopPopupMenuScope {
  static bool isIn(const QWidget* context);
  static void mark(QWidget* scope);
};

// A row of a menu: the popup form (DesktopPopupMenuItem: 16/10 insets, 14 px
// gap) or the sheet form (a list row with a 28 px leading slot).
class MenuRow : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Form { popup, sheet };
  MenuRow(Form form, Icon icon, QString label, std::optional<QColor> color, bool trailingCheck = false);
  Form form() const { return _form; }
  // A short text at the end (small, in the secondary colour).
  void setTrailing(const QString& text);
  const QString& trailing() const { return _trailing; }
  QSize sizeHint() const override;
  // Moves the keyboard to the next (or previous) enabled row of the same menu;
  // false when there is none that way.
  bool focusNeighbour(bool next);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Form _form;
  Icon _icon;
  std::optional<QColor> _color;
  bool _check;
  QString _trailing;
};

// A vertical menu. Its rows are built when it is placed: popup rows inside a
// desktop popup, list rows (padded 16, with a title when given) in a sheet.
class AppBottomSheetMenu : public QWidget, public DesktopPopupContent {
  Q_OBJECT
 public:
  explicit AppBottomSheetMenu(QList<MenuEntry> entries, QString title = QString());
  bool inPopup() const { return _inPopup; }
  QList<QWidget*> rows() const;
  // Enables or disables the row of that entry (also one already shown).
  void setEntryEnabled(int index, bool enabled);
  // Changes the trailing text of that entry (also of a row already shown).
  void setEntryTrailing(int index, const QString& trailing);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  // On the desktop a menu opens as a popup in a DesktopPopupMenuCard.
  Route* openAsDesktopPopup(QWidget* context, const WidgetBuilder& builder) const override;

 protected:
  bool event(QEvent*) override;

 private:
  void rebuild();
  QList<MenuEntry> _entries;
  QString _title;
  bool _inPopup = false;
  bool _built = false;
  QWidget* _body = nullptr;
};

// The frame of a desktop popup: content in a scrolling view, at most 400 wide,
// as wide as its content.
class DesktopPopupMenuCard : public QWidget {
  Q_OBJECT
 public:
  DesktopPopupMenuCard(QWidget* content, QSize maxSize = QSize(400, QWIDGETSIZE_MAX));
  QWidget* content() const { return _content; }
  QSize sizeFor(const QSize& limit) const;
  QSize sizeHint() const override { return sizeFor(QSize(400, QWIDGETSIZE_MAX)); }

 protected:
  void resizeEvent(QResizeEvent*) override;
  // Down and Up take the keyboard to the first or the last row.
  void keyPressEvent(QKeyEvent*) override;

 private:
  QWidget* _content;
  QWidget* _scroll;
  QSize _max;
};

// Opens the built menu next to the button under the last press (or at the
// press, or at the window centre before any press).
Route* openDesktopPopupMenu(QWidget* context, const WidgetBuilder& builder);
template <class T>
QCoro::Task<std::optional<T>> showDesktopPopupMenu(QWidget* context, WidgetBuilder builder) {
  return awaitRouteAs<T>(openDesktopPopupMenu(context, builder));
}

// ---- tiles ----

struct BalancedTileRows {
  // Greedy rows: children per row when filled left to right within maxWidth.
  static QList<int> greedyRows(const QList<qreal>& widths, qreal maxWidth, qreal spacing = 8);
  // n items over r rows as evenly as possible (first rows one longer).
  static QList<int> splitEvenly(int n, int r);
  // The balanced rows when they fit, else the greedy rows.
  static QList<int> rowsFor(const QList<qreal>& widths, qreal maxWidth, qreal spacing = 8);
};

// A tile: a 48 px icon box over a two-line label, 104 wide.
class AppBottomSheetTileItem : public QAbstractButton {
  Q_OBJECT
 public:
  AppBottomSheetTileItem(Icon icon, QColor color, QString label);
  QSize sizeHint() const override { return QSize(104, 10 + 48 + 8 + 34 + 10); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  Icon _icon;
  QColor _color;
};

// Tiles in rows; with a collapsed row count, only that many rows until a link
// shows the rest. Centred rows are balanced.
class AppBottomSheetTileRows : public QWidget {
  Q_OBJECT
 public:
  AppBottomSheetTileRows(QList<QWidget*> tiles, Qt::Alignment alignment, std::optional<int> collapsedRowCount,
                         QString showMoreLabel = QString(), QString showLessLabel = QString());
  static int tilesPerRow(qreal width, int tileCount);
  bool expanded() const { return _expanded; }
  void setExpanded(bool on);
  int visibleTileCount() const;
  QWidget* link() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  struct Layout {
    QList<QRect> tiles;
    bool link = false;
    int height = 0;
  };
  Layout layoutFor(int width, bool expanded) const;
  QList<QWidget*> _tiles;
  Qt::Alignment _align;
  std::optional<int> _collapsed;
  QString _more, _less;
  bool _expanded = false;
  class AppTextLink* _link;
  std::optional<int> _animatedHeight;
};

// The tile-menu sheet: a title bar, 16 px, the tile rows, 16 px.
QWidget* appBottomSheetTileMenu(const QString& title, Qt::Alignment alignment, std::optional<int> collapsedRowCount,
                                QList<QWidget*> tiles, const QString& showMore = QStringLiteral("Show more"),
                                const QString& showLess = QStringLiteral("Show less"));

}  // namespace kit
