#pragma once
// The call screens the chat screen starts. Until calls exist they record the
// request (and log it); calls are always allowed.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcorotask.h>

namespace app {

struct CallEntryPoints {
  // "outgoing <title> members=<ids> audioOnly=<0|1>", "groupPicker <chat> audioOnly=<0|1>".
  static inline QStringList requests;
  static bool callsAllowed() { return true; }
};

QCoro::Task<> presentOutgoingCallScreen(QWidget* context, QString avatarUrl, QString title, QStringList memberUserIds,
                                        bool audioOnly, QString subtitle = {});
QCoro::Task<> showGroupCallPickerSheet(QWidget* context, bool audioOnly, QString chatId);
// On this platform true at once.
QCoro::Task<bool> ensureCallNotificationPermission(QWidget* context);

}  // namespace app
