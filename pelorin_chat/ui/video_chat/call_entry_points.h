#pragma once
// The call screens the chat screen starts when its ports give none: the
// outgoing call through `OutgoingCallScreen::present`, the group call picker
// sheet. Calls are allowed while the call presenter is not busy.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcorotask.h>

namespace app {

struct CallEntryPoints {
  static bool callsAllowed();
};

QCoro::Task<> presentOutgoingCallScreen(QWidget* context, QString avatarUrl, QString title, QStringList memberUserIds,
                                        bool audioOnly, QString subtitle = {});
// Opens the group call picker sheet of the chat; completes when it closes.
QCoro::Task<> showGroupCallPickerSheet(QWidget* context, bool audioOnly, QString chatId);
// On this platform true at once.
QCoro::Task<bool> ensureCallNotificationPermission(QWidget* context);

}  // namespace app
