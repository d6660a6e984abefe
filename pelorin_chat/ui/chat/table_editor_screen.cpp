/*
 * Builds a grid of one-line fields and turns what is typed there into pipe-table text. The
 * constructor makes the bar and the scroll area first and the rows after, because newRow needs the
 * grid and the column count. From then on _rows and _columns must agree, each row holding _columns
 * fields. Typing reaches onCellChanged, which may add a row; submit passes the texts to
 * tableTextFor and closes the route with the result.
 */
#include "ui/chat/table_editor_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/markdown/markdown_table_codec.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat/composer_text_parts.h"

namespace app {

namespace {

bool blankRow(const QStringList& row) {
  return std::all_of(row.begin(), row.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
}

}  // namespace

// The 32 is the grid's left and right margin and the 8 its spacing, both set in the constructor,
// so they must change together. For 900 and 3 columns this gives (900 - 32 - 16) / 3 = 284; for
// 300 and 8 it gives 26, raised to 110, and the grid then runs past the view and scrolls.
int TableEditorScreen::cellWidth(int available, int columns) {
  return std::max(110, (available - 32 - 8 * (columns - 1)) / std::max(1, columns));
}

// Takes the rows by value because it trims them. The loop stops at one row, so the header is never
// dropped, and blank rows between filled ones stay. An empty list counts as all blank.
QString TableEditorScreen::tableTextFor(Rows rows) {
  while (rows.size() > 1 && blankRow(rows.last())) rows.removeLast();
  if (std::all_of(rows.begin(), rows.end(), blankRow)) return QString();
  return kit::MarkdownTableCodec::serialize(rows);
}

TableEditorScreen::TableEditorScreen(std::optional<Rows> initialRows, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("table_editor_screen"));
  setAutoFillBackground(true);
  const AppLocalizations& t = textsFor(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The app bar: back, the title, remove column, the count, add column, confirm.
  QHBoxLayout* barRow = nullptr;
  QWidget* bar = screenTitleBar(this, t.formatTable(), &barRow);
  _remove = new kit::RoundIconButton(kit::Icon::remove, kit::RoundIconButton::Fill::surfaceHighest, 36, bar);
  _remove->setToolTip(t.tableRemoveColumn());
  _count = new QLabel(bar);
  _count->setObjectName(QStringLiteral("table_column_count"));
  _count->setAlignment(Qt::AlignCenter);
  _count->setMinimumWidth(24);
  _add = new kit::RoundIconButton(kit::Icon::add, kit::RoundIconButton::Fill::surfaceHighest, 36, bar);
  _add->setToolTip(t.tableAddColumn());
  _confirm = new kit::RoundIconButton(kit::Icon::check, kit::RoundIconButton::Fill::primary, 36, bar);
  _confirm->setToolTip(t.ok());
  for (QWidget* w : {static_cast<QWidget*>(_remove), static_cast<QWidget*>(_count), static_cast<QWidget*>(_add),
                     static_cast<QWidget*>(_confirm)}) {
    barRow->addWidget(w);
  }
  connect(_remove, &QAbstractButton::clicked, this, &TableEditorScreen::removeColumn);
  connect(_add, &QAbstractButton::clicked, this, &TableEditorScreen::addColumn);
  connect(_confirm, &QAbstractButton::clicked, this, &TableEditorScreen::submit);
  column->addWidget(bar);

  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(false);
  _grid = new QWidget;
  _gridLayout = new QGridLayout(_grid);
  _gridLayout->setContentsMargins(16, 16, 16, 16);
  _gridLayout->setSpacing(8);
  _gridLayout->setSizeConstraint(QLayout::SetFixedSize);
  _scroll->setWidget(_grid);
  column->addWidget(_scroll, 1);

  if (initialRows && !initialRows->isEmpty()) {
    // Must be set before newRow, which makes this many fields. Ten texts in the first row are cut
    // to 8, and an empty first row still gives one column.
    _columns = std::clamp(int(initialRows->first().size()), 1, kMaxColumns);
    for (const QStringList& texts : *initialRows) {
      QList<QLineEdit*> row = newRow();
      for (int c = 0; c < _columns && c < texts.size(); ++c) row[c]->setText(texts[c]);
    }
    if (_rows.size() == 1) newRow();
  } else {
    for (int i = 0; i < 3; ++i) newRow();
    _focusFirst = true;
  }
  const QList<QLineEdit*>& last = _rows.last();
  // setText does not emit textEdited, so the row that typing would have added is added here.
  // newRow appends to _rows, so last must not be used after it.
  if (std::any_of(last.begin(), last.end(), [](QLineEdit* e) { return !e->text().trimmed().isEmpty(); })) newRow();
  refreshBar();
  relayout();
}

QLineEdit* TableEditorScreen::newCell(int row) {
  auto* e = new QLineEdit(_grid);
  const kit::AppKitTheme theme = kit::AppKitTheme::of(this);
  if (row == 0) {
    e->setPlaceholderText(textsFor(this).tableHeaderHint());
    QFont f = e->font();
    f.setWeight(QFont::DemiBold);
    e->setFont(f);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, theme.tint);
    e->setPalette(p);
  }
  connect(e, &QLineEdit::textEdited, this, [this, e] {
    for (int r = 0; r < _rows.size(); ++r) {
      if (_rows[r].contains(e)) {
        onCellChanged(r);
        return;
      }
    }
  });
  // The keyboard action moves on to the next field.
  connect(e, &QLineEdit::returnPressed, this, [this, e] {
    // Row by row: with 3 columns, Enter in the last header field (index 2) goes to index 3, the
    // first field of the next row. In the very last field it does nothing.
    QList<QLineEdit*> order;
    for (const QList<QLineEdit*>& r : _rows) order += r;
    const qsizetype at = order.indexOf(e);
    if (at >= 0 && at + 1 < order.size()) order[at + 1]->setFocus(Qt::TabFocusReason);
  });
  return e;
}

QList<QLineEdit*> TableEditorScreen::newRow() {
  QList<QLineEdit*> row;
  const int index = int(_rows.size());
  for (int c = 0; c < _columns; ++c) row.append(newCell(index));
  _rows.append(row);
  relayout();
  return row;
}

// Earlier rows never grow the grid. A single space is enough here, while the constructor trims
// before it looks.
void TableEditorScreen::onCellChanged(int row) {
  if (row != _rows.size() - 1) return;
  const QList<QLineEdit*>& last = _rows.last();
  if (std::any_of(last.begin(), last.end(), [](QLineEdit* e) { return !e->text().isEmpty(); })) newRow();
}

void TableEditorScreen::addColumn() {
  if (_columns >= kMaxColumns) return;
  ++_columns;
  for (int r = 0; r < _rows.size(); ++r) _rows[r].append(newCell(r));
  refreshBar();
  relayout();
}

void TableEditorScreen::removeColumn() {
  if (_columns <= 1) return;
  --_columns;
  // Deleting a field also takes it out of the layout. Its text is lost, so adding the column again
  // gives blank fields.
  for (QList<QLineEdit*>& row : _rows) delete row.takeLast();
  refreshBar();
  relayout();
}

void TableEditorScreen::submit() {
  Rows rows;
  for (const QList<QLineEdit*>& row : _rows) {
    QStringList texts;
    for (QLineEdit* e : row) texts << e->text();
    rows << texts;
  }
  kit::closeRoute(this, QVariant(tableTextFor(rows)));
}

void TableEditorScreen::refreshBar() {
  _remove->setEnabled(_columns >= 2);
  _add->setEnabled(_columns < kMaxColumns);
  _count->setText(QString::number(_columns));
}

void TableEditorScreen::relayout() {
  if (!_gridLayout) return;
  const int width = cellWidth(_scroll->viewport()->width(), _columns);
  for (int r = 0; r < _rows.size(); ++r) {
    for (int c = 0; c < _rows[r].size(); ++c) {
      QLineEdit* e = _rows[r][c];
      e->setFixedWidth(width);
      // Fields already placed keep their cell. One made while the grid is visible starts hidden,
      // hence the show call.
      if (_gridLayout->indexOf(e) < 0) _gridLayout->addWidget(e, r, c);
      e->show();
    }
  }
}

void TableEditorScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
}

void TableEditorScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  relayout();
  if (!_focusFirst) return;
  // Cleared so that a later show does not take the focus again. The focus waits until this event
  // is done, and is skipped if the field is gone by then.
  _focusFirst = false;
  QPointer<QLineEdit> first(_rows.first().first());
  QTimer::singleShot(0, this, [first] {
    if (first) first->setFocus(Qt::OtherFocusReason);
  });
}

QCoro::Task<std::optional<QString>> openTableEditor(QWidget* context, std::optional<TableEditorScreen::Rows> initialRows) {
  kit::Route* route = kit::openAppScreen(
      context, [initialRows](QWidget* c) -> QWidget* { return new TableEditorScreen(initialRows, c); });
  QCoro::Task<std::optional<QString>> waiting = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> text = co_await std::move(waiting);
  co_return text;
}

}  // namespace app
