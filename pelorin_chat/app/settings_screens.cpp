/*
 * Fills the settings data section's ports with callables over the history, the media cache and the
 * sync. The deletion and media cache ports start a new task per call and look up their service
 * only then, so one registered after installation is still found.
 */
#include "app/settings_screens.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/media_persistent_cache.h"
#include "legacy/vc_app_api/vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "ui/settings/data_section.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

QCoro::Task<qint64> deleteHistoryCode() {
  auto call = LegacyServiceLocator::get<vcapp::VcAppApi>().deleteHistory();
  const vcapp::DeleteHistoryResponse reply = co_await call;
  co_return reply.result;
}

// One stat per file: on a worker, never on the UI thread.
QCoro::Task<qint64> mediaCacheSize() {
  // With no cache registered the size is 0, not an error.
  if (!LegacyServiceLocator::isRegistered<MediaPersistentCache>()) co_return 0;
  auto measuring = LegacyServiceLocator::get<MediaPersistentCache>().totalSizeBytesOnWorker();
  const qint64 size = co_await measuring;
  co_return size;
}

QCoro::Task<> clearMediaCache() {
  // Without a registered controller the task finishes at once and nothing is cleared.
  if (!LegacyServiceLocator::isRegistered<DownloadedFilesController>()) co_return;
  auto clearing = downloadedFilesProvider().clearAll();
  co_await clearing;
}

}  // namespace

void installDataSection(AppController& controller) {
  // Turns null when the controller is destroyed: the history port then gives nullptr and the sync
  // port does nothing.
  QPointer<AppController> owner(&controller);
  settings::DataSectionPorts& p = settings::DataSectionPorts::installed();
  p.history = [owner]() -> HistoryAndContactsProvider* { return owner ? &owner->history() : nullptr; };
  p.deleteHistory = [] { return deleteHistoryCode(); };
  p.mediaCacheSize = [] { return mediaCacheSize(); };
  p.clearMediaCache = [] { return clearMediaCache(); };
  p.syncAllChatsHistory = [owner] {
    if (owner) fireAndForget(owner->syncAllChatsHistory(), QStringLiteral("Settings/syncAllChatsHistory"));
  };
  p.historySyncStatus = &controller.historySyncStatus();
}

}  // namespace app
