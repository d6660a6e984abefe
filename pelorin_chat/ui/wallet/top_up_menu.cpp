#include "ui/wallet/top_up_menu.h"

#include <QPointer>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/shell/texts.h"
#include "ui/wallet/money_actions_menu.h"

namespace app::wallet {

QCoro::Task<> showWalletTopUpMenu(QWidget* context, QString label, vcapp::PurseDescExt purse) {
  QPointer<QWidget> screen(context);
  const AppLocalizations t = textsFor(context);
  enum Tile { invoice, redeem, card, usdt };
  const QList<WalletTile> tiles{{kit::Icon::reply, QColor::fromRgba(0xFF326AFB), t.walletInvoiceTitle()},
                                {kit::Icon::key, QColor::fromRgba(0xFF2FA84F), t.walletRedeem()},
                                {kit::Icon::wallet, QColor::fromRgba(0xFFFF8A00), t.walletTopUpFromCard()},
                                {kit::Icon::globe, QColor::fromRgba(0xFF26A17B), t.walletTopUpSendUsdt()}};
  auto choosing = showWalletTileMenu(context, t.walletTopUpMenuTitle(label), tiles, QStringLiteral("WalletTopUpTile"));
  const std::optional<int> chosen = co_await choosing;
  if (!screen || !chosen) co_return;
  switch (*chosen) {
    case invoice: {
      auto starting = startFundsInvoice(screen, label, purse);
      co_await starting;
      break;
    }
    default: {
      // The voucher and crypto sheets are not built yet: they announce themselves as coming soon.
      kit::Route* route = kit::openComingSoonBottomSheet(screen, t.comingSoon(), t.close());
      auto closing = kit::awaitRouteAs<bool>(route);
      co_await closing;
      break;
    }
  }
}

}  // namespace app::wallet
