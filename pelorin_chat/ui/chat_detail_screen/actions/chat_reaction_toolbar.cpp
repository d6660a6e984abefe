/*
 * Floats a reaction pill next to one message's bubble in the chat list. The state is a message id
 * and a bubble rectangle, both kept in the screen's ChatSelection. The id has to be set first;
 * _layoutReactionToolbar() then measures the bubble, stores the rectangle and asks for a rebuild,
 * and update() turns the pair into a widget or removes it. A press, a scroll or a pick clears both
 * values.
 */
#include "ui/chat_detail_screen/actions/chat_reaction_toolbar.h"

#include <QEvent>

#include "ui/chat_detail_screen/actions/chat_reaction_chips.h"
#include "ui/message_actions/reaction_picker_strip.h"

#include "app_core_kit/fire_and_forget.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

// Tries above the bubble, then below, then clamps to the list's bottom edge. If kHeight were 40
// and kGap 8, a bubble from 30 to 90 gives -18 above, so 98 below; in a list 120 high that ends
// past 112, so the result is 72 and the pill overlaps the bubble.
qreal reactionToolbarTop(const QRectF& bubble, qreal listHeight) {
  using T = ChatReactionToolbar;
  qreal top = bubble.top() - T::kHeight - T::kGap;
  if (top < T::kGap) top = bubble.bottom() + T::kGap;
  if (top + T::kHeight > listHeight - T::kGap) top = listHeight - T::kGap - T::kHeight;
  return top;
}

ChatReactionToolbar::ChatReactionToolbar(ChatDetailScreen& screen, QObject* parent) : QObject(parent), _screen(screen) {
  ChatListArea* area = screen.listAreaWidget();
  area->installEventFilter(this);
  // Covers just the direct children that exist now, so the list area has to be populated before
  // this is constructed.
  for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != area->viewport()) child->installEventFilter(this);
  }
  connect(screen.viewport(), &TimelineViewport::scrollUpdated, this, [this] { _hideReactionToolbar(); });
}

// Returning false passes the event on, so the press that hides the pill still reaches what was
// pressed. A resize places the pill again from the stored rectangle without measuring the bubble.
bool ChatReactionToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched != _pill) _hideReactionToolbar();
  if (event->type() == QEvent::Resize && watched == _screen.listAreaWidget() && _pill) update();
  return false;
}

void ChatReactionToolbar::_layoutReactionToolbar() {
  if (!_screen.mounted()) return;
  ChatSelection& selection = _screen.selection();
  if (!selection._reactionToolbarMessageId) return;
  const QString id = *selection._reactionToolbarMessageId;
  QString key;
  for (const TimelineItem& item : _screen.timeline().items().items) {
    if (item.kind == TimelineItemKind::message && item.message && (*item.message)->id == id) key = item.key;
  }
  TimelineViewport* viewport = _screen.viewport();
  const std::optional<QRectF> row = key.isEmpty() ? std::nullopt : viewport->rowRect(key);
  const auto [built, layout] = viewport->builtRow(key);
  // Without a built bubble row for the message the stored rectangle stays as it was.
  if (!row || !dynamic_cast<const MessageBubbleRow*>(built) || !layout) return;
  const QRectF inRow = bubbleGeometry(*layout).bubble;
  const QPointF offset = viewport->mapTo(_screen.listAreaWidget(), QPoint(0, 0));
  // Goes from row to viewport to list area coordinates: a bubble at y 4 in a row at y 200, with
  // the viewport 50 down the area, lands at y 254.
  const QRectF rect = inRow.translated(row->topLeft() + offset);
  // An unchanged rectangle asks for no rebuild, so measuring again after a rebuild comes to rest.
  if (selection._reactionToolbarRect == rect) return;
  selection._reactionToolbarRect = rect;
  _screen.rebuild();
}

void ChatReactionToolbar::_hideReactionToolbar() {
  ChatSelection& selection = _screen.selection();
  // Runs on every scroll update, so it must cost no rebuild when nothing is set.
  if (!selection._reactionToolbarMessageId && !selection._reactionToolbarRect) return;
  selection._reactionToolbarMessageId.reset();
  selection._reactionToolbarRect.reset();
  _screen.rebuild();
}

std::optional<QString> ChatReactionToolbar::_myReactionSymbolFor(const QString& messageId) const {
  const AppData& data = _screen.app().data();
  if (data.accountQrId.isEmpty()) return std::nullopt;
  const MessageList& list = data.messages.chat(_screen.fields().chatId);
  const std::optional<qsizetype> at = list.indexOfId(messageId);
  if (!at) return std::nullopt;
  const std::optional<MessageReaction> mine = list.at(*at).myReaction(data.accountQrId);
  if (!mine) return std::nullopt;
  return mine->symbol;
}

void ChatReactionToolbar::pick(const QString& messageId, const QString& emoji) {
  _hideReactionToolbar();
  toggleReactionUnwaited(_screen.app(), _screen.fields().chatId, messageId, emoji);
  _screen.selection()._exitSelectionMode();
}

void ChatReactionToolbar::update() {
  ChatSelection& selection = _screen.selection();
  ChatListArea* area = _screen.listAreaWidget();
  if (!selection._reactionToolbarMessageId || !selection._reactionToolbarRect) {
    if (_pill) {
      area->setReactionToolbar(nullptr);
      // Deletion is deferred because a pick hides the toolbar from within the pill's own callback,
      // whose captured id is still in use.
      _pill->deleteLater();
      _pill = nullptr;
    }
    return;
  }
  const QString id = *selection._reactionToolbarMessageId;
  // The pill is kept while the message stays the same, so the account's reaction is read once, at
  // creation.
  if (!_pill || _pillFor != id) {
    if (_pill) _pill->deleteLater();
    QPointer<ChatReactionToolbar> self(this);
    _pill = new ReactionPickerPill(
        28, [self, id](const QString& emoji) { if (self) self->pick(id, emoji); }, _myReactionSymbolFor(id));
    _pill->setObjectName(QStringLiteral("ChatReactionToolbar"));
    _pillFor = id;
    area->setReactionToolbar(_pill);
  }
  // An area not laid out yet has height 0, which would push the pill above the top edge.
  const qreal h = area->height() > 0 ? area->height() : _screen.height();
  const qreal top = reactionToolbarTop(*selection._reactionToolbarRect, h);
  _pill->setGeometry(int(kSide), int(top), std::max(0, area->width() - int(2 * kSide)), int(kHeight));
  _pill->raise();
}

}  // namespace app
