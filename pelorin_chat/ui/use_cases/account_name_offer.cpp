/*
 * Asks for a new account name in a bottom sheet and saves the answer. maybeOfferAccountName tests
 * whether the offer is due, records it and hands over to renameAccount, which opens the sheet
 * through showRenameSheet and stores the result with setAccountName. The sheet answers through its
 * route's result: the text when submitted, nothing when dismissed. The starting widget may go away
 * while the two account coroutines wait, so they hold it in a QPointer and test it again before
 * further use.
 */
#include "ui/use_cases/account_name_offer.h"

#include <QLineEdit>
#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

// The sheet's column: the title bar, the field, the submit button; submitting
// closes the sheet with the trimmed text once it is long enough.
QWidget* renameSheetBody(const RenameSheetOptions& o, const AppLocalizations& t) {
  auto* field = new kit::AppFormField(kit::AppFormField::Options{.label = o.label, .hint = t.enterValue(),
                                                                 .helperText = o.helperText});
  field->setObjectName(QStringLiteral("RenameField"));
  field->lineEdit()->setText(o.initialValue);
  kit::focusWhenShown(field->lineEdit());
  auto* submit = new kit::PrimaryButton(kit::PrimaryButton::Options{
      .label = o.submitLabel.isEmpty() ? t.ok() : o.submitLabel, .icon = kit::Icon::check});
  submit->setObjectName(QStringLiteral("RenameSubmit"));
  // The length and both texts are copied into trySubmit, because it runs on clicks and key presses
  // after this function has returned and o and t may be gone.
  const int minLength = o.minLength;
  const QString required = t.fieldRequired();
  const QString tooShort = t.minLengthError(minLength);
  auto trySubmit = [field, minLength, required, tooShort] {
    // Blank is refused with its own text; shorter than minLength with another.
    const QString text = field->lineEdit()->text().trimmed();
    if (text.isEmpty()) {
      field->setErrorText(required);
    } else if (text.size() < minLength) {
      // With minLength 2 the entry " A " is trimmed to one character and gets this text, while
      // "Al" closes the sheet.
      field->setErrorText(tooShort);
    } else {
      kit::closeRoute(field, text);
    }
  };
  // An edit withdraws the error at once, and it comes back only with the next submit. With field
  // as the context object the connection ends together with the field.
  QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field, [field] { field->setErrorText(std::nullopt); });
  submit->setOnPressed(trySubmit);
  QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, field, trySubmit);
  auto* bar = new kit::SheetTitleBar(kit::SheetTitleBar::Options{.title = o.title});
  return new kit::AppBottomSheetBody(kit::column({bar, field, kit::gap(12), submit}, 8), QMargins(16, 8, 16, 16));
}

}  // namespace

QCoro::Task<std::optional<QString>> showRenameSheet(QWidget* context, RenameSheetOptions options) {
  const AppLocalizations t = textsFor(context);
  kit::WidgetBuilder body = [options, t](QWidget*) { return renameSheetBody(options, t); };
  auto sheet = kit::showAppBottomSheet<QString>(context, body, kit::AppSheetOptions{});
  const std::optional<QString> entered = co_await sheet;
  co_return entered;
}

QCoro::Task<bool> renameAccount(QWidget* context, AccountNameServices services, QString currentName, QString title,
                                QString helperText) {
  QPointer<QWidget> shown(context);
  const AppLocalizations l10n = textsFor(context);
  RenameSheetOptions options;
  options.label = l10n.newName();
  options.initialValue = currentName;
  options.title = title;
  options.helperText = helperText;
  options.minLength = 2;
  options.submitLabel = l10n.ok();
  auto asking = showRenameSheet(context, options);
  const std::optional<QString> name = co_await asking;
  // The entry arrives trimmed, so the old name is trimmed for the comparison too: " Ann " against
  // an entry of "Ann" counts as unchanged and nothing is saved.
  if (!name || !shown || name->size() < 2 || *name == currentName.trimmed()) co_return false;
  const QString chosen = *name;
  std::function<QCoro::Task<>()> save = [services, chosen] { return services.setAccountName(chosen); };
  // Turns true only after the save was awaited without an exception. It picks the toast and is the
  // return value, so a failed save ends in false and a log entry, not in a throw.
  bool saved = false;
  try {
    auto saving = kit::runWithLoadingOverlay(shown, save);
    co_await saving;
    saved = true;
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("renameAccount"), std::current_exception());
  }
  if (shown) kit::showAppToast(shown, saved ? l10n.nameUpdated() : l10n.nameChangeFailed());
  co_return saved;
}

QCoro::Task<> maybeOfferAccountName(QWidget* context, AccountNameServices services) {
  QPointer<QWidget> shown(context);
  const AppData data = services.data();
  const DateTime now = services.now();
  const bool due = data.accountNameOfferDue(now);
  appLog(LogLabel::app, QStringLiteral("maybeOfferAccountName"),
         QStringLiteral("loggedIn=%1 assigned=%2 offerAt=%3 count=%4 due=%5")
             .arg(data.isLoggedIn ? "true" : "false", data.accountNameAssigned ? "true" : "false",
                  data.accountNameOfferAt ? data.accountNameOfferAt->toIso8601() : QStringLiteral("null"))
             .arg(data.accountNameOfferCount)
             .arg(due ? "true" : "false"));
  if (!due) co_return;
  // The offer is recorded before the sheet opens, so a dismissed sheet counts as an offer made. If
  // recording throws, the exception leaves here and no sheet appears.
  auto marking = services.markAccountNameOffered(now);
  co_await marking;
  if (!shown) co_return;
  const AppLocalizations l10n = textsFor(shown);
  auto renaming = renameAccount(shown, services, data.accountName, l10n.myName(), l10n.accountNameOfferHelper());
  co_await renaming;
}

}  // namespace app
