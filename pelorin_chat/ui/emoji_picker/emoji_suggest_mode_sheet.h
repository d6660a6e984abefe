#pragma once
// The composer's emoji suggestion mode ("after_colon", "always", "never"),
// kept in the saved document: its label for a settings or menu row, and the
// radio sheet that changes it through the controller.

#include <QList>
#include <QString>
#include <functional>
#include <qcorotask.h>

#include "app_ui_kit/standard_sheets.h"

class QObject;
class QWidget;

namespace app {

class AppController;

// The localized label of a mode; anything but "always" and "never" reads as after a colon.
QString emojiSuggestModeLabel(const QObject* context, const QString& mode);

// The sheet's options in order, each with its mode text as value.
QList<kit::ChoiceItem> emojiSuggestModeChoices(const QObject* context);

// What the sheet reads and writes of the application state.
struct EmojiSuggestModePorts {
  std::function<QString()> currentMode;
  std::function<QCoro::Task<>(QString)> setMode;  // stores only a changed, known value
  static EmojiSuggestModePorts of(AppController& app);
};

// Shows the modes with the current one selected; a choice is stored and then
// onChanged runs; a dismissed sheet does nothing.
QCoro::Task<> showEmojiSuggestModeSheet(QWidget* context, EmojiSuggestModePorts ports,
                                        std::function<void()> onChanged = {});
QCoro::Task<> showEmojiSuggestModeSheet(QWidget* context, AppController& app, std::function<void()> onChanged = {});

}  // namespace app
