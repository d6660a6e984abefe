/*
 * Leads the user from a tap to the sheet where an amount is entered: a tile menu returns the index
 * of the chosen tile, and that index decides which flow starts. Two routes meet in
 * showFundsFlowSheet. With a known recipient, the purses come from the loaded wallet state and the
 * recipient is fixed; with a known purse, the recipient is picked from the chats first. The steps
 * are coroutines that wait for a sheet or a load, and the calling widget may be destroyed
 * meanwhile, so code that needs it afterwards holds a QPointer and tests it again. Dismissing a
 * step ends the flow quietly.
 */
#include "ui/wallet/money_actions_menu.h"

#include <QPointer>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/people/people_context.h"
#include "ui/people/recipient_picker.h"
#include "ui/wallet/funds_flow_sheet.h"
#include "ui/wallet/wallet_ui_context.h"

namespace app {

QCoro::Task<> showMoneyActionsMenu(QWidget* context, QString peerAvatarUrl, QString peerName, QString peerUserId,
                                   QString chatId) {
  // The menu stays open as long as the user likes, so the raw context pointer must not be used
  // after the wait; only this guarded copy is.
  QPointer<QWidget> screen(context);
  const AppLocalizations t = textsFor(context);
  const QList<wallet::WalletTile> tiles{{kit::Icon::arrowUp, QColor::fromRgba(0xFF326AFB), t.walletTransfer()},
                                        {kit::Icon::reply, QColor::fromRgba(0xFF2FA84F), t.walletInvoice()}};
  auto choosing = wallet::showWalletTileMenu(context, t.walletMoney(), tiles, QStringLiteral("MoneyActionTile"));
  const std::optional<int> chosen = co_await choosing;
  if (!screen || !chosen) co_return;
  // The tile index is cast straight to MoneyAction, so the order of the tiles above has to follow
  // the values of the enumerators. Reordering one without the other would start the wrong flow.
  // Whatever is not invoice starts a transfer.
  if (wallet::MoneyAction(*chosen) == wallet::MoneyAction::invoice) {
    auto starting = wallet::startFundsInvoiceToUser(screen, peerAvatarUrl, chatId, peerName, peerUserId);
    co_await starting;
  } else {
    auto starting = wallet::startFundsTransferToUser(screen, peerAvatarUrl, chatId, peerName, peerUserId);
    co_await starting;
  }
}

}  // namespace app

namespace app::wallet {

QCoro::Task<std::optional<int>> showWalletTileMenu(QWidget* context, QString title, QList<WalletTile> tiles,
                                                   QString objectName) {
  // The builder captures copies, so the title and tiles stay valid whenever the sheet calls it.
  kit::WidgetBuilder builder = [title, tiles, objectName](QWidget*) -> QWidget* {
    QList<QWidget*> items;
    for (int i = 0; i < tiles.size(); ++i) {
      auto* item = new kit::AppBottomSheetTileItem(tiles[i].icon, tiles[i].color, tiles[i].label);
      item->setObjectName(objectName);
      // Closing the route with i makes the tile's position the result of the sheet: a click on the
      // second tile yields 1. With the item as context, the connection ends when the item is
      // destroyed.
      QObject::connect(item, &QAbstractButton::clicked, item, [item, i] { kit::closeRoute(item, i); });
      items << item;
    }
    return kit::appBottomSheetTileMenu(title, Qt::AlignHCenter, std::nullopt, items);
  };
  auto showing =
      kit::showAppBottomSheet<int>(context, builder, kit::AppSheetOptions{.anchor = kit::SheetAnchor::nearCaller()});
  const std::optional<int> chosen = co_await showing;
  co_return chosen;
}

namespace {

// The purse options of the wallet state; none (silently) when it failed or the
// screen went, none with a toast when there are no purses.
QCoro::Task<std::optional<QList<PurseOption>>> loadPurseOptions(QPointer<QWidget> screen) {
  auto loading = loadedWalletState();
  const std::optional<WalletState> state = co_await loading;
  // The screen is tested only after the load, because it may have closed meanwhile and both the
  // toast and its texts need a live widget.
  if (!state || !screen) co_return std::nullopt;
  if (state->purses.isEmpty()) {
    kit::showApplicationToast(screen, textsFor(screen).walletEmpty());
    co_return std::nullopt;
  }
  co_return purseOptions(*state);
}

QCoro::Task<> startFundsFlowForTarget(QPointer<QWidget> screen, FundsTarget target, FundsFlowConfig config) {
  // An empty id ends the flow before the wallet state is loaded, so no toast about missing purses
  // appears for a recipient who cannot be paid anyway.
  if (target.userId.isEmpty()) co_return;
  auto loading = loadPurseOptions(screen);
  const std::optional<QList<PurseOption>> options = co_await loading;
  if (!options || options->isEmpty() || !screen) co_return;
  auto showing = showFundsFlowSheet(screen, *options, target, false, config);
  co_await showing;
}

QCoro::Task<> startFundsFlow(QPointer<QWidget> screen, QString label, vcapp::PurseDescExt purse,
                             FundsFlowConfig config) {
  auto picking = pickFundsTarget(screen, config.actionLabel);
  const std::optional<FundsTarget> target = co_await picking;
  // A picked chat can still give a target without a user id, since fundsRecipientUserId returns an
  // empty string when it finds nobody else. Such a target is dropped here like a cancelled picker.
  if (!target || target->userId.isEmpty() || !screen) co_return;
  auto showing = showFundsFlowSheet(screen, {PurseOption{true, label, purse}}, target, true, config);
  co_await showing;
}

// Trimming turns an id of blanks into an empty one, which startFundsFlowForTarget refuses. The
// four parameters share one type and their order differs from the fields of FundsTarget, so a
// swapped argument would still compile.
FundsTarget targetOf(QString avatarUrl, QString chatId, QString name, QString userId) {
  return FundsTarget{userId.trimmed(), chatId, name, avatarUrl};
}

QString ownAccountId() {
  AppController* controller = walletUiContext().controller;
  return controller ? controller->data().accountQrId.trimmed() : QString();
}

// Confirms with the first picked chat's other participant, or nothing.
QCoro::Task<> confirmFundsTarget(people::RecipientPickerScreen* screen, QStringList chatIds) {
  AppController* controller = walletUiContext().controller;
  if (chatIds.isEmpty() || !controller) {
    // Every path closes the picker, with or without a value, because pickFundsTarget waits on its
    // route. An empty closeWith reaches it as no target.
    screen->closeWith();
    co_return;
  }
  const QString ownId = ownAccountId();
  for (const Chat& chat : controller->data().chats) {
    if (chat->id != chatIds.first()) continue;
    FundsTarget target{fundsRecipientUserId(chat, ownId), chat->id, chat->title, chat->iconUrl};
    // The value travels through a QVariant, so the type stored here must stay the one that
    // awaitRouteAs asks for in pickFundsTarget.
    screen->closeWith(QVariant::fromValue(target));
    co_return;
  }
  screen->closeWith();
}

}  // namespace

QCoro::Task<std::optional<FundsTarget>> pickFundsTarget(QWidget* context, QString actionLabel) {
  const QString ownId = ownAccountId();
  people::RecipientPickerDelegate delegate;
  delegate.confirmLabel = [actionLabel](const AppLocalizations&, int) { return actionLabel; };
  delegate.onConfirm = &confirmFundsTarget;
  delegate.allowModeSwitch = false;
  // The filter offers only chats that count as a recipient for this account. It holds its own copy
  // of the id, as the picker calls it while this coroutine is suspended.
  delegate.filter.chatFilter = [ownId](const Chat& chat) { return isFundsRecipientChat(chat, ownId); };
  people::RecipientPickerScreen* screen = people::openRecipientPicker(context, std::move(delegate));
  if (!screen) co_return std::nullopt;
  auto choosing = kit::awaitRouteAs<FundsTarget>(kit::Route::of(screen));
  const std::optional<FundsTarget> target = co_await choosing;
  co_return target;
}

QCoro::Task<> startFundsTransferToUser(QWidget* context, QString avatarUrl, QString chatId, QString name,
                                       QString userId) {
  auto flow = startFundsFlowForTarget(context, targetOf(avatarUrl, chatId, name, userId), transferConfig(textsFor(context)));
  co_await flow;
}

QCoro::Task<> startFundsInvoiceToUser(QWidget* context, QString avatarUrl, QString chatId, QString name,
                                      QString userId) {
  auto flow = startFundsFlowForTarget(context, targetOf(avatarUrl, chatId, name, userId), invoiceConfig(textsFor(context)));
  co_await flow;
}

QCoro::Task<> startFundsTransfer(QWidget* context, QString label, vcapp::PurseDescExt purse) {
  auto flow = startFundsFlow(context, label, purse, transferConfig(textsFor(context)));
  co_await flow;
}

QCoro::Task<> startFundsInvoice(QWidget* context, QString label, vcapp::PurseDescExt purse) {
  auto flow = startFundsFlow(context, label, purse, invoiceConfig(textsFor(context)));
  co_await flow;
}

// onContact is taken by value so that the copy lives in this coroutine's frame until the awaited
// task ends. If it wraps a lambda that is itself a coroutine, its captures are needed for that
// long.
QCoro::Task<> showWalletTransferMenu(QWidget* context, QString label, std::function<QCoro::Task<>()> onContact) {
  QPointer<QWidget> screen(context);
  const AppLocalizations t = textsFor(context);
  const QList<WalletTile> tiles{{kit::Icon::person, QColor::fromRgba(0xFF326AFB), t.walletTransferToContact()},
                                {kit::Icon::globe, QColor::fromRgba(0xFF26A17B), t.walletTransferToAddress()},
                                {kit::Icon::wallet, QColor::fromRgba(0xFFFF8A00), t.walletTransferToCard()}};
  auto choosing = showWalletTileMenu(context, t.walletTransferMenuTitle(label), tiles, QStringLiteral("WalletTransferTile"));
  const std::optional<int> chosen = co_await choosing;
  if (!screen || !chosen) co_return;
  // Index 0 is the contact tile; 1 and 2 both fall through to the coming-soon sheet, so a new tile
  // has to be handled here according to its position.
  if (*chosen == 0) {
    if (!onContact) co_return;
    auto running = onContact();
    co_await running;
    co_return;
  }
  kit::Route* route = kit::openComingSoonBottomSheet(screen, t.comingSoon(), t.close());
  // The result is ignored; the wait only keeps this function from returning before the sheet is
  // closed.
  auto closing = kit::awaitRouteAs<bool>(route);
  co_await closing;
}

}  // namespace app::wallet
