/*
 * Carries prompts and answers between a caller and one reused sheet. showWaiting and askPin open
 * the sheet if none is up and store the caller's callback, and the view switches between its two
 * states by hiding and showing the same widgets. A submitted PIN goes through onPin to the stored
 * answer. Cancel or a dismissed sheet goes through cancelled(), which closes first and calls back
 * afterwards. A stored callback is moved out of its member before it runs, so it fires at most
 * once.
 */
#include "ui/sign_in/security_key_sheet.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "app_ui_kit/action_button_pair.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

// The shortest PIN a security key takes.
constexpr int kMinPinLength = 4;
// Attempts left at or below which the first question already tells them.
constexpr int kFewAttempts = 3;

}  // namespace

SecurityKeySheetView::SecurityKeySheetView(const AppLocalizations& texts, QWidget* parent)
    : QWidget(parent), _texts(texts) {
  setObjectName(QStringLiteral("SecurityKeySheet"));
  _title = new kit::StyledLabel(QString(), kit::StyledLabel::Role::titleMedium, Qt::AlignHCenter);
  _message = new kit::StyledLabel(QString(), kit::StyledLabel::Role::bodyMedium, Qt::AlignHCenter);
  _notice = new kit::StyledLabel(QString(), kit::StyledLabel::Role::bodySmall, Qt::AlignLeft);
  _notice->setObjectName(QStringLiteral("SecurityKeyPinNotice"));

  kit::AppFormField::Options field;
  field.label = texts.securityKeyPinLabel();
  field.obscureText = true;
  field.enableSuggestions = false;
  field.onSubmitted = [this](const QString&) { submit(); };
  auto* pinField = new kit::AppFormField(field);
  _pinField = pinField;
  _pin = pinField->lineEdit();
  _pin->setObjectName(QStringLiteral("SecurityKeyPin"));
  _pin->setEchoMode(QLineEdit::Password);
  _pin->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
  kit::focusWhenShown(_pin);

  _ok = new kit::PrimaryButton(texts.ok());
  _ok->setObjectName(QStringLiteral("SecurityKeyOk"));
  _ok->setOnPressed([this] { submit(); });
  _cancel = new kit::SecondaryButton(texts.cancel());
  _cancel->setObjectName(QStringLiteral("SecurityKeyCancel"));
  _cancel->setOnPressed([this] {
    if (onCancel) onCancel();
  });
  // Runs on edits only; showPinQuestion sets the starting state itself. Three characters leave OK
  // disabled, the fourth enables it.
  QObject::connect(_pin, &QLineEdit::textChanged, this,
                   [this](const QString& text) { _ok->setEnabled(text.size() >= kMinPinLength); });

  // Cancel alone takes the whole row while the sheet waits.
  auto* body = kit::column({new kit::AppBottomSheetInfoIcon(kit::Icon::fingerprint), _title, _message, _pinField, _notice,
                            kit::equalButtonRow({_cancel, _ok})},
                           16);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new kit::AppBottomSheetBody(body, QMargins(24, 16, 24, 16)));
  // Has to come last: it sets texts on and hides widgets created above.
  showWaiting(SecurityKeyWait::touchKey);
}

void SecurityKeySheetView::showWaiting(SecurityKeyWait wait) {
  _asksPin = false;
  switch (wait) {
    case SecurityKeyWait::insertKey:
      _title->setText(_texts.securityKeyInsertTitle());
      _message->setText(_texts.securityKeyInsertHint());
      break;
    case SecurityKeyWait::touchKey:
      _title->setText(_texts.securityKeyTouchTitle());
      _message->setText(_texts.securityKeyTouchHint());
      break;
    case SecurityKeyWait::touchKeyAgain:
      _title->setText(_texts.securityKeyTouchAgainTitle());
      _message->setText(_texts.securityKeyTouchAgainHint());
      break;
  }
  _message->show();
  _pinField->hide();
  _notice->hide();
  _ok->hide();
  // The PIN field that may have held the focus is hidden now, and Cancel is the one button left.
  _cancel->setFocus();
  updateGeometry();
}

void SecurityKeySheetView::showPinQuestion(const SecurityKeyPinRequest& request) {
  _asksPin = true;
  _title->setText(_texts.securityKeyPinTitle());
  _message->hide();
  // After a wrong PIN the notice always shows, with the count if known. On a first question, 3
  // attempts left gives a notice, while 4 or an unknown count leaves it empty and hidden.
  QString notice;
  if (request.afterWrongPin) {
    notice = request.retriesLeft ? _texts.securityKeyPinWrongAttempts(*request.retriesLeft) : _texts.securityKeyPinWrong();
  } else if (request.retriesLeft && *request.retriesLeft <= kFewAttempts) {
    notice = _texts.securityKeyPinAttemptsLeft(*request.retriesLeft);
  }
  _notice->setText(notice);
  _notice->setColorOverride(request.afterWrongPin ? std::optional<QColor>(QColor(kit::kDangerRed)) : std::nullopt);
  _notice->setVisible(!notice.isEmpty());
  _pinField->show();
  _ok->show();
  // Set by hand because clearing a field that is already empty emits no textChanged.
  _ok->setEnabled(false);
  _pin->clear();
  _pin->setFocus();
  updateGeometry();
}

void SecurityKeySheetView::submit() {
  // Enter in the field gets here without passing the OK button, so its disabled state does not
  // protect this path and the length is checked again.
  if (!_asksPin || _pin->text().size() < kMinPinLength) return;
  // A copy of its own for the key; the field's buffer is overwritten and emptied.
  QString shown = _pin->text();
  QString pin(shown.constData(), shown.size());
  wipeText(shown);
  _pin->clear();
  // Must precede onPin: the receiver may ask for another PIN or close the sheet during the call,
  // and a later switch to waiting would cover that new question.
  showWaiting(SecurityKeyWait::touchKey);
  if (onPin) {
    onPin(std::move(pin));
  } else {
    wipeText(pin);
  }
}

SecurityKeySheets::SecurityKeySheets(std::function<QWidget*()> context) : _context(std::move(context)) {}

SecurityKeySheets::~SecurityKeySheets() {
  // Keeps the route's completed signal from reaching cancelled() during destruction; callbacks
  // still stored are dropped uncalled.
  _closing = true;
  if (_route && _route->navigator()) _route->navigator()->removeRoute(_route);
}

// Returns the sheet already up, or builds one; null when there is no context to show it on or the
// sheet did not open.
SecurityKeySheetView* SecurityKeySheets::open() {
  if (_view) return _view;
  QWidget* context = _context ? _context() : nullptr;
  if (!context) return nullptr;
  QPointer<SecurityKeySheetView> built;
  kit::AppSheetOptions options;
  _route = kit::openAppBottomSheet(
      context,
      [&built](QWidget* c) -> QWidget* {
        built = new SecurityKeySheetView(textsFor(c), c);
        return built;
      },
      options);
  _view = built;
  if (!_route || !_view) return nullptr;
  _view->onCancel = [this] { cancelled(); };
  _view->onPin = [this](QString pin) {
    // Emptied before the call, so an answer that leads straight to another askPin can store its
    // successor without losing it.
    auto answer = std::exchange(_answer, nullptr);
    if (answer) {
      answer(std::move(pin));
    } else {
      wipeText(pin);
    }
  };
  // Closed by Escape or a click beside it: as Cancel.
  QObject::connect(_route, &kit::Route::completed, _view, [this] {
    if (!_closing) cancelled();
  });
  return _view;
}

void SecurityKeySheets::showWaiting(SecurityKeyWait wait, std::function<void()> cancel) {
  // Stays stored through a following askPin, so cancelling at the PIN question still cancels the
  // ceremony.
  _cancel = std::move(cancel);
  if (SecurityKeySheetView* view = open()) view->showWaiting(wait);
}

void SecurityKeySheets::askPin(SecurityKeyPinRequest request, std::function<void(std::optional<QString>)> answer) {
  SecurityKeySheetView* view = open();
  if (!view) {
    // With no sheet to ask on, the question counts as cancelled at once instead of leaving the
    // caller waiting.
    answer(std::nullopt);
    return;
  }
  _answer = std::move(answer);
  view->showPinQuestion(request);
}

void SecurityKeySheets::close() {
  // Removing the route can emit completed, which would otherwise count as the user cancelling. The
  // flag is reset at the end so that the next prompt can open a fresh sheet.
  _closing = true;
  _answer = nullptr;
  _cancel = nullptr;
  if (_route && _route->isActive()) _route->navigator()->removeRoute(_route);
  _route = nullptr;
  _view = nullptr;
  _closing = false;
}

void SecurityKeySheets::cancelled() {
  // Both are taken out first because close() clears the members. A second call finds them empty
  // and calls nobody.
  auto answer = std::exchange(_answer, nullptr);
  auto cancel = std::exchange(_cancel, nullptr);
  // The sheet goes at once: a key that cannot be cancelled may take until its timeout.
  close();
  if (answer) answer(std::nullopt);
  if (cancel) cancel();
}

}  // namespace app
