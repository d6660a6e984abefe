/*
 * Gives the wallet's screens one shared context and the helpers that read from it: the service
 * client, the loaded or refreshed wallet state, error sheets and toasts. The context holds plain
 * pointers that may be unset; the state helpers then finish quietly, while the client getter
 * throws. Coroutines here keep their own watch on the wallet while they wait, and code that
 * resumes later checks through QPointer that its widgets still exist.
 */
#include "ui/wallet/wallet_ui_context.h"

#include <QPointer>
#include <qcorosignal.h>

#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "legacy/errors/api_error.h"
#include "legacy/soap/error_api.h"
#include "state/wallet/wallet_notifier.h"

namespace app::wallet {

WalletUiContext& walletUiContext() {
  static WalletUiContext context;
  return context;
}

namespace {

// Signals once the watched wallet state has left its loading form.
class WalletSettled : public QObject {
  Q_OBJECT
 public:
  explicit WalletSettled(WalletProvider& provider)
      : _watch(provider.watch([this](const WalletAsyncState& state) {
          if (!state.isLoading()) emit settled();
        })) {}
  const WalletAsyncState& state() const { return _watch.state(); }

 signals:
  void settled();

 private:
  WalletProvider::Watch _watch;
};

}  // namespace

vcapp::VcAppApi& walletServiceClient() {
  vcapp::VcAppApi* api = walletUiContext().api;
  if (!api) throw std::logic_error("no service client");
  return *api;
}

// Waits only if the state is loading at the start, and gives nullopt without a provider or when
// the settled state carries no data. The result is a copy, taken while the waiter still holds its
// watch.
QCoro::Task<std::optional<WalletState>> loadedWalletState() {
  WalletProvider* provider = walletUiContext().wallet;
  if (!provider) co_return std::nullopt;
  WalletSettled waiter(*provider);
  if (waiter.state().isLoading()) {
    auto settling = qCoro(&waiter, &WalletSettled::settled);
    co_await settling;
  }
  const WalletState* value = waiter.state().dataOrNull();
  if (!value) co_return std::nullopt;
  co_return WalletState(*value);
}

QCoro::Task<> refreshWallet() {
  WalletProvider* provider = walletUiContext().wallet;
  if (!provider) co_return;
  // Held in the coroutine frame, so the watch lasts until the refresh has finished.
  WalletProvider::Watch watch = provider->watch();
  std::shared_ptr<WalletNotifier> notifier = provider->notifier();
  auto refreshing = notifier->refresh();
  co_await refreshing;
}

QCoro::Task<> showWalletErrorSheet(QWidget* context, QString methodName, std::exception_ptr error) {
  kit::ApiErrorSheetRequest request;
  request.methodName = methodName;
  request.message = getApiErrorMessageFromException(error);
  request.source.kind = kit::ApiErrorSource::Kind::other;
  request.source.textForm = errorTextForm(error);
  auto showing = kit::showApiErrorBottomSheet(context, request);
  co_await showing;
}

QCoro::Task<> showWalletCodeErrorSheet(QWidget* context, QString methodName, int code) {
  QPointer<QWidget> screen(context);
  const auto& texts = walletUiContext().errorTextForCode;
  auto reading = texts ? texts(code) : getApiErrorMessageByCode(code);
  const QString message = co_await reading;
  // The sheet's parent may be destroyed while the text is being read; nothing is shown then.
  if (!screen) co_return;
  kit::ApiErrorSheetRequest request;
  request.methodName = methodName;
  request.message = message;
  auto showing = kit::showApiErrorBottomSheet(screen, request);
  co_await showing;
}

void closeSucceededForm(QWidget* sheet, QObject* form, QString message) {
  kit::Route* route = kit::Route::of(sheet);
  // Taken before the route closes, since the toast must appear on the navigator that outlives the
  // sheet.
  QPointer<QWidget> host(route ? static_cast<QWidget*>(route->navigator()) : nullptr);
  QPointer<QWidget> self(sheet);
  QPointer<QObject> blocker(form);
  QMetaObject::invokeMethod(
      sheet,
      [self, blocker, host, message] {
        if (!self) return;
        // The form's pop blocker goes first, so that it cannot hold up the close on the next line.
        if (kit::Route* r = kit::Route::of(self); r && blocker) r->removePopBlocker(blocker);
        kit::closeRoute(self);
        if (host) showWalletSnack(host, message);
      },
      Qt::QueuedConnection);
}

void showWalletSnack(QWidget* context, const QString& text) {
  // Clears itself when the toast is destroyed, so only a toast still alive is replaced.
  static QPointer<QWidget> last;
  if (last) last->deleteLater();
  last = kit::showApplicationToast(context, text);
}

}  // namespace app::wallet

#include "wallet_ui_context.moc"
