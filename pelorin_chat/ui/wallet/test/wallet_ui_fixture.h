#pragma once
// The wallet sheets' test service: the people screens' fake with the money
// operations scripted, and purse options.
#include "people_screens_fixture.h"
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
};

inline PurseOption option(const QString& label, double amount, bool canTransfer, const QString& number = "P-1") {
  vcapp::PurseDescExt purse;
  purse.currency = vcapp::FxCurrencyType::fxe;
  purse.amount = amount;
  purse.number = number;
  return PurseOption{canTransfer, label, purse};
}

}  // namespace app::wallet
