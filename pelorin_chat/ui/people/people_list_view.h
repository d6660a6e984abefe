#pragma once
// The painted list of people that the contacts screen, the contact search,
// the blocked users and the pickers show: section headers and rounded cards
// of 52 px rows (avatar, name with an optional highlighted query, an optional
// selection mark), dividers indented 64 px. Only visible rows are painted, so
// thousands of contacts cost what one screenful does.

#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <optional>

#include "models/contacts.h"

namespace app::people {

struct PeopleRow {
  enum class Kind { header, person, text };
  Kind kind = Kind::person;
  QString id;         // person: the user id
  QString title;      // the header's letter, the person's shown name, the text
  QString avatarUrl;
  QString avatarName;  // the name the initials come from
  bool starHeader = false;  // the favourites' header: a star
  bool checkable = false;   // the row starts with a selection mark
  bool checked = false;
};

// What a swipe of a row shows behind it: an icon and a text, at the start
// for a swipe from the start (left to right), at the end otherwise.
struct PeopleSwipe {
  int icon = 0;  // a kit::Icon
  QString label;
};

// A contact's row: its id, avatar and name (noName when it has none).
PeopleRow contactRow(const PelorinContact& contact, const QString& noName);

class PeopleListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit PeopleListView(QWidget* parent = nullptr);
  void setRows(QList<PeopleRow> rows);
  // Shows all[order[0]], all[order[1]], …: a long list filtered again and
  // again (the contact search) is shown without copying its rows.
  void setRows(QList<PeopleRow> all, QList<int> order);
  int rowCount() const { return int(_ordered ? _order.size() : _rows.size()); }
  const PeopleRow& row(int i) const { return _ordered ? _rows[_order[i]] : _rows[i]; }
  // The shown rows (made on the first call after an ordered setRows).
  const QList<PeopleRow>& rows() const;
  // Occurrences of the query in names are drawn in bold.
  void setHighlight(const QString& query);
  // The row drawn as the active one (keyboard), none for no row.
  void setActiveRow(std::optional<int> row);
  std::optional<int> activeRow() const { return _active; }
  void setRowHeight(int px);
  int rowTop(int row) const;
  int rowHeightOf(int row) const;
  std::optional<int> rowAt(const QPoint& viewportPos) const;
  // Scrolls so the row is visible.
  void ensureRowVisible(int row);
  // The person rows' ids in order (tests).
  QStringList personIds() const;

  // Gestures, each off until set: sideways swipes of person rows (the look
  // when a swipe that way is allowed), dragging down at the top to refresh,
  // and, after a long press, dragging a row within a range of rows.
  void setSwipeLook(std::function<std::optional<PeopleSwipe>(int row, bool fromStart)> look);
  void setPullToRefresh(bool on) { _pullToRefresh = on; }
  void setReorderRange(std::optional<std::pair<int, int>> rows) { _reorder = rows; }
  // How far a swipe goes before it acts, as a share of the width; the pull that refreshes.
  static constexpr double kSwipeShare = 0.35;
  static constexpr int kPullToRefresh = 80;
  // The lifted row stays within the range's rows and this much above and below.
  static constexpr double kReorderSlack = 33.8;

 signals:
  void personTapped(int row);
  void personLongPressed(int row);
  void personSwiped(int row, bool fromStart);
  void refreshRequested();
  // A row of the reorder range dropped elsewhere: indexes within the range,
  // the new one counted before the moved row is taken out.
  void reorderRequested(int from, int to);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  // A name shaped once in the plain and once in the bold title font, so a
  // highlight that changes with every keystroke only picks glyphs from them.
  struct ShapedName {
    QTextLayout plain;
    QTextLayout bold;
    bool leftToRight = true;  // no right-to-left characters
  };
  const ShapedName* shapedName(const QString& title, const QFont& plain, const QFont& bold);
  int reorderTarget() const;
  void relayout();
  QCache<QString, ShapedName> _shaped{1000};
  QFont _shapedFont;  // the plain font the cached names were shaped in
  QList<PeopleRow> _rows;
  bool _ordered = false;
  QList<int> _order;
  mutable std::optional<QList<PeopleRow>> _shownRows;  // rows() of an ordered list
  QList<int> _tops;
  int _total = 0;
  int _rowHeight = 52;
  QString _highlight;
  std::optional<int> _active;
  std::optional<int> _pressed;
  QElapsedTimer _pressTime;
  std::function<std::optional<PeopleSwipe>(int, bool)> _swipeLook;
  bool _pullToRefresh = false;
  std::optional<std::pair<int, int>> _reorder;
  std::optional<QPoint> _pressAt;
  enum class Drag { none, swipe, pull, reorder } _drag = Drag::none;
  int _dragRow = -1;
  int _swipeOffset = 0;
  int _pull = 0;
  int _liftY = 0;  // the lifted row's top in the viewport
};

}  // namespace app::people
