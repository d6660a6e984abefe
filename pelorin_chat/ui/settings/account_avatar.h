#pragma once
// The signed-in account's avatar as a circle: its picture, or the account
// icon while it has none.

#include <QString>
#include <QWidget>

#include "app_ui_kit/theme.h"

namespace app::settings {

// The reference's picture (a web address, else a local file), or the account
// icon when it is empty, as a circle of that radius.
QWidget* accountAvatarCircle(const QString& reference, const kit::ColorScheme& colors, qreal radius,
                             QWidget* parent = nullptr);

}  // namespace app::settings
