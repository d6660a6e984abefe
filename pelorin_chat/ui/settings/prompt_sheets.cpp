/*
 * Shows a lock-icon confirm sheet, awaits its optional answer and turns it into a plain bool; the
 * Hushvane form runs through the same coroutine with a fixed title. Opening a settings section
 * goes through a shared static function, and until the program has set it the call does nothing
 * but log the section's number.
 */
#include "ui/settings/prompt_sheets.h"

#include <QDebug>

#include "app_ui_kit/standard_sheets.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

QCoro::Task<bool> showBrandedPromptSheet(QWidget* context, QString confirmText, QString title, QString message) {
  kit::ConfirmSheetOptions options;
  options.title = title;
  options.escDismisses = true;
  auto sheet = kit::showAppConfirmBottomSheet(context, textsFor(context).cancel(), confirmText, kit::Icon::lock,
                                              message, options);
  const std::optional<bool> answer = co_await sheet;
  // A sheet that closes without an answer counts as not confirmed.
  co_return answer.value_or(false);
}

QCoro::Task<bool> showHvPromptSheet(QWidget* context, QString confirmText, QString message) {
  auto prompt = showBrandedPromptSheet(context, confirmText, QStringLiteral("Hushvane"), message);
  const bool confirmed = co_await prompt;
  co_return confirmed;
}

void pushSettingsSection(QWidget* context, SettingsSection section) {
  if (SettingsEntryPoints::openSection) {
    SettingsEntryPoints::openSection(context, section);
  } else {
    qInfo().noquote() << "[Settings] no settings to open section" << int(section);
  }
}

}  // namespace app
