/*
 * Builds named settings rows, joins them into one section and swaps or removes them later. A
 * single row is replaced through its parent's layout, and the old one is handed to retireRows.
 */
#include "ui/settings/section_rows.h"

#include <QLayout>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/settings_rows.h"

namespace app::settings {

kit::SettingsListRow* valueRow(const QString& name, const QString& title, kit::Icon icon, const QString& value,
                               std::function<void()> onTap) {
  kit::SettingsListRow::Options o;
  o.title = title;
  o.icon = icon;
  o.trailingText = value;
  o.showChevron = true;
  o.onTap = std::move(onTap);
  auto* row = new kit::SettingsListRow(o);
  row->setObjectName(name);
  return row;
}

kit::SettingsListRow* switchRow(const QString& name, const QString& title, kit::Icon icon, bool on,
                                std::function<void(bool)> set, bool rowTaps) {
  auto* toggle = new kit::SettingsSwitch(on);
  toggle->setObjectName(name + QStringLiteral("_switch"));
  // setChecked does not emit clicked, so changing the switch from code does not reach set.
  QObject::connect(toggle, &QAbstractButton::clicked, toggle, [set = std::move(set)](bool value) {
    if (set) set(value);
  });
  kit::SettingsListRow::Options o;
  o.title = title;
  o.icon = icon;
  o.trailing = toggle;
  // Going through click() makes a row tap use the same connection as a tap on the switch.
  if (rowTaps) o.onTap = [toggle] { toggle->click(); };
  auto* row = new kit::SettingsListRow(o);
  row->setObjectName(name);
  return row;
}

QWidget* dividedSection(const QList<QWidget*>& rows) {
  QList<QWidget*> out;
  for (QWidget* row : rows) {
    if (!out.isEmpty()) out << new kit::SettingsDivider(false);
    out << row;
  }
  return kit::listSection(out, QMargins());
}

void retireRows(QWidget* rows) {
  if (!rows) return;
  rows->hide();
  // Without a parent, the old rows are no longer found by findChild under their former screen.
  rows->setParent(nullptr);
  rows->deleteLater();
}

bool replaceRow(QWidget* row, QWidget* replacement) {
  QWidget* column = row ? row->parentWidget() : nullptr;
  QLayout* layout = column ? column->layout() : nullptr;
  // The layout hands back the old row's item, which is the caller's to delete.
  QLayoutItem* old = layout ? layout->replaceWidget(row, replacement) : nullptr;
  if (!old) {
    // The replacement belongs to this function from the call on, so callers must not use it after
    // false.
    delete replacement;
    return false;
  }
  delete old;
  retireRows(row);
  // A child added to an already visible parent stays hidden until it is shown.
  replacement->show();
  return true;
}

}  // namespace app::settings
