#pragma once
// The call screens the chat screen starts when its ports give none: they
// record the request (and log it). Calls are allowed while the call
// presenter is not busy.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcorotask.h>

namespace app {

struct CallEntryPoints {
  // "outgoing <title> members=<ids> audioOnly=<0|1>", "groupPicker <chat> audioOnly=<0|1>".
  static inline QStringList requests;
  static bool callsAllowed();
};

QCoro::Task<> presentOutgoingCallScreen(QWidget* context, QString avatarUrl, QString title, QStringList memberUserIds,
                                        bool audioOnly, QString subtitle = {});
QCoro::Task<> showGroupCallPickerSheet(QWidget* context, bool audioOnly, QString chatId);
// On this platform true at once.
QCoro::Task<bool> ensureCallNotificationPermission(QWidget* context);

}  // namespace app
