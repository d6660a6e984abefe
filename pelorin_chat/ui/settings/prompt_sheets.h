#pragma once
// Prompts of the settings area that the chat screen opens: the branded prompt
// (a title, a message and a confirm button) on the kit's confirm sheet, and
// its companion-app form titled "Hushvane"; plus the settings sections,
// which record their requests until the settings screens exist.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcorotask.h>

#include "ui/settings/settings_section.h"

namespace app {

// True only when confirmed.
QCoro::Task<bool> showBrandedPromptSheet(QWidget* context, QString confirmText, QString title, QString message);
QCoro::Task<bool> showHvPromptSheet(QWidget* context, QString confirmText, QString message);

struct SettingsEntryPoints {
  // "section <n>", in call order.
  static inline QStringList requests;
};
void pushSettingsSection(QWidget* context, SettingsSection section);

}  // namespace app
