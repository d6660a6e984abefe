/*
 * Builds the radio sheet for the emoji suggestion mode and carries the choice back to the
 * controller. The label function serves both the sheet's options and outside rows, so the two show
 * the same words. The sheet sees the application only through two port functions, which lets a
 * caller run it without a controller. Data goes one way: read the current mode, wait for the
 * sheet, store the choice, then tell the caller.
 */
#include "ui/emoji_picker/emoji_suggest_mode_sheet.h"

#include <QPointer>
#include <QWidget>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"

namespace app {

QString emojiSuggestModeLabel(const QObject* context, const QString& mode) {
  const AppLocalizations t = textsFor(context);
  if (mode == u"always") return t.emojiSuggestModeAlways();
  if (mode == u"never") return t.emojiSuggestModeNever();
  return t.emojiSuggestModeAfterColon();
}

QList<kit::ChoiceItem> emojiSuggestModeChoices(const QObject* context) {
  QList<kit::ChoiceItem> items;
  for (const char* mode : {"after_colon", "always", "never"}) {
    const QString value = QString::fromLatin1(mode);
    items.append({emojiSuggestModeLabel(context, value), value});
  }
  return items;
}

namespace {

// The guarded pointer is taken by value into the coroutine, so a controller that is already gone
// when this runs ends the task with nothing saved.
QCoro::Task<> saveMode(QPointer<AppController> controller, QString mode) {
  if (!controller) co_return;
  QCoro::Task<> saving = controller->setEmojiSuggestMode(std::move(mode));
  co_await std::move(saving);
}

}  // namespace

EmojiSuggestModePorts EmojiSuggestModePorts::of(AppController& app) {
  // Both closures hold the guarded pointer, not the reference, because they may be called after
  // the controller is destroyed; reading then gives an empty mode.
  QPointer<AppController> controller(&app);
  return {
      .currentMode = [controller] { return controller ? controller->state().data().emojiSuggestMode : QString(); },
      .setMode = [controller](QString mode) { return saveMode(controller, std::move(mode)); },
  };
}

QCoro::Task<> showEmojiSuggestModeSheet(QWidget* context, EmojiSuggestModePorts ports, std::function<void()> onChanged) {
  const QString current = ports.currentMode ? ports.currentMode() : QString();
  kit::Route* route = kit::openRadioPickerSheet(context, current, emojiSuggestModeChoices(context));
  QCoro::Task<std::optional<QString>> waiting = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> chosen = co_await std::move(waiting);
  if (!chosen) co_return;
  QCoro::Task<> saving = ports.setMode(*chosen);
  // Waiting for the save before onChanged means the callback runs once setMode has finished, so a
  // row that reads its label again does not run ahead of the save.
  co_await std::move(saving);
  if (onChanged) onChanged();
}

QCoro::Task<> showEmojiSuggestModeSheet(QWidget* context, AppController& app, std::function<void()> onChanged) {
  return showEmojiSuggestModeSheet(context, EmojiSuggestModePorts::of(app), std::move(onChanged));
}

}  // namespace app
