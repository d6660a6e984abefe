/*
 * Builds the funds form and runs it from the first keystroke to the server reply. The sheet's
 * members hold the state (recipient, selected purse, typed texts, layout mode), and buildForm
 * creates the widgets from them anew whenever the recipient, purse or mode changes. Submitting
 * passes the field checks and canSubmit, then runSubmit sends the request through the function in
 * the config and refreshes the wallet before closing. The longer steps are static coroutines that
 * hold the sheet by QPointer and check it again after waiting, because the user may close the
 * sheet meanwhile.
 */
#include "ui/wallet/funds_flow_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/wallet/wallet_calls.h"
#include "ui/wallet/money_actions_menu.h"
#include "ui/wallet/top_up_menu.h"
#include "ui/wallet/wallet_ui_context.h"
#include "vc_app_api/vc_app_api.h"

namespace app::wallet {

namespace {

// The amount goes out in currency units as parsed, such as 12.5, not in cents.
QCoro::Task<qint64> sendFundsCall(FundsRequest r) {
  return resultCodeOf(walletServiceClient().sendFunds(r.userId, r.amount, r.purseNumber, r.description));
}

QCoro::Task<qint64> sendInvoiceCall(FundsRequest r) {
  return resultCodeOf(walletServiceClient().sendInvoice(r.userId, r.amount, r.purseNumber, r.description));
}

// The purse at the end of the amount: the label, with more purses a down
// arrow and (compact) a pill; a press opens the purse picker.
class PurseSuffix : public QWidget {
 public:
  PurseSuffix(QString label, bool hero, bool pickable, std::function<void()> onTap)
      : _label(std::move(label)), _hero(hero), _pickable(pickable), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("purse_suffix"));
    setCursor(pickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  const QString& label() const { return _label; }
  // Must reserve the same widths that paintEvent uses. A compact pickable label 30 pixels wide
  // gives 30 + 18 for the arrow + 20 for the pill's ends = 68; painting takes 10 off each end and
  // 18 for the arrow, which leaves the label its 30.
  QSize sizeHint() const override {
    QFont f = textFont();
    const int text = QFontMetrics(f).horizontalAdvance(_label);
    const int arrow = _pickable ? (_hero ? 24 : 18) : 0;
    const int pad = (!_hero && _pickable) ? 20 : 0;
    return QSize(text + arrow + pad, _hero ? 32 : 28);
  }

 protected:
  // Shared by measuring and painting; with two different fonts the label would be cut off or leave
  // a gap.
  QFont textFont() const {
    QFont f = font();
    f.setPixelSize(_hero ? 18 : 15);
    if (_hero) f.setWeight(QFont::DemiBold);
    return f;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ThemeData theme = kit::ThemeData::of(this);
    QRectF box = rect();
    if (!_hero && _pickable) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.colors.surfaceContainerHighest);
      p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
      // Keeps the label and the arrow out of the pill's rounded ends.
      box.adjust(10, 0, -10, 0);
    }
    p.setFont(textFont());
    p.setPen(theme.colors.onSurface);
    const int arrow = _pickable ? (_hero ? 24 : 18) : 0;
    p.drawText(box.adjusted(0, 0, -arrow, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
    if (_pickable) {
      const QRectF a(box.right() - arrow, box.center().y() - arrow / 2.0, arrow, arrow);
      kit::paintIcon(p, kit::Icon::keyboardArrowDown, a, theme.colors.onSurface);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (_pickable && e->button() == Qt::LeftButton && _onTap) _onTap();
  }

 private:
  QString _label;
  bool _hero, _pickable;
  std::function<void()> _onTap;
};

}  // namespace

// The values follow the field order of FundsFlowConfig. The true is checkBalance: a transfer takes
// money out of the purse, so a purse that is too low blocks it.
FundsFlowConfig transferConfig(const AppLocalizations& t) {
  return {t.walletTransfer(), t.walletTransferTitle(), t.walletTransferSuccess(), true, QStringLiteral("SendFunds"),
          &sendFundsCall};
}

// checkBalance is false because the purse receives the money here; insufficientBalance() then
// stays false for whichever purse is selected.
FundsFlowConfig invoiceConfig(const AppLocalizations& t) {
  return {t.walletInvoice(), t.walletInvoiceTitle(), t.walletInvoiceSuccess(), false, QStringLiteral("SendInvoice"),
          &sendInvoiceCall};
}

FundsFlowSheet::FundsFlowSheet(QList<PurseOption> purseOptions, std::optional<FundsTarget> target,
                               bool canChangeRecipient, FundsFlowConfig config, QWidget* parent)
    : QWidget(parent),
      _purses(std::move(purseOptions)),
      _target(std::move(target)),
      _canChangeRecipient(canChangeRecipient),
      _config(std::move(config)),
      _controller(std::make_unique<kit::AppFormController>()) {
  // selected() reads _purses.at(_selected) from the first buildForm on, so one purse at least must
  // be there.
  Q_ASSERT(!_purses.isEmpty());
  setObjectName(QStringLiteral("funds_flow_sheet"));
  const AppLocalizations t = textsFor(parent);
  // In the field order of FundsFieldTexts. A note that is too short shows the same text as the
  // note field's hint.
  _texts = {t.fieldRequired(), t.walletTransferInvalidAmount(), t.walletTransferNoteHint()};
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  buildForm(0);
}

// Defined here because the unique_ptr member needs the complete AppFormController to delete it,
// and the header only declares that class.
FundsFlowSheet::~FundsFlowSheet() = default;

// A recipient that cannot be changed is not the user's input, so it does not count. A note of
// spaces does not count either, while the amount text counts as soon as it is not empty.
bool FundsFlowSheet::isDirty() const {
  return !_amountText.isEmpty() || !_noteText.trimmed().isEmpty() || (_canChangeRecipient && _target.has_value());
}

QWidget* FundsFlowSheet::buildRecipient() {
  const AppLocalizations t = textsFor(this);
  kit::AppFormField::Options o;
  o.type = _hero ? kit::AppFormField::Type::userHero : kit::AppFormField::Type::user;
  o.label = _hero ? t.walletRecipientHeroHint() : t.walletRecipientLabel();
  o.errorText = _recipientError;
  if (_target) {
    o.contactName = _target->name.value_or(QString()).trimmed();
    // Without a usable name the user id is shown, so a chosen recipient never looks like an empty
    // field.
    if (o.contactName.isEmpty()) o.contactName = _target->userId;
    o.contactAvatar = new kit::AsyncAvatar(_target->avatarUrl.value_or(QString()), o.contactName, _hero ? 36 : 7);
  }
  if (_canChangeRecipient) {
    QPointer<FundsFlowSheet> self(this);
    o.onTap = [self] { fireAndForget(runChangeRecipient(self), QStringLiteral("Wallet/changeRecipient")); };
  }
  _recipient = new kit::AppFormField(o);
  _recipient->setObjectName(QStringLiteral("funds_recipient"));
  return _recipient;
}

// The label is fixed when the suffix is made, which is one reason why choosing a purse rebuilds
// the form. With a single purse there is nothing to pick, so it gets no arrow and ignores presses.
QWidget* FundsFlowSheet::buildSuffix() {
  QPointer<FundsFlowSheet> self(this);
  _suffix = new PurseSuffix(selected().label, _hero, _purses.size() > 1,
                            [self] { fireAndForget(runPickPurse(self), QStringLiteral("Wallet/pickPurse")); });
  return _suffix;
}

// Replaces the whole form with one built from the members. Typed text survives because the
// onChanged handlers copy it into _amountText and _noteText, and it is put back below; input that
// is not mirrored in a member would be lost here. focusField counts the entries of o.fields: 0 is
// the amount, 1 the note.
void FundsFlowSheet::buildForm(int focusField) {
  const AppLocalizations t = textsFor(this);
  QPointer<FundsFlowSheet> self(this);
  if (_body) {
    _column->removeWidget(_body);
    _body->hide();
    // Deleted later, not at once, because the rebuild can be started by a handler of the old form
    // itself, such as the double tap on its title.
    _body->deleteLater();
  }
  _controller = std::make_unique<kit::AppFormController>();
  kit::AppForm::Options o;
  o.title = _config.formTitle;
  o.controller = _controller.get();
  // The recipient sits in the header, outside o.fields, so the field checks do not cover it and
  // canSubmit has to.
  o.header = {buildRecipient()};

  kit::AppFormField::Options amount;
  amount.type = kit::AppFormField::Type::amount;
  amount.label = t.walletTransferAmountLabel();
  amount.amountStyle = _hero ? kit::AppAmountFieldStyle::hero : kit::AppAmountFieldStyle::inlineStyle;
  amount.maxIntegerDigits = 12;
  amount.suffix = buildSuffix();
  if (insufficientBalance()) amount.errorText = t.walletInsufficientShort();
  amount.onChanged = [self](const QString& raw) {
    if (self) self->_amountText = raw;
  };
  amount.onAmountComplete = [self] {
    // Looks up the controller when called, since each rebuild replaces it. The 0 is the amount's
    // own position, so the search goes on from the note.
    if (self && self->_controller) self->_controller->focusNextIncompleteAfter(0);
  };
  _amount = new kit::AppFormField(amount);
  _amount->setObjectName(QStringLiteral("funds_amount"));
  if (!_amountText.isEmpty()) _amount->amountField()->setAmount(_amountText);
  kit::AppFormField* amountField = _amount;
  const std::optional<QString> insufficientText =
      insufficientBalance() ? std::optional<QString>(t.walletInsufficientShort()) : std::nullopt;
  o.fields.push_back({[self]() -> std::optional<QString> {
                        // Checks the mirrored text, not the widget, so it stays valid across
                        // rebuilds.
                        return self ? validateAmount(self->_amountText, self->_texts) : std::nullopt;
                      },
                      {},
                      [amountField](const kit::AppFormFieldHooks& h) { return amountField->bind(h); },
                      insufficientText});

  kit::AppFormField::Options note;
  note.type = kit::AppFormField::Type::text;
  note.label = t.walletTransferNoteLabel();
  note.hint = t.walletTransferNoteHint();
  note.maxLines = 2;
  note.onChanged = [self](const QString& text) {
    if (self) self->_noteText = text;
  };
  _note = new kit::AppFormField(note);
  _note->setObjectName(QStringLiteral("funds_note"));
  if (!_noteText.isEmpty()) {
    // The field may hold either a multi-line or a single-line editor; the one that exists gets the
    // text.
    if (_note->textInput()->textEdit()) _note->textInput()->textEdit()->setPlainText(_noteText);
    else if (_note->textInput()->edit()) _note->textInput()->edit()->setText(_noteText);
  }
  kit::AppFormField* noteField = _note;
  o.fields.push_back({[self]() -> std::optional<QString> {
                        return self ? validateNote(self->_noteText, self->_texts) : std::nullopt;
                      },
                      {},
                      [noteField](const kit::AppFormFieldHooks& h) { return noteField->bind(h); }});

  o.onSubmit = [self]() { return runSubmit(self); };
  // Covers what the two field checks cannot see: a missing recipient and a purse that is too low.
  o.canSubmit = [self] { return self && self->canSubmit(); };
  o.submitLabel = _config.actionLabel;
  o.submitIcon = kit::Icon::forward;
  o.isDirty = [self]() -> std::optional<bool> { return self ? self->isDirty() : false; };
  o.confirmCloseWhenDirty = true;
  o.closeConfirmMessage = t.discardUnsavedFormMessage();
  o.closeConfirmLabel = t.ok();
  o.closeCancelLabel = t.cancel();
  o.onTitleDoubleTap = [self] {
    if (self) self->setHeroMode(!self->_hero);
  };
  _form = new kit::AppForm(std::move(o));
  _body = new kit::AppBottomSheetBody(_form, QMargins(16, 8, 16, 16));
  _column->addWidget(_body);
  // The focus is set on the next turn of the event loop, after the current handler has returned.
  // The QPointer covers a further rebuild that deletes the field before then.
  QPointer<QWidget> focus(_form->focusWidget(focusField));
  QTimer::singleShot(0, this, [focus] {
    if (focus) focus->setFocus(Qt::OtherFocusReason);
  });
}

void FundsFlowSheet::setHeroMode(bool hero) {
  if (_hero == hero) return;
  int focused = 0;
  // Read before the rebuild, which hides the old fields and with them the focus.
  if (_form && _note->isAncestorOf(QApplication::focusWidget())) focused = 1;
  _hero = hero;
  buildForm(focused);
}

// An index outside the list is ignored: with three purses 0 to 2 work and 3 does nothing. The
// rebuild renews the suffix label and the balance error, and the warning then judges the new
// purse.
void FundsFlowSheet::selectPurse(int index) {
  if (index < 0 || index >= _purses.size()) return;
  _selected = index;
  int focused = _form && _note->isAncestorOf(QApplication::focusWidget()) ? 1 : 0;
  buildForm(focused);
  warnIfInsufficient();
}

void FundsFlowSheet::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (_warned) return;
  // Set before the timer is queued, so hiding and showing the sheet again does not repeat the
  // opening warning. Warnings from choosing a purse or submitting do not look at this flag.
  _warned = true;
  QPointer<FundsFlowSheet> self(this);
  // Waits one turn so that the warning sheet is not opened from inside the show event.
  QTimer::singleShot(0, this, [self] {
    if (self) self->warnIfInsufficient();
  });
}

void FundsFlowSheet::warnIfInsufficient() {
  if (!insufficientBalance()) return;
  fireAndForget(showInsufficientBalanceForTransferSheet(this, selected().label, selected().purse),
                QStringLiteral("Wallet/insufficient"));
}

// Tests the recipient first, so with both problems only the missing recipient is reported. The
// error is set on the present field and also kept in _recipientError, from which the next rebuild
// shows it again.
bool FundsFlowSheet::canSubmit() {
  if (!_target) {
    _recipientError = textsFor(this).fieldRequired();
    _recipient->setErrorText(_recipientError);
    return false;
  }
  if (insufficientBalance()) {
    warnIfInsufficient();
    return false;
  }
  return true;
}

// These wrappers hand over a QPointer instead of this, because the coroutine can outlive the sheet
// while it waits.
QCoro::Task<> FundsFlowSheet::pickPurse() { return runPickPurse(QPointer<FundsFlowSheet>(this)); }
QCoro::Task<> FundsFlowSheet::changeRecipient() { return runChangeRecipient(QPointer<FundsFlowSheet>(this)); }
QCoro::Task<> FundsFlowSheet::submit() { return runSubmit(QPointer<FundsFlowSheet>(this)); }

QCoro::Task<> FundsFlowSheet::runPickPurse(QPointer<FundsFlowSheet> self) {
  if (!self || self->_purses.size() < 2) co_return;
  const AppLocalizations t = textsFor(self);
  // A copy, as the picker's builder must not depend on the sheet still being there.
  const QList<PurseOption> purses = self->_purses;
  kit::WidgetBuilder builder = [purses, title = t.walletSelectPurse()](QWidget*) -> QWidget* {
    QList<kit::MenuEntry> entries;
    for (int i = 0; i < purses.size(); ++i) {
      kit::MenuEntry entry = kit::AppBottomSheetMenuItem(kit::Icon::wallet, purses[i].label,
                                                         [i](QWidget* row) { kit::closeRoute(row, i); });
      entry.trailing = formatAmount(purses[i].purse.amount) + u' ' + purses[i].label;
      entries << entry;
    }
    auto* menu = new kit::AppBottomSheetMenu(entries, title);
    menu->setObjectName(QStringLiteral("purse_picker"));
    return menu;
  };
  auto showing = kit::showAppBottomSheet<int>(self, builder, kit::AppSheetOptions{});
  const std::optional<int> chosen = co_await showing;
  // Closing the picker without a choice gives no value and leaves the purse as it was.
  if (!self || !chosen) co_return;
  self->selectPurse(*chosen);
}

QCoro::Task<> FundsFlowSheet::runChangeRecipient(QPointer<FundsFlowSheet> self) {
  if (!self || !self->_canChangeRecipient) co_return;
  // The old recipient is dropped before the picker opens. Cancelling therefore leaves the field
  // empty, and canSubmit refuses until someone is picked; the amount and the note are kept.
  self->_target.reset();
  self->_recipientError.reset();
  self->buildForm(0);
  auto picking = pickFundsTarget(self, self->_config.actionLabel);
  const std::optional<FundsTarget> picked = co_await picking;
  if (!self || !picked || picked->userId.isEmpty()) co_return;
  self->_target = picked;
  self->buildForm(0);
  // Queued after the focus timer of buildForm, so this choice wins: with a valid amount and an
  // empty note, the note gets the focus.
  QTimer::singleShot(0, self, [self] {
    if (self && self->_controller) self->_controller->focusFirstIncompleteField();
  });
}

// Takes what it needs from the sheet before the first wait. Once the request is out, closing the
// sheet does not stop it, and after a success the chat marking and the wallet refresh still run.
QCoro::Task<> FundsFlowSheet::runSubmit(QPointer<FundsFlowSheet> self) {
  if (!self) co_return;
  const std::optional<double> amount = parseAmount(self->_amountText);
  if (!amount || !self->_target) co_return;
  FundsRequest request{self->_target->userId, *amount, self->selected().purse.number.value_or(QString()),
                       std::nullopt};
  const QString note = self->_noteText.trimmed();
  // A blank note is sent as no description, not as an empty one.
  if (!note.isEmpty()) request.description = note;
  const FundsFlowConfig config = self->_config;
  const QString chatId = self->_target->chatId;
  std::optional<qint64> code;
  std::exception_ptr failure;
  // co_await is not allowed inside a catch block, so the exception is stored and its sheet shown
  // afterwards.
  try {
    auto sending = config.submit(request);
    code = co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!self) co_return;
    auto showing = showWalletErrorSheet(self, config.methodName, failure);
    co_await showing;
    co_return;
  }
  // code has a value here, since the failure branch has already returned. Errors keep the form
  // open with its input, so the user can try again.
  if (*code != 0) {
    if (!self) co_return;
    auto showing = showWalletCodeErrorSheet(self, config.methodName, int(*code));
    co_await showing;
    co_return;
  }
  // Reached only after a success. A flow started without a chat has an empty id and nothing to
  // mark.
  if (!chatId.isEmpty()) {
    if (AppController* controller = walletUiContext().controller) {
      auto marking = controller->markChatsForwardedTo({chatId});
      co_await marking;
    }
  }
  auto refreshing = refreshWallet();
  co_await refreshing;
  if (!self) co_return;
  closeSucceededForm(self, self->_form, config.successMessage);
}

namespace {

// Closes its route with true for the top-up and false for the close button; the caller acts on
// that result.
class InsufficientBalanceBody : public QWidget {
 public:
  InsufficientBalanceBody(const QString& label, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("insufficient_balance_sheet"));
    const AppLocalizations t = textsFor(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new kit::AppBottomSheetInfoIcon(kit::Icon::infoOutline), 0, Qt::AlignHCenter);
    auto* text = new kit::StyledLabel(t.walletInsufficientForTransfer(), kit::StyledLabel::Role::bodyLarge,
                                      Qt::AlignHCenter);
    column->addWidget(text);
    auto* topUp = new kit::PrimaryButton(t.walletTopUpMenuTitle(label));
    topUp->setObjectName(QStringLiteral("insufficient_top_up"));
    auto* close = new kit::SecondaryButton(t.close());
    close->setObjectName(QStringLiteral("insufficient_close"));
    topUp->setOnPressed([this] { kit::closeRoute(this, true); });
    close->setOnPressed([this] { kit::closeRoute(this, false); });
    column->addWidget(topUp);
    column->addWidget(close);
  }
};

}  // namespace

QCoro::Task<> showInsufficientBalanceForTransferSheet(QWidget* context, QString label, vcapp::PurseDescExt purse) {
  // The screen below may go away while the sheet is open, and the top-up menu needs it as its
  // context.
  QPointer<QWidget> screen(context);
  kit::WidgetBuilder builder = [label](QWidget* parent) -> QWidget* { return new InsufficientBalanceBody(label, parent); };
  auto showing = kit::showAppBottomSheet<bool>(context, builder, kit::AppSheetOptions{});
  const std::optional<bool> topUp = co_await showing;
  // Dismissing the sheet without a button gives no value and counts as closing.
  if (!screen || !topUp || !*topUp) co_return;
  auto menu = showWalletTopUpMenu(screen, label, purse);
  co_await menu;
}

QCoro::Task<> showFundsFlowSheet(QWidget* context, QList<PurseOption> purseOptions, std::optional<FundsTarget> target,
                                 bool canChangeRecipient, FundsFlowConfig config) {
  // Captures copies, so the builder does not depend on this function's arguments.
  kit::WidgetBuilder builder = [purseOptions, target, canChangeRecipient, config](QWidget* parent) -> QWidget* {
    return new FundsFlowSheet(purseOptions, target, canChangeRecipient, config, parent);
  };
  auto showing = kit::showAppBottomSheet<bool>(context, builder, kit::AppSheetOptions{});
  co_await showing;
}

}  // namespace app::wallet
