#include "ui/video_chat/call_entry_points.h"

#include <QDebug>

#include "ui/video_chat/call_presenter.h"

namespace app {

bool CallEntryPoints::callsAllowed() { return !CallPresenter::busy(); }

QCoro::Task<> presentOutgoingCallScreen(QWidget*, QString, QString title, QStringList memberUserIds, bool audioOnly,
                                        QString) {
  const QString request =
      QStringLiteral("outgoing %1 members=%2 audioOnly=%3").arg(title, memberUserIds.join(','), audioOnly ? "1" : "0");
  CallEntryPoints::requests << request;
  qInfo().noquote() << "[Calls] no call screen yet:" << request;
  co_return;
}

QCoro::Task<> showGroupCallPickerSheet(QWidget*, bool audioOnly, QString chatId) {
  CallEntryPoints::requests << QStringLiteral("groupPicker %1 audioOnly=%2").arg(chatId, audioOnly ? "1" : "0");
  co_return;
}

QCoro::Task<bool> ensureCallNotificationPermission(QWidget*) { co_return true; }

}  // namespace app
