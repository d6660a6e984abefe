#pragma once
// Where money flows start: the money menu of a chat or a contact, the starts
// for a known recipient or a known purse, and the transfer menu of a purse.
// Every start returns when its sheets are closed.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"
#include "ui/wallet/funds_flow_rules.h"

namespace app {

QCoro::Task<> showMoneyActionsMenu(QWidget* context, QString peerAvatarUrl, QString peerName, QString peerUserId,
                                   QString chatId = QString());

}  // namespace app

namespace app::wallet {

struct WalletTile {
  kit::Icon icon;
  QColor color;
  QString label;
};
// A tile menu near the pointer; the index of the chosen tile, none when closed.
QCoro::Task<std::optional<int>> showWalletTileMenu(QWidget* context, QString title, QList<WalletTile> tiles,
                                                   QString objectName);

QCoro::Task<> startFundsTransferToUser(QWidget* context, QString avatarUrl, QString chatId, QString name,
                                       QString userId);
QCoro::Task<> startFundsInvoiceToUser(QWidget* context, QString avatarUrl, QString chatId, QString name,
                                      QString userId);
QCoro::Task<> startFundsTransfer(QWidget* context, QString label, vcapp::PurseDescExt purse);
QCoro::Task<> startFundsInvoice(QWidget* context, QString label, vcapp::PurseDescExt purse);
// "To a contact" runs onContact; the two other ways are coming soon.
QCoro::Task<> showWalletTransferMenu(QWidget* context, QString label, std::function<QCoro::Task<>()> onContact);

// The recipient picker: one-to-one chats other than the self chat, one at a time.
QCoro::Task<std::optional<FundsTarget>> pickFundsTarget(QWidget* context, QString actionLabel);

}  // namespace app::wallet
