#pragma once
// What the wallet's sheets reach: the controller (the account and its chats,
// the recent recipients), the wallet's state holder and the service client.
// The program fills it at start (app/people_screens.cpp); tests fill their own.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "state/wallet/wallet_calls.h"
#include "state/wallet/wallet_state.h"

namespace app {
class AppController;
class WalletProvider;
class WalletUserByFxidProvider;
namespace vcapp {
class VcAppApi;
}
}  // namespace app

namespace app::wallet {

struct WalletUiContext {
  AppController* controller = nullptr;
  WalletProvider* wallet = nullptr;
  vcapp::VcAppApi* api = nullptr;
  WalletUserByFxidProvider* users = nullptr;  // who is behind an FXID
  // Hands a web address to the default browser; false when nothing took it.
  std::function<bool(const QUrl& url)> openUrl;
  // The localized text of a refusing result code.
  std::function<QCoro::Task<QString>(int code)> errorTextForCode;
};
WalletUiContext& walletUiContext();

// The wallet state once it is loaded; none when it failed or there is no wallet.
QCoro::Task<std::optional<WalletState>> loadedWalletState();
// Refreshes the wallet (when there is one) and waits for it.
QCoro::Task<> refreshWallet();
// The shared error sheet for a thrown failure of the operation.
QCoro::Task<> showWalletErrorSheet(QWidget* context, QString methodName, std::exception_ptr error);
// The shared error sheet for a nonzero result code of the operation.
QCoro::Task<> showWalletCodeErrorSheet(QWidget* context, QString methodName, int code);
// The reply's result code; a refusing code the client raised comes back as the code.
template <class Reply>
QCoro::Task<qint64> resultCodeOf(QCoro::Task<Reply> request) {
  auto answering = codeInReply(std::move(request));
  const Reply reply = co_await answering;
  co_return reply.result;
}
// The service client of the context; throws without one.
vcapp::VcAppApi& walletServiceClient();

// Closes the sheet of a form whose submit succeeded (the typed values were
// sent, so its unsaved-data check no longer holds it) once the submit is
// over, and confirms on the screen under it.
void closeSucceededForm(QWidget* sheet, QObject* form, QString message);
// Clears earlier confirmations and shows this one for 2 seconds.
void showWalletSnack(QWidget* context, const QString& text);

}  // namespace app::wallet
