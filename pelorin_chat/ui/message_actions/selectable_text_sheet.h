#pragma once
// The sheet for copying part of a message's text: the raw text (markdown
// markers included) for free selection, and a copy button that is enabled
// only while a non-empty range is selected. Copying puts the range on the
// clipboard with a toast and closes the sheet. Drags that start on the text
// select or scroll it and never drag the sheet.

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

class QPlainTextEdit;

namespace app {

// The round copy button: accent blue on a 12 % tint when enabled.
class CopySelectionButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CopySelectionButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(36, 36); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

class SelectableTextSheet : public QWidget {
  Q_OBJECT
 public:
  struct Selection {
    int anchor = -1;
    int position = -1;
  };
  explicit SelectableTextSheet(QString text, QWidget* parent = nullptr);
  const QString& text() const { return _text; }
  const std::optional<Selection>& selection() const { return _selection; }
  // A selection from the anchor to the position (backwards when the anchor is larger).
  void select(int anchor, int position);
  QPlainTextEdit* textBox() const { return _box; }
  CopySelectionButton* copyButton() const { return _copy; }
  // The selected part, or none for no selection or an empty one.
  std::optional<QString> selectedText() const;
  void copySelection();
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void onSelectionChanged();
  QCoro::Task<> copyAndClose(QString part);
  QString _text;
  std::optional<Selection> _selection;
  QPlainTextEdit* _box;
  CopySelectionButton* _copy;
};

// Opens the sheet over the screen; completes when it closes.
QCoro::Task<> showSelectableTextSheet(QWidget* context, QString text);

}  // namespace app
