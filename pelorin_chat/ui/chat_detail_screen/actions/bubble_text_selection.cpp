/*
 * Keeps one text range inside one bubble row and derives everything else from it: the reported
 * text, the copied text and the tint. A left press sets an empty range, moves beyond the slop
 * shift its far end through extendTo, and each step repaints the overlay and calls report, which
 * notifies only when the text has changed. Rows are looked up by key each time instead of being
 * held, so a row that is not built at the moment is simply skipped. Only the copy key is consumed;
 * mouse events pass on to the viewport.
 */
#include "ui/chat_detail_screen/actions/bubble_text_selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app_ui_kit/keyboard.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

// The tint over the selected text, above the viewport's rows.
class BubbleSelectionOverlay : public QWidget {
 public:
  // The overlay covers the whole viewport, so it must let mouse events through and paint no
  // background, or it would block and hide the rows below.
  BubbleSelectionOverlay(BubbleTextSelection& owner, QWidget* parent) : QWidget(parent), _owner(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(parent->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override { _owner.paintOverlay(this); }

 private:
  BubbleTextSelection& _owner;
};

BubbleTextSelection::BubbleTextSelection(TimelineViewport& viewport, QObject* parent)
    : QObject(parent), _viewport(viewport) {
  _overlay = new BubbleSelectionOverlay(*this, &viewport);
  _overlay->show();
  viewport.setMouseTracking(true);  // the clicking hand over links and user pills
  viewport.installEventFilter(this);
  _viewportAlive = &viewport;
}

BubbleTextSelection::~BubbleTextSelection() {
  // The viewport may be gone already (the screen deletes its children in turn);
  // the overlay, its child, then went with it.
  if (_viewportAlive) _viewport.removeEventFilter(this);
  delete _overlay.data();
}

// Both flags are read before the range is dropped, since hasSelection depends on it. report comes
// last because it empties the text only once the range is gone.
void BubbleTextSelection::clear() {
  const bool had = !_text.isEmpty();
  const bool drawn = hasSelection();
  _range.reset();
  _pressAt.reset();
  _dragging = false;
  // Only a drawn tint needs painting away (the overlay spans the whole list).
  if (_overlay && drawn) _overlay->update();
  if (had) report();
}

void BubbleTextSelection::report() {
  const QString id = _range ? _range->messageId : QString();
  const QString before = _text;
  if (!_range) {
    _text.clear();
  } else {
    const auto [row, layout] = _viewport.builtRow(_range->rowKey);
    const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
    // If the row is not built, the old text stays and nothing is reported.
    if (bubble && layout) _text = bubble->bodyTextBetween(_range->from, _range->to, *layout);
  }
  if (_text == before) return;
  // When a selection goes, its range and id are gone too, so the empty text is reported under the
  // message that was reported last.
  if (onTextSelected) onTextSelected(_range ? id : _lastId, _text);
  if (_range) _lastId = id;
}

// Moves only the far end; the start stays where the press was, so dragging backwards gives a range
// whose from is greater than its to.
void BubbleTextSelection::extendTo(const QPointF& point) {
  if (!_range) return;
  const std::optional<QRectF> rect = _viewport.rowRect(_range->rowKey);
  const auto [row, layout] = _viewport.builtRow(_range->rowKey);
  const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
  if (!rect || !bubble || !layout) return;
  // Body positions are asked for in row coordinates: with the row's corner at (0, 120), the
  // viewport point (50, 130) becomes (50, 10).
  const std::optional<int> at = bubble->bodyPositionAt(point - rect->topLeft(), *layout);
  // No position under the pointer keeps the selection as it is, and an unchanged one saves the
  // repaint and the report.
  if (!at || *at == _range->to) return;
  _range->to = *at;
  if (_overlay) _overlay->update();
  report();
}

bool BubbleTextSelection::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &_viewport) return false;
  switch (event->type()) {
    case QEvent::Resize:
      // No layout manages the overlay, so it has to follow the viewport's size here.
      if (_overlay) _overlay->setGeometry(_viewport.rect());
      return false;
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) return false;  // a right press keeps the selection for the menu
      // Comes before the checks below, so a left press drops the old selection even where no new
      // one may start.
      clear();
      if (enabled && !enabled()) return false;
      // Touch, pen and touchpad drags swipe to reply; the mouse selects.
      if (e->pointingDevice() && e->pointingDevice()->type() != QInputDevice::DeviceType::Mouse) return false;
      const std::optional<TimelineHit> hit = _viewport.hitTest(e->position());
      if (!hit) return false;
      const auto [row, layout] = _viewport.builtRow(hit->key);
      const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
      if (!bubble || !layout) return false;
      // Other parts of a bubble, such as a reaction or a contact tile, do not start a selection.
      if (bubble->hitAt(hit->local, *layout).part != BubbleHitPart::bubble) return false;
      const std::optional<int> at = bubble->bodyPositionAt(hit->local, *layout);
      if (!at) return false;
      // Both ends are equal, so hasSelection stays false until a drag moves one of them.
      _range = Range{bubble->message()->id, hit->key, *at, *at};
      _pressAt = e->position();
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Moves without a button arrive only because the constructor turned mouse tracking on.
      if (e->buttons() == Qt::NoButton) {
        showCursorFor(e->position());
        return false;
      }
      if (!_range || !_pressAt || !(e->buttons() & Qt::LeftButton)) return false;
      // The slop counts only until the drag has begun: 2 across and 2 down is 4 and still a click,
      // 3 and 2 is 5 and starts it. After that the pointer may come back close to the press and
      // shrink the selection.
      if (!_dragging && (e->position() - *_pressAt).manhattanLength() <= kSlop) return false;
      _dragging = true;
      extendTo(e->position());
      return false;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
      // The copy key copies the selection as plain text; it wins over window shortcuts.
      auto* e = static_cast<QKeyEvent*>(event);
      if (!hasSelection() || kit::clipboardKeyAction(*e) != kit::ClipboardKeyAction::copy) return false;
      e->accept();
      // Accepting the override makes Qt deliver the key as a normal key press instead of a
      // shortcut. The copy waits for that event, so the clipboard is written and onCopied called
      // once per press.
      if (event->type() == QEvent::ShortcutOverride) return true;
      QGuiApplication::clipboard()->setText(_text);
      if (onCopied) onCopied();
      return true;
    }
    case QEvent::MouseButtonRelease:
      _pressAt.reset();
      _dragging = false;
      // A plain click leaves no range behind, while a dragged one outlives the release so that it
      // can be copied.
      if (_range && _range->from == _range->to) _range.reset();
      return false;
    default: return false;
  }
}

void BubbleTextSelection::showCursorFor(const QPointF& point) {
  bool onLink = false;
  if (const std::optional<TimelineHit> hit = _viewport.hitTest(point)) {
    const auto [row, layout] = _viewport.builtRow(hit->key);
    if (const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row); bubble && layout) {
      const BubbleHit part = bubble->hitAt(hit->local, *layout);
      // A link counts only if it can be tapped, and a contact tile or sender pill only if it has a
      // tap action; over anything else the cursor is the normal one.
      onLink = (part.link && part.link->tappable()) || ((part.part == BubbleHitPart::contactTile || part.part == BubbleHitPart::senderPill) && part.tileTap);
    }
  }
  // The cursor is touched only when the answer changes, not on every move.
  if (onLink == _handShown) return;
  _handShown = onLink;
  if (onLink)
    _viewport.setCursor(Qt::PointingHandCursor);
  else
    _viewport.unsetCursor();
}

// The rectangles are worked out anew at each paint from the row's current place, so the tint is
// drawn where the row now is. If the row is not built, nothing is drawn but the selection remains.
void BubbleTextSelection::paintOverlay(QWidget* overlay) {
  if (!hasSelection()) return;
  const std::optional<QRectF> rect = _viewport.rowRect(_range->rowKey);
  const auto [row, layout] = _viewport.builtRow(_range->rowKey);
  const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
  if (!rect || !bubble || !layout) return;
  QPainter p(overlay);
  QColor tint(kit::kBrandBlue);
  // The tint lies above the text, so it must be translucent for the text to stay readable.
  tint.setAlphaF(0.3f);
  for (const QRectF& r : bubble->bodyRangeRects(_range->from, _range->to, *layout))
    p.fillRect(r.translated(rect->topLeft()), tint);
}

}  // namespace app
