/*
 * Takes a found update from its announcement to the installer or the Store. A manual check, the
 * tray entry and the settings tab each apply their own conditions and then meet in onUpdateTap(),
 * which shows the offer, remembers a refusal, or goes on to the install sheet or the Store. The
 * flags in UpdateRoadFlags are shared by these entries, so that one can stay quiet while another
 * is busy. Widgets can disappear during any wait, so the road holds them in a QPointer and checks
 * them again before opening the next sheet.
 */
#include "ui/settings/update_road.h"

#include <QDebug>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/sister_apps.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/time_labels.h"
#include "app_ui_kit/update_sheet.h"
#include "app_update_kit/update_check.h"
#include "app_update_kit/update_installer_windows.h"
#include "data/file_transfer/transfer_support.h"
#include "legacy/registry_access.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/lock/lock_state.h"
#include "ui/settings/settings_services.h"

namespace app::settings {

namespace {

// Clears a road flag when its step ends, by any means.
class FlagHold {
 public:
  // Lives in the coroutine's frame, so the flag is cleared on an early co_return and on an
  // exception as well as at the normal end.
  explicit FlagHold(bool& flag) : _flag(flag) { _flag = true; }
  ~FlagHold() { _flag = false; }
  FlagHold(const FlagHold&) = delete;
  FlagHold& operator=(const FlagHold&) = delete;

 private:
  bool& _flag;
};

// A QPointer turns null when its widget is deleted, so this covers both a destroyed and a hidden
// page.
bool shown(const QPointer<QWidget>& context) { return context && context->isVisible(); }

// Handed to the installer as its way to quit the application. Without a quit hook it finishes at
// once and nothing is closed.
QCoro::Task<> exitForInstall() {
  if (const auto& quit = SettingsServices::installed().quitForUpdate) {
    QCoro::Task<> quitting = quit();
    co_await std::move(quitting);
  }
}

QCoro::Task<> runUpdateTap(QPointer<QWidget> context, UpdateInfo update, bool forceSheet) {
  const bool storeUpdate = update.store.has_value();
  if (!shown(context)) co_return;
  const AppLocalizations l10n = textsFor(context);
  const QStringList notes = update.notesFor(updateLanguageCode(context));
  // An update without notes skips the offer unless the caller forces it, and then goes directly to
  // installing or to the Store.
  if (!notes.isEmpty() || forceSheet) {
    const QString action = storeUpdate ? l10n.updateInStoreAction(appStoreKindDisplayName(*update.store))
                                       : l10n.updateInstallAction();
    QCoro::Task<bool> offer = showUpdateOfferSheet(context, update, action);
    const bool accepted = co_await std::move(offer);
    // Closing the sheet without an answer also counts as a refusal, so the build is remembered as
    // dismissed.
    if (!accepted) {
      QCoro::Task<> dismiss = UpdateCheck::dismissOffer(update);
      co_await std::move(dismiss);
      co_return;
    }
  }
  // The page may have been closed while the offer was open.
  if (!shown(context)) co_return;
  if (!storeUpdate) {
    QCoro::Task<> install = showUpdateInstallSheet(context, update);
    co_await std::move(install);
    co_return;
  }
  // If the Store cannot be started, the update's page opens in the browser instead, and the
  // exception goes no further.
  try {
    QCoro::Task<> store = UpdateCheck::openStoreUpdate(update);
    co_await std::move(store);
  } catch (...) {
    qInfo().noquote() << "[StoreUpdate] start failed: " + describeException(std::current_exception());
    openInBrowser(update.page);
  }
}

}  // namespace

QString updateLanguageCode(QWidget* context) { return kit::canonicalLanguageCode(textsFor(context).localeName()); }

QString updateVersionText(QWidget* context, const UpdateInfo& update) {
  // The Store case comes first, so a Store update never gets the beta suffix.
  if (update.store) return update.displayVersion();
  if (update.beta) return update.version + QStringLiteral(" · ") + textsFor(context).betaLabel();
  return update.version;
}

std::optional<QString> updateReleasedOnText(QWidget* context, const UpdateInfo& update) {
  if (!update.date) return std::nullopt;
  // Tries a timestamp with milliseconds, then one without. A valid time is converted to local time
  // before its day is taken: 2026-12-04T23:30:00Z reads as December 5 at UTC+3.
  const QDateTime at = QDateTime::fromString(*update.date, Qt::ISODateWithMs);
  const QDateTime parsed = at.isValid() ? at : QDateTime::fromString(*update.date, Qt::ISODate);
  const AppLocalizations l10n = textsFor(context);
  QString date = *update.date;
  if (parsed.isValid()) {
    date = kit::formatDateSkeleton(parsed.toLocalTime().date(), QStringLiteral("yMMMMd"), l10n.localeName());
  } else if (const QDate day = QDate::fromString(*update.date, Qt::ISODate); day.isValid()) {
    date = kit::formatDateSkeleton(day, QStringLiteral("yMMMMd"), l10n.localeName());
  }
  return l10n.releasedOnLabel(date);
}

QCoro::Task<bool> showUpdateOfferSheet(QWidget* context, UpdateInfo update, QString actionLabel) {
  const AppLocalizations l10n = textsFor(context);
  // All texts are built before the wait, and the context is not used after it, because it is a
  // plain pointer that may not survive the sheet.
  kit::UpdateOfferTexts texts{l10n.updateAvailableLabel(), updateVersionText(context, update),
                              updateReleasedOnText(context, update), l10n.whatsNewLabel(), std::move(actionLabel)};
  QCoro::Task<bool> sheet = kit::showAppUpdateOfferSheet(context, update.notesFor(updateLanguageCode(context)), texts);
  const bool accepted = co_await std::move(sheet);
  co_return accepted;
}

kit::UpdateInstallTexts updateInstallTexts(QWidget* context, const UpdateInfo& update) {
  const AppLocalizations l10n = textsFor(context);
  kit::UpdateInstallTexts texts;
  texts.title = l10n.updateAvailableLabel();
  texts.subtitle = updateVersionText(context, update);
  texts.downloadingText = l10n.updateDownloadingLabel();
  texts.preparingText = l10n.updatePreparingLabel();
  texts.readyText = l10n.updateInstallReadyLabel();
  texts.failedText = l10n.updateDownloadFailed();
  texts.cancelLabel = l10n.cancel();
  texts.installLabel = l10n.updateInstallAndRestart();
  texts.openSiteLabel = l10n.updateOpenSiteAction();
  texts.closeConfirm = {l10n.updateCloseWhileDownloading(), l10n.updateCloseWhenReady(), l10n.close(), l10n.cancel()};
  return texts;
}

QCoro::Task<> showUpdateInstallSheet(QWidget* context, UpdateInfo update) {
  auto installer = std::make_shared<UpdateInstallerWindows>(update, exitForInstall);
  const kit::UpdateInstallTexts texts = updateInstallTexts(context, update);
  // The page address is worked out now, in the context's language, so the site button needs no
  // widget later.
  const QUrl page = UpdateCheck::downloadPage(update, updateLanguageCode(context));
  kit::UpdateOpenSite openSite = [page](QWidget*) -> QCoro::Task<> {
    openInBrowser(page);
    co_return;
  };
  QCoro::Task<> sheet = kit::showAppUpdateInstallSheet(context, installer, openSite, texts, formatBytes);
  co_await std::move(sheet);
}

QCoro::Task<> onUpdateTap(QPointer<QWidget> context, UpdateInfo update, bool forceSheet) {
  // Held until the whole road ends, including the install sheet, not just the offer.
  const FlagHold inFlight(UpdateRoadFlags::tapInFlight);
  QCoro::Task<> road = runUpdateTap(context, std::move(update), forceSheet);
  co_await std::move(road);
}

QCoro::Task<> onCheckUpdates(QPointer<QWidget> context) {
  // Stays set while the result's sheet is open too, which keeps the tray entry and the settings
  // tab from adding an offer on top.
  const FlagHold checking(UpdateRoadFlags::manualCheckRunning);
  QCoro::Task<UpdateCheckResult> check = UpdateCheck::checkNow();
  const UpdateCheckResult result = co_await std::move(check);
  if (!shown(context)) co_return;
  const AppLocalizations l10n = textsFor(context);
  if (result == UpdateCheckResult::found) {
    // The result and the published update are read separately, so the update may be absent even
    // after "found"; then nothing is shown.
    const std::optional<UpdateInfo> found = UpdateCheck::available().value();
    if (!found) co_return;
    QCoro::Task<> road = onUpdateTap(context, *found, true);
    co_await std::move(road);
    co_return;
  }
  // Any result other than found or up to date is reported as a failed check.
  const QString message = result == UpdateCheckResult::upToDate ? l10n.updateUpToDate() : l10n.updateCheckFailed();
  QCoro::Task<std::optional<bool>> sheet =
      kit::showAppConfirmBottomSheet(context, QString(), l10n.close(), kit::Icon::infoOutline, message);
  co_await std::move(sheet);
}

QCoro::Task<> showUpdateOfferFromTray() {
  using Flags = UpdateRoadFlags;
  // A request made while another offer, wait or manual check is running is dropped, not queued.
  if (Flags::tapInFlight || Flags::trayOfferWaiting || Flags::manualCheckRunning) co_return;
  const auto& rootContext = SettingsServices::installed().rootContext;
  QPointer<QWidget> context = rootContext ? rootContext() : nullptr;
  if (!context) co_return;
  {
    // The inner scope ends this flag before the offer starts; from there tapInFlight takes over.
    // With no state function or no registered clock the lock is not waited for.
    const FlagHold waiting(Flags::trayOfferWaiting);
    const auto& state = SettingsServices::installed().state;
    Clock* clock = registry::find<Clock>();
    if (state && clock) {
      QCoro::Task<> unlocked = LockState::waitUntilAppUnlocked(*clock, state);
      co_await std::move(unlocked);
    }
  }
  // Read after the wait, so an update found or withdrawn meanwhile counts. The page and
  // tapInFlight are checked again for the same reason, as another road may have started.
  const std::optional<UpdateInfo> found = UpdateCheck::available().value();
  if (!found || !shown(context) || Flags::tapInFlight) co_return;
  QCoro::Task<> road = onUpdateTap(context, *found, true);
  co_await std::move(road);
}

QCoro::Task<> maybeOfferUpdateSheet(QPointer<QWidget> context) {
  const std::optional<UpdateInfo> found = UpdateCheck::available().value();
  // Unlike the tray entry, this unrequested offer asks shouldOffer(), so a build the user declined
  // does not come back here.
  if (!found || UpdateRoadFlags::manualCheckRunning || !UpdateCheck::shouldOffer(*found) || !shown(context)) co_return;
  QCoro::Task<> road = onUpdateTap(context, *found, true);
  co_await std::move(road);
}

}  // namespace app::settings
