#pragma once
// The ways to put money into a purse: request it from a contact, redeem a
// voucher, a bank card (coming soon), a crypto deposit.

#include <QString>
#include <QWidget>
#include <qcorotask.h>

#include "vc_app_api/vc_app_wallet_records.h"

namespace app::wallet {

QCoro::Task<> showWalletTopUpMenu(QWidget* context, QString label, vcapp::PurseDescExt purse);

}  // namespace app::wallet
