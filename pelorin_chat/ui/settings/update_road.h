#pragma once
// The one road by which the application offers a found update: the settings
// root's update row, the about section's check, the tray's entry and the
// offer when the settings tab opens. The road shows the offer sheet (the
// version, the release date and the notes in the UI language), then the
// install sheet (download, verification, "Close and install") or, for a
// Store build, the Store. Three process-wide flags keep the entries from
// overlapping.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/update_sheet.h"
#include "app_update_kit/update_info.h"

namespace app::settings {

// "1.3.0", "1.3.0 · Beta", or a Store update's display version.
QString updateVersionText(QWidget* context, const UpdateInfo& update);
// "Released December 4, 2026" (the date as written when it is no date); none without a date.
std::optional<QString> updateReleasedOnText(QWidget* context, const UpdateInfo& update);
// The canonical language code of the context's UI language.
QString updateLanguageCode(QWidget* context);

// The offer sheet: true when the user accepted.
QCoro::Task<bool> showUpdateOfferSheet(QWidget* context, UpdateInfo update, QString actionLabel);
// The install sheet's texts for the update.
kit::UpdateInstallTexts updateInstallTexts(QWidget* context, const UpdateInfo& update);
// The install sheet with its own installer; completes when the sheet closes.
QCoro::Task<> showUpdateInstallSheet(QWidget* context, UpdateInfo update);

// The road from a tap on a found update; forceSheet shows the offer even
// without release notes.
QCoro::Task<> onUpdateTap(QPointer<QWidget> context, UpdateInfo update, bool forceSheet = false);
// The about section's "Check for update" and the presentation of its result.
QCoro::Task<> onCheckUpdates(QPointer<QWidget> context);
// The tray's update entry: waits for the unlock, then offers the found update.
QCoro::Task<> showUpdateOfferFromTray();
// When the settings tab opens: offers a found update not declined before.
QCoro::Task<> maybeOfferUpdateSheet(QPointer<QWidget> context);

// The road's flags, for tests.
struct UpdateRoadFlags {
  static inline bool tapInFlight = false;
  static inline bool trayOfferWaiting = false;
  static inline bool manualCheckRunning = false;
};

}  // namespace app::settings
