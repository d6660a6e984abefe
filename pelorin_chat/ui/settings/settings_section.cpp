/*
 * Gives each settings section its argument name and its localized title, and picks which ones the
 * settings root lists and which one the chat pane shows first. Both picks walk the same declared
 * list and filter it through settingsSectionBuilt, so order and availability are each decided in
 * one place. The last two functions serve the section widgets: one empties a section for new rows,
 * the other puts dividers between rows.
 */
#include "ui/settings/settings_section.h"

#include <QVBoxLayout>
#include <QWidget>

#include "app_ui_kit/settings_rows.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {
// Order matters: the root lists its rows in this order and firstShownSection takes the first
// match. A section left out here appears in neither.
constexpr SettingsSection kDeclared[] = {SettingsSection::interface, SettingsSection::chat,
                                         SettingsSection::permissions, SettingsSection::notifSounds,
                                         SettingsSection::security, SettingsSection::data,
                                         SettingsSection::about, SettingsSection::debug};

}  // namespace

QString settingsSectionName(SettingsSection section) {
  switch (section) {
    case SettingsSection::interface: return QStringLiteral("interface");
    case SettingsSection::chat: return QStringLiteral("chat");
    case SettingsSection::permissions: return QStringLiteral("permissions");
    case SettingsSection::notifSounds: return QStringLiteral("notifSounds");
    case SettingsSection::security: return QStringLiteral("security");
    case SettingsSection::data: return QStringLiteral("data");
    case SettingsSection::about: return QStringLiteral("about");
    case SettingsSection::debug: return QStringLiteral("debug");
  }
  return QString();
}

QString settingsSectionTitle(const AppLocalizations& l10n, SettingsSection section) {
  switch (section) {
    case SettingsSection::interface: return l10n.interface();
    case SettingsSection::chat: return l10n.chat();
    case SettingsSection::permissions: return l10n.permissions();
    case SettingsSection::notifSounds: return l10n.notifSoundsSection();
    case SettingsSection::security: return l10n.security();
    case SettingsSection::data: return l10n.data();
    case SettingsSection::about: return l10n.about();
    case SettingsSection::debug: return l10n.debug();
  }
  return QString();
}

bool settingsSectionBuilt(SettingsSection section) {
  return section == SettingsSection::interface || section == SettingsSection::chat ||
         section == SettingsSection::permissions || section == SettingsSection::notifSounds ||
         section == SettingsSection::security || section == SettingsSection::data || section == SettingsSection::about ||
         section == SettingsSection::debug;
}

QList<SettingsSection> rootSectionRows() {
  QList<SettingsSection> out;
  for (SettingsSection s : kDeclared) {
    if (s != SettingsSection::debug && settingsSectionBuilt(s)) out << s;
  }
  return out;
}

SettingsSection firstShownSection(bool tester) {
  for (SettingsSection s : kDeclared) {
    // Debug is passed over for non-testers, so the loop moves on to the next entry. With the
    // present order, interface is returned for both kinds of account.
    if (s == SettingsSection::debug && !tester) continue;
    if (settingsSectionBuilt(s)) return s;
  }
  return SettingsSection::security;
}

QString settingsDetailArg(SettingsSection section) { return QStringLiteral("settings:") + settingsSectionName(section); }

QVBoxLayout* replaceSectionRows(QWidget* section) {
  // The layout goes first, because Qt refuses a second layout on a widget that still has one.
  // Deleting it leaves the row widgets alive.
  delete section->layout();
  for (QWidget* old : section->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    old->hide();
    // The old row lives on until its deferred deletion, so its name is cleared to keep lookups by
    // object name from finding it instead of its replacement.
    old->setObjectName(QString());
    old->deleteLater();
  }
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  return column;
}

QList<QWidget*> joinWithSectionDividers(const QList<QWidget*>& rows) {
  QList<QWidget*> out;
  for (QWidget* row : rows) {
    // Rows a, b, c become a, divider, b, divider, c; one row gets none and an empty list stays
    // empty.
    if (!out.isEmpty()) out << new kit::SettingsDivider(true);
    out << row;
  }
  return out;
}

}  // namespace app
