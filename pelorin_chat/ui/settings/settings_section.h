#pragma once
// The sections of the settings, in the order of their rows on the settings
// root, and what each shows.

#include <QList>
#include <QString>

class QVBoxLayout;
class QWidget;

namespace app {

class AppLocalizations;

enum class SettingsSection { interface, chat, permissions, notifSounds, security, data, about, debug };

// The section's name in object and argument texts ("security").
QString settingsSectionName(SettingsSection section);
QString settingsSectionTitle(const AppLocalizations& l10n, SettingsSection section);
// The sections whose rows this build has; the others are left off the root.
bool settingsSectionBuilt(SettingsSection section);
// The rows of the root's first group after the profile, in declaration order:
// every built section but debug.
QList<SettingsSection> rootSectionRows();
// The first section the pane shows: the first built one the account may see
// (debug only for testers).
SettingsSection firstShownSection(bool tester);
// The chat pane's detail argument of a section ("settings:<name>").
QString settingsDetailArg(SettingsSection section);

// Drops a section's rows and gives it a fresh column without margins for the
// new ones. The old rows go after the event that asked for the new ones (a
// tap on one of them may still be on the stack).
QVBoxLayout* replaceSectionRows(QWidget* section);
// The rows with a settings divider between each two neighbours.
QList<QWidget*> joinWithSectionDividers(const QList<QWidget*>& rows);

}  // namespace app
