#pragma once
// The wallet sheets' test service: the people screens' fake with the money
// operations scripted, and purse options.
#include <QApplication>

#include "people_screens_fixture.h"
#include "ui/wallet/wallet_ui_context.h"
#include "ui/wallet/funds_flow_rules.h"

namespace app::wallet {

using vcapp::test::FakeOperation;

class WalletApi : public people::test::PeopleApi {
 public:
  FakeOperation<vcapp::SendFundsResponse, QString, double, std::optional<QString>, std::optional<QString>> sendFundsOp;
  FakeOperation<vcapp::SendInvoiceResponse, QString, double, std::optional<QString>, std::optional<QString>> sendInvoiceOp;
  QCoro::Task<vcapp::SendFundsResponse> sendFunds(QString userId, double amount, std::optional<QString> purseFrom,
                                                  std::optional<QString> description) override {
    return sendFundsOp.call("SendFunds", userId, amount, purseFrom, description);
  }
  QCoro::Task<vcapp::SendInvoiceResponse> sendInvoice(QString userId, double amount, std::optional<QString> purseFor,
                                                      std::optional<QString> description) override {
    return sendInvoiceOp.call("SendInvoice", userId, amount, purseFor, description);
  }
  FakeOperation<vcapp::PayInvoiceResponse, qint64> payInvoiceOp;
  QCoro::Task<vcapp::PayInvoiceResponse> payInvoice(qint64 id) override { return payInvoiceOp.call("PayInvoice", id); }
  FakeOperation<vcapp::TopupPurseViaKestalResponse, QString, QString> topupOp;
  QCoro::Task<vcapp::TopupPurseViaKestalResponse> topupPurseViaKestal(QString number, QString code) override {
    return topupOp.call("TopupPurseViaKestal", number, code);
  }
  FakeOperation<vcapp::GetCryptoPurseTopupInfoListResponse, vcapp::FxCurrencyType> cryptoOp;
  QCoro::Task<vcapp::GetCryptoPurseTopupInfoListResponse> getCryptoPurseTopupInfoList(vcapp::FxCurrencyType c) override {
    return cryptoOp.call("GetCryptoPurseTopupInfoList", c);
  }
};

inline PurseOption option(const QString& label, double amount, bool canTransfer, const QString& number = "P-1") {
  vcapp::PurseDescExt purse;
  purse.currency = vcapp::FxCurrencyType::fxe;
  purse.amount = amount;
  purse.number = number;
  return PurseOption{canTransfer, label, purse};
}

// The people screens' fixture with the wallet's context over the fake: each
// begin opens a new themed window, signing in first when nobody is.
class WalletSheets : public people::test::PeopleScreens {
 protected:
  WalletSheets() {
    deps.api = &api;
    api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
    api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
  }
  ~WalletSheets() override {
    window.reset();
    settle();
    walletUiContext() = WalletUiContext{};
  }
  kit::Navigator* begin(kit::Brightness brightness = kit::Brightness::light, bool balanceHidden = false) {
    if (!controller) {
      AppData d = signedIn();
      d.balanceHidden = balanceHidden;
      start(d);
      WalletUiContext& c = walletUiContext();
      c = WalletUiContext{.controller = controller.get(), .api = &api};
      c.openUrl = [this](const QUrl& url) {
        opened << url.toString();
        return true;
      };
    }
    // A form field that still has the focus revalidates while its window is torn down: let go first.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    return openWindow(brightness, QSize(420, 760));
  }
  WalletApi api;
  QStringList opened;  // what went to the browser
};

}  // namespace app::wallet
