/*
 * Offers the ways to fund a purse from one tile menu: an invoice to a contact, a voucher form, a
 * crypto deposit sheet, and a coming-soon sheet for the card. The flows are coroutines and a
 * widget can be gone when one resumes, so they hold widgets in QPointer and test them again before
 * further use. Both service calls can fail in two ways, by an exception or by a nonzero result
 * code. After either, the voucher form is not closed by its submit code, while the crypto sheet
 * closes itself and reports over the host it was opened from.
 */
#include "ui/wallet/top_up_menu.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "legacy/errors/api_error.h"
#include "legacy/soap/error_api.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/people/qr_code.h"
#include "ui/wallet/money_actions_menu.h"
#include "ui/wallet/wallet_detail_parts.h"
#include "ui/wallet/wallet_ui_context.h"
#include "vc_app_api/vc_app_api.h"

namespace app::wallet {

// The label and purse are taken by value, so the coroutine frame owns them for as long as the menu
// is open.
QCoro::Task<> showWalletTopUpMenu(QWidget* context, QString label, vcapp::PurseDescExt purse) {
  QPointer<QWidget> screen(context);
  const AppLocalizations t = textsFor(context);
  // The values are positions in the tiles list below, so both must keep the same order: a choice
  // of 3 is the fourth tile, usdt.
  enum Tile { invoice, redeem, card, usdt };
  const QList<WalletTile> tiles{{kit::Icon::reply, QColor::fromRgba(0xFF326AFB), t.walletInvoiceTitle()},
                                {kit::Icon::key, QColor::fromRgba(0xFF2FA84F), t.walletRedeem()},
                                {kit::Icon::wallet, QColor::fromRgba(0xFFFF8A00), t.walletTopUpFromCard()},
                                {kit::Icon::globe, QColor::fromRgba(0xFF26A17B), t.walletTopUpSendUsdt()}};
  auto choosing = showWalletTileMenu(context, t.walletTopUpMenuTitle(label), tiles, QStringLiteral("WalletTopUpTile"));
  const std::optional<int> chosen = co_await choosing;
  // No choice means the menu was dismissed; a null screen means its widget was destroyed while the
  // menu was open.
  if (!screen || !chosen) co_return;
  switch (*chosen) {
    case invoice: {
      auto starting = startFundsInvoice(screen, label, purse);
      co_await starting;
      break;
    }
    case redeem: {
      auto redeeming = showRedeemCodeSheet(screen);
      co_await redeeming;
      break;
    }
    case usdt: {
      auto showing = showCryptoPurseTopupSheet(screen, label, purse);
      co_await showing;
      break;
    }
    // The card tile (2) has no case of its own and ends up here.
    default: {
      kit::Route* route = kit::openComingSoonBottomSheet(screen, t.comingSoon(), t.close());
      auto closing = kit::awaitRouteAs<bool>(route);
      co_await closing;
      break;
    }
  }
}

// ---- voucher ----

RedeemCodeSheet::RedeemCodeSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("redeem_code_sheet"));
  const AppLocalizations t = textsFor(parent);
  _number = new kit::AppFormField({kit::AppFormField::Type::text, t.walletRedeemNumberLabel()});
  _number->setObjectName(QStringLiteral("redeem_number"));
  _code = new kit::AppFormField({kit::AppFormField::Type::text, t.walletRedeemCodeLabel()});
  _code->setObjectName(QStringLiteral("redeem_code"));
  const QString required = t.fieldRequired();
  kit::AppForm::Options o;
  o.title = t.walletRedeem();
  o.submitLabel = t.walletRedeem();
  o.submitIcon = kit::Icon::check;
  // Both fields get the same check. It looks at the trimmed text, so a field holding only spaces
  // counts as empty and shows the required message.
  for (kit::AppFormField* field : {_number, _code}) {
    o.fields.push_back({[field, required]() -> std::optional<QString> {
                          if (field->text().trimmed().isEmpty()) return required;
                          return std::nullopt;
                        },
                        {},
                        [field](const kit::AppFormFieldHooks& h) { return field->bind(h); }});
  }
  kit::AppFormField* number = _number;
  kit::AppFormField* code = _code;
  // One non-blank field is enough: number "12" with an empty code is dirty, while spaces in both
  // fields are not. The raw field pointers are captured instead of this.
  o.isDirty = [number, code]() -> std::optional<bool> {
    return !number->text().trimmed().isEmpty() || !code->text().trimmed().isEmpty();
  };
  o.confirmCloseWhenDirty = true;
  o.closeConfirmMessage = t.discardUnsavedFormMessage();
  o.closeConfirmLabel = t.ok();
  o.closeCancelLabel = t.cancel();
  QPointer<RedeemCodeSheet> self(this);
  // The submit handler holds the sheet weakly, since the coroutine it starts can outlive the
  // sheet.
  o.onSubmit = [self] { return redeem(self); };
  _form = new kit::AppForm(std::move(o));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new kit::AppBottomSheetBody(_form, QMargins(16, 8, 16, 16)));
  QPointer<QLineEdit> first(_number->lineEdit());
  // Focus waits for the next turn of the event loop, because the sheet is still under construction
  // here. The timer is dropped if the sheet dies first, and the QPointer covers the line edit
  // going on its own.
  QTimer::singleShot(0, this, [first] {
    if (first) first->setFocus(Qt::OtherFocusReason);
  });
}

// Static with a QPointer instead of a member using this, so that it can resume after the sheet is
// destroyed and find that out.
QCoro::Task<> RedeemCodeSheet::redeem(QPointer<RedeemCodeSheet> self) {
  if (!self) co_return;
  const QString method = QStringLiteral("TopupPurseViaKestal");
  // Everything needed from the fields is read before the first await; later edits don't change
  // what is sent.
  const QString number = self->_number->text().trimmed();
  const QString code = self->_code->text().trimmed();
  const QString success = textsFor(self).walletRedeemSuccess();
  std::optional<qint64> result;
  // C++ doesn't allow co_await inside a catch block, so the exception is stored and its sheet is
  // shown after the try. Past the failure check, result is therefore set.
  std::exception_ptr failure;
  try {
    auto calling = resultCodeOf(walletServiceClient().topupPurseViaKestal(number, code));
    result = co_await calling;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    auto showing = showWalletErrorSheet(self, method, failure);
    co_await showing;
    co_return;
  }
  // The call came back, but the service refused the voucher: any code other than 0 is shown as an
  // error and the wallet isn't refreshed.
  if (*result != 0) {
    auto showing = showWalletCodeErrorSheet(self, method, int(*result));
    co_await showing;
    co_return;
  }
  // The wallet is refreshed before the form closes with its success text. That is another
  // suspension, hence the further test of self.
  auto refreshing = refreshWallet();
  co_await refreshing;
  if (!self) co_return;
  closeSucceededForm(self, self->_form, success);
}

QCoro::Task<> showRedeemCodeSheet(QWidget* context) {
  kit::WidgetBuilder builder = [](QWidget* parent) -> QWidget* { return new RedeemCodeSheet(parent); };
  auto showing = kit::showAppBottomSheet<bool>(context, builder, kit::AppSheetOptions{});
  co_await showing;
}

// ---- crypto ----

std::optional<QUrl> openableWarningUrl(const QString& text) {
  // fromUserInput supplies a scheme when the text has none, and that is http, so a bare host name
  // is refused just like a written http address. Only text that spells out https, in either case,
  // and has a host gets through.
  const QUrl url = QUrl::fromUserInput(text.trimmed());
  if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
    return std::nullopt;
  }
  return url;
}

namespace {

class LoadingArea : public QWidget {
 public:
  LoadingArea() {
    setFixedHeight(200);
    // Runs the phase from 0 to 1 once a second without end; the animation is a child of the widget
    // and stops with it.
    auto* spin = new QVariantAnimation(this);
    spin->setStartValue(0.0);
    spin->setEndValue(1.0);
    spin->setDuration(1000);
    spin->setLoopCount(-1);
    connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _phase = v.toDouble();
      update();
    });
    spin->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 32 px square around the centre: at the fixed height of 200 its top is 200 / 2 - 16 = 84.
    const QRectF box(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32);
    kit::paintSpinner(p, box, kit::AppColors::primaryOf(this), _phase, 3);
  }

 private:
  qreal _phase = 0;
};

QWidget* caption(const QString& text) {
  return new kit::StyledLabel(text, kit::StyledLabel::Role::bodySmall);
}

}  // namespace

// The host is the widget the sheet was opened over, kept apart from the parent because an error is
// reported there once this sheet has closed. Until the entries arrive, the column holds the icon,
// the title and the spinner.
CryptoPurseTopupSheet::CryptoPurseTopupSheet(QWidget* host, QString label, vcapp::PurseDescExt purse, QWidget* parent)
    : QWidget(parent), _host(host), _label(std::move(label)), _purse(std::move(purse)) {
  setObjectName(QStringLiteral("crypto_topup_sheet"));
  const AppLocalizations t = textsFor(parent);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(16, 16, 16, 24);
  _column->setSpacing(12);
  _column->addWidget(new kit::AppBottomSheetInfoIcon(kit::Icon::wallet), 0, Qt::AlignHCenter);
  _column->addWidget(
      new kit::StyledLabel(t.walletCryptoTopupTitle(_label), kit::StyledLabel::Role::titleMedium, Qt::AlignHCenter, 2));
  _spinner = new LoadingArea;
  _column->addWidget(_spinner);
}

void CryptoPurseTopupSheet::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A widget can be shown more than once; the entries are loaded only the first time.
  if (_started) return;
  _started = true;
  // After the route is in place, so that a failure at once can still close it.
  QPointer<CryptoPurseTopupSheet> self(this);
  QTimer::singleShot(0, this, [self] { fireAndForget(load(self), QStringLiteral("Wallet/cryptoTopup")); });
}

// Ends in one of two ways: showLoaded with at least one entry, or failAndClose. If the sheet is
// gone by then, neither happens.
QCoro::Task<> CryptoPurseTopupSheet::load(QPointer<CryptoPurseTopupSheet> self) {
  if (!self) co_return;
  const QString method = QStringLiteral("GetCryptoPurseTopupInfoList");
  std::optional<vcapp::GetCryptoPurseTopupInfoListResponse> reply;
  std::exception_ptr failure;
  try {
    auto calling = codeInReply(walletServiceClient().getCryptoPurseTopupInfoList(self->_purse.currency));
    reply = co_await calling;
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure is logged before self is tested, so it leaves a trace even when the sheet has
  // already been closed.
  if (failure) {
    qDebug().noquote() << QStringLiteral("[CryptoPurseTopup] ") + method + QStringLiteral(" error: ") +
                              errorTextForm(failure);
    if (self) self->failAndClose(QString(), failure);
    co_return;
  }
  if (!self) co_return;
  if (reply->result != 0) {
    // A lookup set in the wallet context takes precedence over the built-in one. Finding the text
    // suspends again, so self is tested once more.
    const auto& texts = walletUiContext().errorTextForCode;
    auto reading = texts ? texts(int(reply->result)) : getApiErrorMessageByCode(int(reply->result));
    const QString message = co_await reading;
    if (self) self->failAndClose(message, nullptr);
    co_return;
  }
  // A missing list and an empty one are treated alike, as an unexpected error, so showLoaded can
  // rely on having an entry 0.
  const QList<vcapp::CryptoPurseTopupInfo> list = reply->list.value_or(QList<vcapp::CryptoPurseTopupInfo>{});
  if (list.isEmpty()) {
    self->failAndClose(textsFor(self).unexpectedError(), nullptr);
    co_return;
  }
  self->_entries = list;
  self->_loading = false;
  self->showLoaded();
}

// With an error, the text comes from the exception and the message argument is ignored; without
// one, the message is shown as given. The flag lets only the first call through.
void CryptoPurseTopupSheet::failAndClose(QString message, std::exception_ptr error) {
  if (_closing) return;
  _closing = true;
  // The host is copied to a local first, so nothing after closeRoute reads a member of the sheet
  // being closed.
  QPointer<QWidget> host = _host;
  kit::closeRoute(this);
  if (!host) return;
  kit::ApiErrorSheetRequest request;
  request.methodName = QStringLiteral("GetCryptoPurseTopupInfoList");
  request.message = error ? getApiErrorMessageFromException(error) : message;
  if (error) {
    request.source.kind = kit::ApiErrorSource::Kind::other;
    request.source.textForm = errorTextForm(error);
  }
  fireAndForget(kit::showApiErrorBottomSheet(host, request), QStringLiteral("Wallet/cryptoTopupError"));
}

void CryptoPurseTopupSheet::showLoaded() {
  delete _spinner;
  _spinner = nullptr;
  if (_entries.size() > 1) {
    _tabs = new QTabBar;
    _tabs->setObjectName(QStringLiteral("crypto_tabs"));
    _tabs->setExpanding(false);
    _tabs->setUsesScrollButtons(true);
    for (const vcapp::CryptoPurseTopupInfo& entry : _entries) _tabs->addTab(entry.name.value_or(QString()));
    // Connected after the tabs are added: QTabBar makes the first added tab current and signals
    // it, which would otherwise build entry 0 here and again below.
    connect(_tabs, &QTabBar::currentChanged, this, [this](int index) { showEntry(index); });
    _column->addWidget(_tabs, 0, Qt::AlignLeft);
  }
  showEntry(0);
}

// Without a tab bar there is a single entry, so the index is 0.
int CryptoPurseTopupSheet::currentEntry() const { return _tabs ? _tabs->currentIndex() : 0; }

QImage CryptoPurseTopupSheet::shownQrCode() const {
  // Found by object name within the current entry, as showEntry rebuilds that view and no pointer
  // to the label is kept.
  auto* qr = _entry ? _entry->findChild<QLabel*>(QStringLiteral("crypto_qr")) : nullptr;
  return qr ? qr->pixmap().toImage() : QImage();
}

void CryptoPurseTopupSheet::showEntry(int index) {
  // Also turns away the -1 that QTabBar reports when no tab is current.
  if (index < 0 || index >= _entries.size()) return;
  const vcapp::CryptoPurseTopupInfo& info = _entries[index];
  const AppLocalizations t = textsFor(this);
  // The previous entry goes first, which also takes it out of the column, so one entry is shown at
  // a time.
  delete _entry;
  _entry = new QWidget;
  _entry->setObjectName(QStringLiteral("crypto_entry"));
  auto* column = new QVBoxLayout(_entry);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const QString address = info.address.value_or(QString()).trimmed();
  // An entry without an address gets neither the address row nor a QR code, but still its warnings
  // and minimum.
  if (!address.isEmpty()) {
    column->addWidget(caption(t.walletCryptoTopupAddressLabel()));
    auto* row = new QHBoxLayout;
    auto* text = new QLabel(address);
    text->setObjectName(QStringLiteral("crypto_address"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* copy = new kit::RoundIconButton(kit::Icon::copy, kit::RoundIconButton::Fill::surfaceHighest, 32);
    copy->setObjectName(QStringLiteral("crypto_copy"));
    copy->setToolTip(t.copy());
    // The address is captured by value, so the button copies the full trimmed text however the
    // label wraps it.
    connect(copy, &QAbstractButton::clicked, this, [this, address] { copyWalletDetailValue(this, address); });
    row->addWidget(copy);
    column->addLayout(row);
    // 200 px square on white with a 10 px margin.
    QImage code(220, 220, QImage::Format_RGB32);
    code.fill(Qt::white);
    {
      // The inner scope ends the painter before the image is turned into a pixmap.
      QPainter p(&code);
      p.drawImage(QRect(10, 10, 200, 200), people::renderQrCode(address, 200));
    }
    auto* qr = new QLabel;
    qr->setObjectName(QStringLiteral("crypto_qr"));
    qr->setPixmap(QPixmap::fromImage(code));
    column->addWidget(qr, 0, Qt::AlignHCenter);
  }
  const QString addressWarning = info.addressWarning ? info.addressWarning->text.value_or(QString()) : QString();
  if (!addressWarning.isEmpty()) {
    column->addWidget(caption(t.attention()));
    auto* warning = new kit::StyledLabel(addressWarning, kit::StyledLabel::Role::bodyMedium);
    warning->setObjectName(QStringLiteral("crypto_address_warning"));
    warning->setColorOverride(QColor::fromRgba(kit::kDangerRed));
    column->addWidget(warning);
  }
  column->addWidget(caption(t.walletCryptoMinAmount()));
  auto* minimum = new kit::StyledLabel(formatAmount(info.minAmount) + u' ' + _label, kit::StyledLabel::Role::titleMedium);
  minimum->setObjectName(QStringLiteral("crypto_minimum"));
  column->addWidget(minimum);
  const QString warningText = info.warning ? info.warning->text.value_or(QString()) : QString();
  const QString warningUrl = info.warning ? info.warning->url.value_or(QString()) : QString();
  // The button needs both a caption and an address; with either missing it is left out.
  if (!warningText.isEmpty() && !warningUrl.isEmpty()) {
    auto* action = new kit::PrimaryButton(warningText);
    action->setObjectName(QStringLiteral("crypto_warning_action"));
    // The address is checked when the button is pressed, not when it is built. One that isn't
    // https is dropped without calling openUrl; a missing or failing openUrl is only logged.
    action->setOnPressed([warningUrl] {
      const std::optional<QUrl> url = openableWarningUrl(warningUrl);
      if (!url) return;
      const auto& open = walletUiContext().openUrl;
      if (!open || !open(*url)) qDebug().noquote() << QStringLiteral("[CryptoPurseTopup] launchUrl(") + warningUrl + QStringLiteral(") error: not opened");
    });
    column->addWidget(action);
  }
  _column->addWidget(_entry);
}

QCoro::Task<> showCryptoPurseTopupSheet(QWidget* context, QString label, vcapp::PurseDescExt purse) {
  QPointer<QWidget> host(context);
  // The builder captures the host weakly along with its own copies of the label and purse, so it
  // doesn't depend on this function's arguments.
  kit::WidgetBuilder builder = [host, label, purse](QWidget* parent) -> QWidget* {
    return new CryptoPurseTopupSheet(host, label, purse, parent);
  };
  auto showing = kit::showAppBottomSheet<bool>(context, builder, kit::AppSheetOptions{});
  co_await showing;
}

}  // namespace app::wallet
