#pragma once
// The rows the settings sections are made of: a value row that opens
// something, and a switch row.

#include <QList>
#include <QString>
#include <functional>

class QWidget;

#include "app_ui_kit/paint.h"

namespace kit {
class SettingsListRow;
}

namespace app::settings {

// The value text at the end, with a chevron; a tap runs onTap.
kit::SettingsListRow* valueRow(const QString& name, const QString& title, kit::Icon icon, const QString& value,
                               std::function<void()> onTap);
// A switch at the end (named name + "_switch"); a tap anywhere on the row
// flips it, or only a tap on the switch when rowTaps is false.
kit::SettingsListRow* switchRow(const QString& name, const QString& title, kit::Icon icon, bool on,
                                std::function<void(bool)> set, bool rowTaps = true);

// The rows in one list section, joined by dividers.
QWidget* dividedSection(const QList<QWidget*>& rows);

// Takes rows that a rebuild replaces out of their screen at once (hidden,
// without a parent) and deletes them later: a row's own click may have
// started the rebuild.
void retireRows(QWidget* rows);

// Puts the replacement where the row stands in its column and retires the
// row (only the changed row is laid out and painted again); false, with the
// replacement deleted, when the row stands in no layout.
bool replaceRow(QWidget* row, QWidget* replacement);

}  // namespace app::settings
