#pragma once
// The table editor: a pipe table written in a grid of one-line fields (one to
// eight columns, the first row the header) instead of typing pipes. The last
// row grows a new empty row as soon as it holds text; confirming drops the
// empty rows at the end and closes with the table text ("" when every cell
// is blank); closing otherwise gives none.

#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace app {

class TableEditorScreen : public QWidget {
  Q_OBJECT
 public:
  using Rows = QList<QStringList>;
  static constexpr int kMaxColumns = 8;

  explicit TableEditorScreen(std::optional<Rows> initialRows = std::nullopt, QWidget* parent = nullptr);

  int columnCount() const { return _columns; }
  int rowCount() const { return int(_rows.size()); }
  QLineEdit* cell(int row, int column) const { return _rows.at(row).at(column); }
  QAbstractButton* removeColumnButton() const { return _remove; }
  QAbstractButton* addColumnButton() const { return _add; }
  QAbstractButton* confirmButton() const { return _confirm; }
  // The width of one cell for an available width.
  static int cellWidth(int available, int columns);
  // The table text for the rows as typed: trailing blank rows dropped, "" when all are blank.
  static QString tableTextFor(Rows rows);

  void addColumn();
  void removeColumn();
  void submit();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  QList<QLineEdit*> newRow();
  QLineEdit* newCell(int row);
  void onCellChanged(int row);
  void relayout();
  void refreshBar();

  int _columns = 3;
  QList<QList<QLineEdit*>> _rows;
  QWidget* _grid = nullptr;
  QGridLayout* _gridLayout = nullptr;
  QScrollArea* _scroll = nullptr;
  QAbstractButton* _remove = nullptr;
  QAbstractButton* _add = nullptr;
  QAbstractButton* _confirm = nullptr;
  QLabel* _count = nullptr;
  bool _focusFirst = false;
};

// Opens the editor as an app screen: the table text, "" for a blank grid, none when closed.
QCoro::Task<std::optional<QString>> openTableEditor(QWidget* context, std::optional<TableEditorScreen::Rows> initialRows);

}  // namespace app
