#pragma once
// Prompts of the settings area that the chat screen opens: the branded prompt
// (a title, a message and a confirm button) on the kit's confirm sheet, and
// its companion-app form titled "Hushvane"; plus the settings sections and
// the text size sheet, which record their requests until the settings
// screens exist.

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
  // "section <n>" and "textScale chatToggle=<0|1>", in call order.
  static inline QStringList requests;
};
void pushSettingsSection(QWidget* context, SettingsSection section);
QCoro::Task<> showTextScaleSheet(QWidget* context, bool showChatToggle);

}  // namespace app
