#pragma once
// Selecting the text of one bubble with the mouse: a press on a bubble and a
// drag select its body text from the press to the pointer, drawn as a tint
// over the text; the selection reads as plain text (emoji, user pills and
// boxes as their text) and is reported on every change, and once as empty
// when it goes (a new press, clear()). A right press keeps it, so the message
// menu can copy it. Ctrl+C (and the other copy keys) while the viewport has
// the focus puts the selected text on the clipboard. Over a link, a user pill
// or a shared contact the pointer is the clicking hand.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace app {

class TimelineViewport;

class BubbleTextSelection : public QObject {
  Q_OBJECT
 public:
  static constexpr qreal kSlop = 4;
  BubbleTextSelection(TimelineViewport& viewport, QObject* parent);
  ~BubbleTextSelection() override;

  // Whether a press may start a selection now (not while selecting messages).
  std::function<bool()> enabled;
  std::function<void(const QString& messageId, const QString& text)> onTextSelected;
  // After the copy key put the selection on the clipboard.
  std::function<void()> onCopied;

  bool hasSelection() const { return _range && _range->from != _range->to; }
  const QString& selectedText() const { return _text; }
  // Drops the selection (reported as empty when it held text).
  void clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Range {
    QString messageId;
    QString rowKey;
    int from = 0, to = 0;
  };
  void extendTo(const QPointF& point);
  void report();
  void paintOverlay(QWidget* overlay);
  void showCursorFor(const QPointF& point);
  TimelineViewport& _viewport;
  QPointer<QWidget> _viewportAlive;
  QPointer<QWidget> _overlay;
  std::optional<Range> _range;
  std::optional<QPointF> _pressAt;  // a left press that may become a drag
  bool _dragging = false;
  bool _handShown = false;
  QString _text;
  QString _lastId;  // the message whose text was reported last

  friend class BubbleSelectionOverlay;
};

}  // namespace app
