#pragma once
// The app's location views: the preview sheet of a location picked in the
// composer (title, the map with its pin, the place name and the accuracy)
// and opening a location on the public web map in the user's browser.

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/message_meta.h"
#include "ui/chat_detail_screen/composer/composer_targets.h"

class QWidget;

namespace app {

class AppLocalizations;

// The texts of the sheet: the title always, the trimmed place name when not
// empty, the accuracy rounded to whole metres when above 0.
struct LocationSheetLines {
  QString title;
  std::optional<QString> name;
  std::optional<QString> accuracy;
};
LocationSheetLines locationSheetLines(const composer::PickedLocation& location, const AppLocalizations& texts);

// The sheet's body (for the sheet and its screenshots).
QWidget* locationPreviewSheetBody(const composer::PickedLocation& location, QWidget* context);
// Completes when the sheet closes.
QCoro::Task<> showLocationPreviewSheet(QWidget* context, composer::PickedLocation location);

// Asks the system to open the location's web map link; returns once asked. A
// failure is not reported.
using UrlOpener = std::function<bool(const QUrl&)>;
QCoro::Task<> openLocationInExternalMaps(LocationMessageMeta location, UrlOpener open = {});

}  // namespace app
