#include "ui/chat_detail_screen/parts/chat_timeline.h"

#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/shell/texts.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

ChatTimeline::ChatTimeline(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _builder(clock), _clock(clock) {}

void ChatTimeline::attach(TimelineViewport* viewport, StandInRowTexts texts) {
  _viewport = viewport;
  _scroll = std::make_unique<TimelineScrollActions>(_clock, *viewport);
  _texts = std::move(texts);
  viewport->setRowFactory([this](const QString& key) -> std::unique_ptr<TimelineRow> {
    const auto at = _items.indexOfKey.constFind(key);
    if (at == _items.indexOfKey.constEnd()) return nullptr;
    return makeTimelineRow(_items.items.at(*at), _rowContext);
  });
}

void ChatTimeline::chooseUnreadAnchor(const QList<ChatMessage>& messages) {
  if (_anchorChosen || messages.isEmpty()) return;
  _anchorChosen = true;
  int left = _core.fields()._initialUnreadCount;
  if (left <= 0) return;
  for (qsizetype i = messages.size() - 1; i >= 0 && left > 0; --i) {
    const ChatMessage& m = messages.at(i);
    if (m->isMe || m.isLocal()) continue;
    _unreadAnchorId = m->id;
    --left;
  }
}

void ChatTimeline::show(const QList<ChatMessage>& messages, bool selfChat, bool searchFiltering) {
  if (!searchFiltering) chooseUnreadAnchor(messages);
  TimelineItemFacts facts;
  facts.unreadAnchorId = searchFiltering ? std::nullopt : _unreadAnchorId;
  facts.selfChat = selfChat;
  _items = _builder.build(messages, facts);
  if (!_viewport) return;
  _rowContext = bubbleRowContextFor(_core.app().state().data(), _core.fields().chatId, messages, _core.fields()._selectedIds,
                                    std::make_shared<const AppLocalizations>(textsFor(_core.screenWidget())));
  const TimelineSegments segments = timelineSegments(_items);
  _viewport->setItems(0, segments.centre, segments.newer);
}

}  // namespace app

namespace app {

void ChatTimeline::onOwnMessageAdded() {
  if (!_scroll) return;
  ChatScreenFields& f = _core.fields();
  TimelineUnreadState unread{_unreadAnchorId, false, f._unreadBlockIds, f._initialUnreadCount};
  _scroll->onOwnMessageAdded(unread, false);
  _unreadAnchorId = unread.unreadAnchorId;
  _anchorChosen = true;
  f._unreadBlockIds = unread.unreadBlockIds;
  f._initialUnreadCount = unread.initialUnreadCount;
  _core.rebuild();
}

}  // namespace app
