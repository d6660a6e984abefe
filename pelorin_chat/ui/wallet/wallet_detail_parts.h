#pragma once
// What the wallet's detail sheets share: the detail rows of a purse, an
// operation and an invoice; the amount header with the counterpart; the
// note in a chat-like bubble with its fold-out rows; a card of plain rows;
// copying a value. And the purse and operation sheets themselves.

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/paint.h"
#include "state/wallet/wallet_money_texts.h"

namespace app {
class AppLocalizations;
class WalletUserByFxidProvider;
}  // namespace app

namespace app::wallet {

struct WalletDetailRow {
  QString title;
  QString value;
  friend bool operator==(const WalletDetailRow&, const WalletDetailRow&) = default;
};

QList<WalletDetailRow> purseDetailRows(const vcapp::PurseDescExt& purse, const QString& label, const AppLocalizations& t);
QList<WalletDetailRow> operationDetailRows(const vcapp::OperationDescEx& operation, const QString& label, bool hidden,
                                           const AppLocalizations& t);
QList<WalletDetailRow> invoiceDetailRows(const vcapp::InvoiceDescEx& invoice, const AppLocalizations& t);
// "dd.MM.yyyy HH:mm" in local time.
QString walletDetailDate(const ApiDateTime& value);

// The value on the clipboard with the toast "Copied to clipboard".
void copyWalletDetailValue(QWidget* context, const QString& text);

// The amount, and under it the counterpart's avatar and name when the FXID is
// not empty (a tap opens the user's sheet when the user has an id).
class WalletDetailHeader : public QWidget {
  Q_OBJECT
 public:
  WalletDetailHeader(QString amountText, QString fxid, std::optional<QColor> amountColor = std::nullopt,
                     kit::Icon icon = kit::Icon::none, QWidget* parent = nullptr);
  ~WalletDetailHeader() override;
  QString amountText() const { return _amountText; }
  // The counterpart's name as shown; empty without an FXID.
  QString shownName() const;
  bool counterpartTappable() const { return !_userId.isEmpty(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showUser();
  QString _amountText, _fxid, _userId;
  QWidget* _counterpart = nullptr;
  class QLabel* _name = nullptr;
  class QHBoxLayout* _avatarRow = nullptr;
  QWidget* _avatar = nullptr;
  int _listener = -1;
};

// The note in a bubble with the date line and, with rows, a button that folds them out.
class WalletDetailNoteBubble : public QWidget {
  Q_OBJECT
 public:
  WalletDetailNoteBubble(QString note, QString dateText, bool outgoing, QString detailsLabel,
                         QList<WalletDetailRow> rows, QWidget* parent = nullptr);
  bool expanded() const { return _expanded; }
  void setExpanded(bool on);
  QWidget* foldButton() const { return _fold; }
  QList<QWidget*> rowWidgets() const { return _rowWidgets; }
  QColor bubbleColor() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _outgoing;
  bool _expanded = false;
  QWidget* _fold = nullptr;
  QWidget* _rowsBox = nullptr;
  QList<QWidget*> _rowWidgets;
};

// A card of settings-style rows, title and value; a tap copies the value.
QList<QWidget*> buildWalletDetailRowWidgets(QWidget* context, const QList<WalletDetailRow>& rows);
// The rows copy through the context (the sheet that shows them).
QWidget* walletDetailRows(QWidget* context, const QList<WalletDetailRow>& rows);

QCoro::Task<> showPurseDetailSheet(QWidget* context, WalletCurrencyMap currencies, vcapp::PurseDescExt purse);
QCoro::Task<> showOperationDetailSheet(QWidget* context, WalletCurrencyMap currencies, vcapp::OperationDescEx operation);

}  // namespace app::wallet
