/*
 * Shows one invoice and lets the user pay or reject it. Both buttons and run() lead to runAction,
 * which makes the server call, refreshes the wallet, closes the sheet and reports the success on
 * the screen behind it. _pending holds the action in progress: while it is set, the sheet is kept
 * from closing and a second action is refused. After an error it is cleared, so the user can try
 * again.
 */
#include "ui/wallet/invoice_detail_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/wallet/wallet_calls.h"
#include "ui/wallet/wallet_detail_parts.h"
#include "ui/wallet/wallet_ui_context.h"
#include "utils/chat_text_scaler.h"
#include "vc_app_api/vc_app_api.h"

namespace app::wallet {

namespace {

QCoro::Task<qint64> callFor(InvoiceAction action, qint64 id) {
  vcapp::VcAppApi& api = walletServiceClient();
  if (action == InvoiceAction::pay) return resultCodeOf(api.payInvoice(id));
  return resultCodeOf(api.rejectInvoice(id));
}

}  // namespace

InvoiceDetailSheet::InvoiceDetailSheet(vcapp::InvoiceDescEx invoice, WalletCurrencyMap currencies, QWidget* parent)
    : QWidget(parent), _invoice(std::move(invoice)) {
  setObjectName(QStringLiteral("invoice_detail_sheet"));
  const AppLocalizations t = textsFor(parent);
  AppController* controller = walletUiContext().controller;
  // Without a controller the sheet still opens, with default data for the text scaling.
  const AppData data = controller ? controller->data() : AppData{};
  const QString label = currencyLabel(_invoice.currency, currencies);
  const QString fxid = _invoice.destFXID.value_or(QString()).trimmed();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(0);
  // Never masked: the user decides on this amount.
  column->addWidget(new WalletDetailHeader(formatAmount(_invoice.amount) + u' ' + label, fxid, std::nullopt,
                                           kit::Icon::list, this));
  column->addSpacing(16);
  auto* bubble = new WalletDetailNoteBubble(_invoice.desc.value_or(QString()), walletDetailDate(_invoice.created), false,
                                            t.details(), invoiceDetailRows(_invoice, t), this);
  column->addWidget(wrapWithChatTextScaler(this, data, bubble));
  column->addSpacing(20);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  _reject = new kit::PrimaryButton(
      kit::PrimaryButton::Options{.label = t.walletInvoiceReject(), .background = QColor::fromRgba(kit::kDangerRed)});
  _reject->setObjectName(QStringLiteral("invoice_reject"));
  _pay = new kit::PrimaryButton(t.walletInvoicePay());
  _pay->setObjectName(QStringLiteral("invoice_pay"));
  // The handlers return a coroutine that may outlive the sheet, so they hold it weakly.
  QPointer<InvoiceDetailSheet> self(this);
  _reject->setOnPressedAsync([self] { return runAction(self, InvoiceAction::reject); });
  _pay->setOnPressedAsync([self] { return runAction(self, InvoiceAction::pay); });
  buttons->addWidget(_reject, 1);
  buttons->addWidget(_pay, 1);
  column->addLayout(buttons);
}

void InvoiceDetailSheet::run(InvoiceAction action) {
  fireAndForget(runAction(QPointer<InvoiceDetailSheet>(this), action), QStringLiteral("Wallet/invoice"));
}

// Locks or frees the sheet around an action. The pop blocker and the drag lock must be taken and
// given back in pairs, so each call with an action needs a later call with nullopt.
void InvoiceDetailSheet::setPending(std::optional<InvoiceAction> action) {
  // Keeps the pairs balanced: a repeated call must not hold or release twice.
  if (action == _pending) return;
  const bool running = action.has_value();
  _pending = action;
  kit::Route* route = kit::Route::of(this);
  kit::SheetDragLock* lock = kit::SheetDragLockScope::maybeOf(this);
  if (running) {
    if (route) route->addPopBlocker(this);
    if (lock) lock->hold();
  } else {
    if (route) route->removePopBlocker(this);
    if (lock) lock->release();
  }
  // The pressed button shows its spinner; the other one is held disabled meanwhile.
  kit::PrimaryButton* other = action == InvoiceAction::pay ? _reject : _pay;
  if (running) other->setEnabled(false);
  else {
    // Both are enabled because the action is empty here and no longer tells which button was
    // disabled.
    _pay->setEnabled(true);
    _reject->setEnabled(true);
  }
}

QCoro::Task<> InvoiceDetailSheet::runAction(QPointer<InvoiceDetailSheet> self, InvoiceAction action) {
  // A second press, or run() during an action, ends here, so the invoice is not paid and rejected
  // at the same time.
  if (!self || self->_pending) co_return;
  const AppLocalizations t = textsFor(self);
  const QString method = action == InvoiceAction::pay ? QStringLiteral("PayInvoice") : QStringLiteral("RejectInvoice");
  kit::Route* route = kit::Route::of(self);
  // The success message appears after this sheet has closed, so its host has to be looked up now:
  // the navigator, or the parent when there is no route.
  QPointer<QWidget> host(route ? static_cast<QWidget*>(route->navigator()) : self->parentWidget());
  self->setPending(action);
  std::optional<qint64> code;
  std::exception_ptr failure;
  try {
    auto calling = callFor(action, self->_invoice.id);
    code = co_await calling;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure || *code != 0) {
    auto showing = failure ? showWalletErrorSheet(self, method, failure) : showWalletCodeErrorSheet(self, method, int(*code));
    co_await showing;
    // Only after the error sheet has closed, so the invoice stays locked behind it.
    if (self) self->setPending(std::nullopt);
    co_return;
  }
  auto refreshing = refreshWallet();
  co_await refreshing;
  if (!self) co_return;
  // Must come before closeRoute, because the pop blocker set by setPending still holds the route
  // until then.
  self->setPending(std::nullopt);
  kit::closeRoute(self);
  if (host) showWalletSnack(host, action == InvoiceAction::pay ? t.walletInvoicePaidSuccess() : t.walletInvoiceRejectedSuccess());
}

QCoro::Task<> showInvoiceDetailSheet(QWidget* context, WalletCurrencyMap currencies, vcapp::InvoiceDescEx invoice) {
  kit::WidgetBuilder builder = [currencies, invoice](QWidget* parent) -> QWidget* {
    return new InvoiceDetailSheet(invoice, currencies, parent);
  };
  // The bool result is not used, as runAction has already done the refresh and the message.
  auto showing = kit::showAppBottomSheet<bool>(context, builder, kit::AppSheetOptions{});
  co_await showing;
}

}  // namespace app::wallet
