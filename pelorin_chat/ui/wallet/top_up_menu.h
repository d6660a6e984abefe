#pragma once
// The ways to put money into a purse: request it from a contact, redeem a
// voucher, a bank card (coming soon), a crypto deposit with its addresses.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "vc_app_api/vc_app_wallet_records.h"

class QTabBar;

namespace kit {
class AppForm;
class AppFormField;
}  // namespace kit

namespace app::wallet {

QCoro::Task<> showWalletTopUpMenu(QWidget* context, QString label, vcapp::PurseDescExt purse);

// The voucher form: its number and code, both required, sent trimmed.
class RedeemCodeSheet : public QWidget {
  Q_OBJECT
 public:
  explicit RedeemCodeSheet(QWidget* parent = nullptr);
  kit::AppForm* form() const { return _form; }
  kit::AppFormField* numberField() const { return _number; }
  kit::AppFormField* codeField() const { return _code; }

 private:
  static QCoro::Task<> redeem(QPointer<RedeemCodeSheet> self);
  kit::AppForm* _form = nullptr;
  kit::AppFormField* _number = nullptr;
  kit::AppFormField* _code = nullptr;
};
QCoro::Task<> showRedeemCodeSheet(QWidget* context);

// Only an https address of a crypto warning is opened; none for anything else.
std::optional<QUrl> openableWarningUrl(const QString& text);

// The crypto deposit: loads the purse currency's entries, one tab per entry
// (no tabs for one), each with its address, QR code and minimum.
class CryptoPurseTopupSheet : public QWidget {
  Q_OBJECT
 public:
  CryptoPurseTopupSheet(QWidget* host, QString label, vcapp::PurseDescExt purse, QWidget* parent = nullptr);
  bool loading() const { return _loading; }
  QTabBar* tabs() const { return _tabs; }
  int currentEntry() const;
  QWidget* entryView() const { return _entry; }
  // The QR code of the shown address; null without an address.
  QImage shownQrCode() const;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  static QCoro::Task<> load(QPointer<CryptoPurseTopupSheet> self);
  void failAndClose(QString message, std::exception_ptr error);
  void showLoaded();
  void showEntry(int index);
  QPointer<QWidget> _host;
  QString _label;
  vcapp::PurseDescExt _purse;
  QList<vcapp::CryptoPurseTopupInfo> _entries;
  bool _loading = true;
  bool _started = false;
  bool _closing = false;
  class QVBoxLayout* _column = nullptr;
  QWidget* _spinner = nullptr;
  QTabBar* _tabs = nullptr;
  QWidget* _entry = nullptr;
};
QCoro::Task<> showCryptoPurseTopupSheet(QWidget* context, QString label, vcapp::PurseDescExt purse);

}  // namespace app::wallet
