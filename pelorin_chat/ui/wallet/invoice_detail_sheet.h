#pragma once
// One unpaid invoice addressed to the user: its amount, issuer and details,
// and the two actions Pay and Reject, each sent at once. While one runs both
// buttons are disabled and the sheet cannot be closed.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "state/wallet/wallet_money_texts.h"

namespace kit {
class PrimaryButton;
}

namespace app::wallet {

enum class InvoiceAction { pay, reject };

class InvoiceDetailSheet : public QWidget {
  Q_OBJECT
 public:
  InvoiceDetailSheet(vcapp::InvoiceDescEx invoice, WalletCurrencyMap currencies, QWidget* parent = nullptr);
  std::optional<InvoiceAction> pendingAction() const { return _pending; }
  kit::PrimaryButton* payButton() const { return _pay; }
  kit::PrimaryButton* rejectButton() const { return _reject; }
  // Runs the action unless one runs already.
  void run(InvoiceAction action);

 private:
  static QCoro::Task<> runAction(QPointer<InvoiceDetailSheet> self, InvoiceAction action);
  void setPending(std::optional<InvoiceAction> action);
  vcapp::InvoiceDescEx _invoice;
  std::optional<InvoiceAction> _pending;
  kit::PrimaryButton* _pay = nullptr;
  kit::PrimaryButton* _reject = nullptr;
};

QCoro::Task<> showInvoiceDetailSheet(QWidget* context, WalletCurrencyMap currencies, vcapp::InvoiceDescEx invoice);

}  // namespace app::wallet
