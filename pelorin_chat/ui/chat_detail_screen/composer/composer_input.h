#pragma once
// The composer's text input: a multi-line plain-text edit without a frame of
// its own that grows with its text up to a height limit and then scrolls.
// Its paragraphs stand at the field's reading edge (the right one right to
// left), each laid out in its own direction from its first strong character;
// so an empty line's caret stands there too, whatever the keyboard's direction.
// It runs the two text formatters on one-character insertions (never while an
// input method is composing) and hands each key to the composer's key table
// before its own editing.

#include <QPlainTextEdit>
#include <QTextBlock>
#include <functional>

#include "app_ui_kit/keyboard.h"
#include "ui/chat_detail_screen/composer/composer_formatters.h"

namespace app::composer {

// The input's height limit: 400 px without an on-screen keyboard; with one,
// half of the free height minus the reserve (160 with a share, 64 with any
// other banner, else 0) and 16, at least 96.
struct InputHeightFacts {
  double bottomInset = 0;  // the on-screen keyboard (0 on the desktop)
  double screenHeight = 0;
  double topPadding = 0;
  double bottomPadding = 0;
  bool share = false;
  bool otherBanner = false;
};
double composerInputMaxHeight(const InputHeightFacts& facts);

class ComposerInput : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int kMinHeight = 48;

  explicit ComposerInput(QWidget* parent = nullptr);

  TextEditValue value() const;
  // Replaces the text and the selection (one undo step, or a part of the
  // previous one), without running the formatters.
  void setValue(const TextEditValue& value, bool joinPreviousEdit = false);
  void setFormatterSettings(ComposerFormatterSettings settings) { _formatters = settings; }
  void setMaxHeight(double px);
  double maxHeight() const { return _maxHeight; }
  // The key table's step before the edit's own; true = handled.
  std::function<bool(const kit::KeyPress&)> keyHandler;
  // The paste keys (Ctrl+Shift+V: plain) go here in place of the edit's own paste.
  std::function<void(bool plain)> pasteHandler;
  bool composing() const { return _composing; }
  // The spell checker's misspelled ranges (start, end) of the current text, underlined in wavy red.
  void setMisspelled(const QList<std::pair<int, int>>& ranges);
  // The text shown while the input is empty, at its reading edge (the right
  // one right to left); Qt's own placeholder keeps to the left.
  void setPlaceholder(const QString& text);
  // The height that fits the text, within the limits.
  int preferredHeight() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The text or the selection changed (after the formatters).
  void valueChanged();
  void focusChanged(bool focused);
  void preferredHeightChanged();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Dragged local files are left to the chat's drop target.
  bool canInsertFromMimeData(const QMimeData* source) const override;

 private:
  void keepShapedGlyphs(int from, int removed, int added);
  void repaintLines(const QTextBlock& block, const QRectF& part);
  void onContentsChanged();
  void onSelectionMoved();
  void updateHeight();
  void alignToReadingEdge();

  ComposerFormatterSettings _formatters;
  QString _placeholder;
  TextEditValue _last;
  bool _composing = false;
  bool _applying = false;
  double _maxHeight = 400;
  int _preferred = kMinHeight;
};

}  // namespace app::composer
