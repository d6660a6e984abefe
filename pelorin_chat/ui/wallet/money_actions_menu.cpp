#include "ui/wallet/money_actions_menu.h"

namespace app {

QCoro::Task<> showMoneyActionsMenu(QWidget*, QString, QString, QString peerUserId, QString chatId) {
  MoneyActionsMenu::requests << QStringLiteral("money %1 chat=%2").arg(peerUserId, chatId);
  co_return;
}

}  // namespace app
