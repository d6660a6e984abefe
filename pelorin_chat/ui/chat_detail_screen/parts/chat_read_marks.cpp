#include "ui/chat_detail_screen/parts/chat_read_marks.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "domain/push/pel_message_push.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app {

using namespace std::chrono_literals;

ChatReadMarks::ChatReadMarks(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _clock(clock), _tailScanTimer(clock) {}

void ChatReadMarks::scheduleTailScan() {
  QPointer<ChatReadMarks> self(this);
  _core.afterNextFrame([self] {
    if (!self || !self->_core.mounted()) return;
    self->_tailScanTimer.start(std::chrono::milliseconds(kTailScanDelayMs), [self] {
      if (self && self->_core.mounted()) self->_scanTailForRead();
    });
  });
}

void ChatReadMarks::cancelTailScan() { _tailScanTimer.cancel(); }

void ChatReadMarks::_scanTailForRead() {
  ++_scans;
  ChatScreenFields& f = _core.fields();
  if (_clock.now() < f._suppressAutoReadUntil) return;
  if (_core.ports().push && !_core.ports().push->desktopWindowFocused.value()) return;
  TimelineViewport* view = _core.viewport();
  if (!view) return;
  QStringList ids;
  const bool self = _core.app().chatIsSelf(f.chatId);
  for (const ChatMessage& m : _core.app().chatMessagesInTimeline(f.chatId)) {
    if (m.isLocal() || (m->isMe && !self) || m->state == ChatMessageState::read) continue;
    if (view->visibility(QStringLiteral("msg-") + m->id).first > 0) ids << m->id;
  }
  if (ids.isEmpty()) return;
  _pendingReads << ids;
  _flushPendingIncomingReads();
}

void ChatReadMarks::_flushPendingIncomingReads() {
  if (_pendingReads.isEmpty()) return;
  QStringList ids = std::exchange(_pendingReads, {});
  ids.removeDuplicates();
  fireAndForget(_core.app().markIncomingReadByIds(_core.fields().chatId, ids), QStringLiteral("ChatDetail/Read"));
}

}  // namespace app
