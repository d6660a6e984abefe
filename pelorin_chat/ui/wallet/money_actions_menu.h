#pragma once
// The money menu the composer offers in one-to-one chats (send or request
// funds). Until the wallet exists it records the request.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcorotask.h>

namespace app {

struct MoneyActionsMenu {
  // "money <peer user id> chat=<chat id>".
  static inline QStringList requests;
};

QCoro::Task<> showMoneyActionsMenu(QWidget* context, QString peerAvatarUrl, QString peerName, QString peerUserId,
                                   QString chatId);

}  // namespace app
