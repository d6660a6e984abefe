/*
 * Builds a form with an e-mail and a reason and hands the two texts to a waiting coroutine. The
 * change signals of both fields run one handler, which drops the last error and decides whether OK
 * is enabled. OK leads to submit, which checks the texts again and closes the route with them as
 * its result. showReportSheet opens the screen and waits on that route, so the result travels
 * through the route and the screen itself is not asked for it.
 */
#include "ui/people/report_sheet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app_ui_kit/action_button_pair.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/people/people_rules.h"

namespace app::people {

ReportScreen::ReportScreen(ReportTexts texts, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ReportScreen"));
  const AppLocalizations t = textsFor(parent ? parent : this);
  auto* bar = new kit::AppScreenBar(kit::AppScreenBar::Options{.title = texts.title});
  _email = new kit::AppFormField(kit::AppFormField::Options{.label = texts.emailLabel, .hint = texts.emailHint});
  _email->setObjectName(QStringLiteral("ReportEmail"));
  _reason = new QPlainTextEdit;
  _reason->setObjectName(QStringLiteral("ReportReason"));
  _reason->setPlaceholderText(texts.reasonHint);
  // The height follows the font: with a line spacing of 20 pixels the field is between 76 and 116
  // pixels high, three to five lines plus 16.
  const int line = _reason->fontMetrics().lineSpacing();
  _reason->setMinimumHeight(line * 3 + 16);
  _reason->setMaximumHeight(line * 5 + 16);
  auto* reasonLabel = new kit::StyledLabel(texts.reasonLabel, kit::StyledLabel::Role::bodySmall);
  auto* cancel = new kit::SecondaryButton(t.cancel());
  _ok = new kit::PrimaryButton(t.ok());
  _ok->setObjectName(QStringLiteral("ReportOk"));
  cancel->setOnPressed([this] { kit::closeRoute(this); });
  _ok->setOnPressed([this] { submit(); });
  QWidget* buttons = kit::equalButtonRow({cancel, _ok});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 16);
  layout->addWidget(bar);
  auto* body = kit::column({_email, kit::gap(12), reasonLabel, _reason, kit::gap(16), buttons}, 4, QMargins(16, 8, 16, 0));
  layout->addWidget(body);
  layout->addStretch(1);
  connect(_email->lineEdit(), &QLineEdit::textChanged, this, &ReportScreen::onChanged);
  connect(_reason, &QPlainTextEdit::textChanged, this, &ReportScreen::onChanged);
  // Called once by hand because no signal has reported the empty fields yet; this starts OK
  // disabled.
  onChanged();
  _reason->setFocus();
}

QLineEdit* ReportScreen::emailEdit() const { return _email->lineEdit(); }

void ReportScreen::onChanged() {
  _emailError.reset();
  _email->setErrorText(std::nullopt);
  _ok->setEnabled(!emailEdit()->text().trimmed().isEmpty() && !_reason->toPlainText().trimmed().isEmpty());
}

bool ReportScreen::submit() {
  const QString email = emailEdit()->text().trimmed();
  const QString report = _reason->toPlainText().trimmed();
  // Needed besides the disabled button, because submit is public and can be called without it.
  if (email.isEmpty() || report.isEmpty()) return false;
  // The form is judged only here, so a half-typed address shows no error; the next edit of either
  // field clears a refusal.
  if (!isValidReportEmail(email)) {
    _emailError = textsFor(this).invalidEmail();
    _email->setErrorText(_emailError);
    return false;
  }
  // The value must be a ReportInput, the type showReportSheet awaits.
  kit::closeRoute(this, QVariant::fromValue(ReportInput{email, report}));
  return true;
}

QCoro::Task<std::optional<ReportInput>> showReportSheet(QWidget* context, ReportTexts texts) {
  kit::Route* route = kit::openAppScreen(context, [texts](QWidget* parent) { return new ReportScreen(texts, parent); });
  auto waiting = kit::awaitRouteAs<ReportInput>(route);
  const std::optional<ReportInput> input = co_await waiting;
  co_return input;
}

}  // namespace app::people
