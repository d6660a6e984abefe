#pragma once
// The form that sends money to another user or asks them for money: the
// recipient, the amount with the paying or receiving purse, the note; the
// submit gate, the insufficient-balance sheet and the server call.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "ui/wallet/funds_flow_rules.h"

class QVBoxLayout;

namespace kit {
class AppForm;
class AppFormController;
class AppFormField;
}  // namespace kit

namespace app {
class AppLocalizations;
}

namespace app::wallet {

struct FundsRequest {
  QString userId;
  double amount = 0;
  QString purseNumber;
  std::optional<QString> description;
};

// What differs between a transfer and a request.
struct FundsFlowConfig {
  QString actionLabel;
  QString formTitle;
  QString successMessage;
  bool checkBalance = false;
  QString methodName;
  // The reply's result code (0: success).
  std::function<QCoro::Task<qint64>(FundsRequest)> submit;
};
FundsFlowConfig transferConfig(const AppLocalizations& t);
FundsFlowConfig invoiceConfig(const AppLocalizations& t);

class FundsFlowSheet : public QWidget {
  Q_OBJECT
 public:
  FundsFlowSheet(QList<PurseOption> purseOptions, std::optional<FundsTarget> target, bool canChangeRecipient,
                 FundsFlowConfig config, QWidget* parent = nullptr);
  ~FundsFlowSheet() override;

  kit::AppForm* form() const { return _form; }
  kit::AppFormField* recipientField() const { return _recipient; }
  kit::AppFormField* amountField() const { return _amount; }
  kit::AppFormField* noteField() const { return _note; }
  QWidget* purseSuffix() const { return _suffix; }
  bool heroMode() const { return _hero; }
  void setHeroMode(bool hero);
  const PurseOption& selected() const { return _purses.at(_selected); }
  void selectPurse(int index);
  const std::optional<FundsTarget>& target() const { return _target; }
  std::optional<QString> recipientError() const { return _recipientError; }
  bool insufficientBalance() const { return _config.checkBalance && !selected().canTransfer; }
  bool isDirty() const;

  // The purse picker, the recipient change, the insufficient-balance sheet.
  QCoro::Task<> pickPurse();
  QCoro::Task<> changeRecipient();
  void warnIfInsufficient();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void buildForm(int focusField);
  QWidget* buildSuffix();
  QWidget* buildRecipient();
  bool canSubmit();
  QCoro::Task<> submit();
  static QCoro::Task<> runSubmit(QPointer<FundsFlowSheet> self);
  static QCoro::Task<> runPickPurse(QPointer<FundsFlowSheet> self);
  static QCoro::Task<> runChangeRecipient(QPointer<FundsFlowSheet> self);

  QList<PurseOption> _purses;
  int _selected = 0;
  std::optional<FundsTarget> _target;
  bool _canChangeRecipient;
  FundsFlowConfig _config;
  FundsFieldTexts _texts;
  QString _amountText;  // raw
  QString _noteText;
  std::optional<QString> _recipientError;
  bool _hero = true;
  bool _warned = false;
  std::unique_ptr<kit::AppFormController> _controller;
  QVBoxLayout* _column = nullptr;
  QWidget* _body = nullptr;  // the form in its sheet padding, rebuilt with the layout
  kit::AppForm* _form = nullptr;
  kit::AppFormField* _recipient = nullptr;
  kit::AppFormField* _amount = nullptr;
  kit::AppFormField* _note = nullptr;
  QWidget* _suffix = nullptr;
};

// Opens the sheet; returns when it closes.
QCoro::Task<> showFundsFlowSheet(QWidget* context, QList<PurseOption> purseOptions, std::optional<FundsTarget> target,
                                 bool canChangeRecipient, FundsFlowConfig config);
// The sheet that says the purse cannot pay even the smallest transfer, with its top-up.
QCoro::Task<> showInsufficientBalanceForTransferSheet(QWidget* context, QString label, vcapp::PurseDescExt purse);

}  // namespace app::wallet
