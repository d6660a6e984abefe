#pragma once
// Prompts of the settings area that the chat screen opens: the branded prompt
// (a title, a message and a confirm button) on the kit's confirm sheet, and
// its companion-app form titled "Hushvane"; plus the way into a settings
// section.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "ui/settings/settings_section.h"

namespace app {

// True only when confirmed.
QCoro::Task<bool> showBrandedPromptSheet(QWidget* context, QString confirmText, QString title, QString message);
QCoro::Task<bool> showHvPromptSheet(QWidget* context, QString confirmText, QString message);

// The settings' way into a section (the chat pane, else a full-screen page),
// set by the program; the screens that open a section (the chat screen's
// menu) do not link the settings themselves.
struct SettingsEntryPoints {
  static inline std::function<void(QWidget* context, SettingsSection section)> openSection;
};
void pushSettingsSection(QWidget* context, SettingsSection section);

}  // namespace app
