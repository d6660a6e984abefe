#pragma once
// The painted list of people that the contacts screen, the contact search,
// the blocked users and the pickers show: section headers and rounded cards
// of 52 px rows (avatar, name with an optional highlighted query, an optional
// selection mark), dividers indented 64 px. Only visible rows are painted, so
// thousands of contacts cost what one screenful does.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QList>
#include <QString>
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

// A contact's row: its id, avatar and name (noName when it has none).
PeopleRow contactRow(const PelorinContact& contact, const QString& noName);

class PeopleListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit PeopleListView(QWidget* parent = nullptr);
  void setRows(QList<PeopleRow> rows);
  const QList<PeopleRow>& rows() const { return _rows; }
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

 signals:
  void personTapped(int row);
  void personLongPressed(int row);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  void relayout();
  QList<PeopleRow> _rows;
  QList<int> _tops;
  int _total = 0;
  int _rowHeight = 52;
  QString _highlight;
  std::optional<int> _active;
  std::optional<int> _pressed;
  QElapsedTimer _pressTime;
};

}  // namespace app::people
