/*
 * Stacks the layers of the message list area and places them by hand in one layout pass. Changes
 * to the buttons or overlays, resizes and layout direction changes all end in that pass, which
 * sets geometry first and then raises the button column, the composer overlay and the reaction
 * toolbar in that order. The empty state and the timeline swap visibility, so one of them shows at
 * a time.
 */
#include "ui/chat_detail_screen/chat_list_area.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

// The centred empty state: the text, with a 22 px spinner (stroke 2) 12 px above it while loading.
class EmptyStateView : public QWidget {
 public:
  explicit EmptyStateView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void set(ChatEmptyState state, QString text) {
    _state = state;
    _text = std::move(text);
    update();
  }
  const QString& text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ThemeData theme = kit::ThemeData::of(this);
    const kit::TextStyle style = theme.text.bodyMedium.withColor(kit::ListColors::secondary(this));
    // The height is measured with the same width and two-line limit as the painting below, so the
    // block stays centred. With a 20 px text in a 300 px area while loading, total is 54, the
    // spinner starts at 123 and the text at 157.
    const qreal th = kit::textHeight(_text, style, width() - 32, 2);
    const bool spinner = _state == ChatEmptyState::loading;
    const qreal total = th + (spinner ? 22 + 12 : 0);
    qreal y = (height() - total) / 2;
    if (spinner) {
      kit::paintSpinner(p, QRectF(width() / 2.0 - 11, y, 22, 22), theme.colors.primary, 0.1, 2);
      y += 22 + 12;
    }
    kit::paintText(p, QRectF(16, y, width() - 32, th), _text, style, Qt::AlignHCenter | Qt::AlignTop, 2);
  }

 private:
  ChatEmptyState _state = ChatEmptyState::none;
  QString _text;
};

ChatListArea::ChatListArea(Clock& clock, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChatListArea"));
  _viewport = new TimelineViewport(clock, this);
  _viewport->setObjectName(QStringLiteral("ChatTimeline"));
  _viewport->setFillsBackground(false);
  _emptyView = new EmptyStateView(this);
  _emptyView->setObjectName(QStringLiteral("ChatEmptyState"));
  _emptyView->hide();
  _fabColumn = new QWidget(this);
  _fabColumn->setObjectName(QStringLiteral("ChatFloatingButtons"));
  _fabColumn->hide();
}

void ChatListArea::setEmptyState(ChatEmptyState state) {
  _empty = state;
  const AppLocalizations t = textsFor(this);
  QString text;
  switch (state) {
    case ChatEmptyState::none: break;
    case ChatEmptyState::searchEmpty: text = t.nothingFound(); break;
    case ChatEmptyState::searchNoneYet: text = t.chatSearchNoneYet(); break;
    case ChatEmptyState::noMessages: text = t.noMessages(); break;
    case ChatEmptyState::loading: text = t.loadingMessages(); break;
  }
  _emptyView->set(state, text);
  _emptyView->setVisible(state != ChatEmptyState::none);
  _viewport->setVisible(state == ChatEmptyState::none);
}

QString ChatListArea::emptyText() const { return _emptyView->text(); }

void ChatListArea::setFloatingButtons(const QList<QWidget*>& buttons, bool allowed) {
  // Buttons that drop out are hidden but stay children of the column; this must run before _fabs
  // is replaced, as the old list is the only record of them.
  for (QWidget* b : _fabs) {
    if (!buttons.contains(b)) b->hide();
  }
  _fabs = buttons;
  // Moving a widget to a new parent hides it, so relayout() shows each button again.
  for (QWidget* b : _fabs) b->setParent(_fabColumn);
  _fabColumn->setVisible(allowed && !_fabs.isEmpty());
  relayout();
}

void ChatListArea::setLayer(QWidget*& slot, QWidget* layer) {
  // Passing the layer already in the slot does not hide it first; passing null hides the old one
  // and empties the slot.
  if (slot && slot != layer) slot->hide();
  slot = layer;
  if (layer) {
    layer->setParent(this);
    layer->show();
    layer->raise();
  }
  relayout();
}

void ChatListArea::setComposerOverlay(QWidget* overlay) { setLayer(_composerOverlay, overlay); }

void ChatListArea::setReactionToolbar(QWidget* toolbar) { setLayer(_reactionToolbar, toolbar); }

void ChatListArea::resizeEvent(QResizeEvent*) { relayout(); }

void ChatListArea::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // A direction change need not come with a resize, so the mirrored positions are worked out here.
  if (e->type() == QEvent::LayoutDirectionChange) relayout();
}

void ChatListArea::relayout() {
  _viewport->setGeometry(rect());
  _emptyView->setGeometry(rect());
  // The column: right-aligned, 12 px between two shown buttons. A button's
  // contents margins (its shadow) stand out of its place.
  int colW = 0, colH = 0;
  QMargins room;
  for (QWidget* b : _fabs) {
    const QMargins m = b->contentsMargins();
    const QSize s = b->sizeHint().shrunkBy(m);
    colW = std::max(colW, s.width());
    // The gap is added from the second button on: two 48 px buttons give 48 + 12 + 48 = 108.
    colH += s.height() + (colH > 0 ? kFabGap : 0);
    // The largest margin on each side widens the column, because a child is clipped to its parent
    // and the shadows would be cut off.
    room = QMargins(std::max(room.left(), m.left()), std::max(room.top(), m.top()), std::max(room.right(), m.right()),
                    std::max(room.bottom(), m.bottom()));
  }
  // At the trailing corner: the left one right to left.
  const QRect column = QRect(width() - kFabInset - colW, height() - kFabInset - colH, colW, colH).marginsAdded(room);
  _fabColumn->setGeometry(QStyle::visualRect(layoutDirection(), rect(), column));
  int y = 0;
  for (QWidget* b : _fabs) {
    const QMargins m = b->contentsMargins();
    const QSize s = b->sizeHint().shrunkBy(m);
    // Offsets by room, then grows by the button's own margins. With 4 px margins all round, a 48
    // px button at y 0 gets the rectangle 0, 0, 56, 56.
    const QRect place = QRect(room.left() + colW - s.width(), room.top() + y, s.width(), s.height()).marginsAdded(m);
    b->setGeometry(QStyle::visualRect(layoutDirection(), QRect(QPoint(), column.size()), place));
    b->show();
    y += s.height() + kFabGap;
  }
  _fabColumn->raise();
  if (_composerOverlay) {
    const int h = _composerOverlay->sizeHint().height();
    _composerOverlay->setGeometry(0, height() - h, width(), h);
    _composerOverlay->raise();
  }
  // Raised last to stay above the overlay; its geometry is not set here.
  if (_reactionToolbar) _reactionToolbar->raise();
}

}  // namespace app
