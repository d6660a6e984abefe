#include "ui/chat_detail_screen/parts/chat_paging.h"

#include <QDebug>
#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"

namespace app {

void ChatPaging::_initialLoad() {
  ++_initialLoads;
  fireAndForget(runInitialLoad(), QStringLiteral("ChatDetail/initialLoad"));
}

QCoro::Task<> ChatPaging::runInitialLoad() {
  QPointer<ChatPaging> self(this);
  const QString chatId = _core.fields().chatId;
  auto load = _core.app().loadChatTail(chatId);
  const ErrorText error = co_await load;
  if (!self || !_core.mounted()) co_return;
  if (error) qInfo().noquote() << "[ChatDetail] initial load" << chatId << "failed:" << *error;
  _core.fields()._initialLoadDone = true;
  _core.rebuild();
}

void ChatPaging::_maybeAutoRefreshOnResume() {
  if (_core.fields()._deactivated) return;
}

void ChatPaging::_maybeFillViewportWithHistory() {}

void ChatPaging::_onScroll() {}

}  // namespace app
