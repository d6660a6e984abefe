/*
 * Wires the tiles of one screen to the services of the running program. The constructor fills a
 * set of ports with downloads, posters, players, voice, containers and callbacks, then gives them
 * to the host that the tiles use. File opens go to the handlers installed through the setters, or
 * else to openDownloaded, which finds or writes a local file and passes it to the desktop. The
 * installed handlers are shared by all screens.
 */
#include "ui/file_tiles/program_file_tiles.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "ui/file_tiles/channel_video_posters.h"
#include "ui/file_tiles/file_cache_helper.h"
#include "ui/file_tiles/media_thumb_players.h"
#include "ui/file_tiles/program_voice_player.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

// A static inside a function is built on first use, so a setter may run before this file's other
// statics would be ready.
std::function<void(QWidget*, const FileMessageMeta&)>& programFileOpen() {
  static std::function<void(QWidget*, const FileMessageMeta&)> open;
  return open;
}

std::function<void(QWidget*, const FileMessageMeta&, bool)>& programMediaViewers() {
  static std::function<void(QWidget*, const FileMessageMeta&, bool)> open;
  return open;
}

ProgramContainers& programContainers() {
  static ProgramContainers make;
  return make;
}

}  // namespace

void setProgramContainers(ProgramContainers make) { programContainers() = std::move(make); }

void setProgramMediaViewers(std::function<void(QWidget* screen, const FileMessageMeta& meta, bool video)> open) {
  programMediaViewers() = std::move(open);
}

void setProgramFileOpen(std::function<void(QWidget* screen, const FileMessageMeta& meta)> open) {
  programFileOpen() = std::move(open);
}

FileTileTexts fileTileTextsOf(const AppLocalizations& t) {
  return {t.fileNotReadyForShare(), t.tapToRetryDownload(), t.videoFormatUnsupportedTapToOpen(), t.selectFile()};
}

ProgramFileTiles::ProgramFileTiles(QWidget* screen, HvService* hv, Clock& clock, FileTileTexts texts, QObject* parent)
    : QObject(parent), _screen(screen) {
  if (LegacyServiceLocator::isRegistered<DownloadedFilesController>())
    _downloads = std::make_unique<ControllerTileDownloads>(downloadedFilesProvider());
  FileTilePorts ports;
  ports.downloads = _downloads.get();
  ports.posters = programVideoPosterCache();
  _players = std::make_unique<MediaThumbPlayers>(clock);
  ports.players = _players.get();
  ports.voice = programVoicePlayer();
  ports.hv = hv;
  // The factory is read once, here: one installed after this object is built does not reach its
  // tiles. The open handlers below are looked up at each open instead.
  if (hv && programContainers()) _containers = programContainers()(screen, *hv);
  ports.containers = _containers.get();
  ports.clock = &clock;
  ports.texts = std::move(texts);
  // The error callbacks hold a guarded pointer, so a message that arrives after the screen is
  // destroyed is dropped.
  QPointer<QWidget> shown(screen);
  ports.actions.showError = [shown](const QString& message) {
    if (shown) fireAndForget(kit::showApiErrorBottomSheet(shown, {.message = message}), QStringLiteral("FileTile/errorSheet"));
  };
  ports.actions.showErrorWithShare = [shown](const QString& message, const QString& stack) {
    if (shown)
      fireAndForget(kit::showApiErrorBottomSheet(shown, {.message = message, .showShare = true, .stackTrace = stack}),
                    QStringLiteral("FileTile/errorSheet"));
  };
  const auto open = [this](const FileMessageMeta& meta) {
    if (programFileOpen()) {
      programFileOpen()(_screen, meta);
      return;
    }
    fireAndForget(openDownloaded(meta), QStringLiteral("FileTile/open"));
  };
  ports.actions.openFileFromMeta = open;
  ports.actions.openImageFullscreen = [this, open](const FileMessageMeta& meta) {
    if (!programMediaViewers()) return open(meta);
    programMediaViewers()(_screen, meta, false);
  };
  ports.actions.openVideoFullscreen = [this, open](const FileMessageMeta& meta) {
    if (!programMediaViewers()) return open(meta);
    programMediaViewers()(_screen, meta, true);
  };
  ports.actions.writeBytesToTemp = &FileCacheHelper::writeBytesToTemp;
  // The ports carry raw pointers into this object's members. _host is declared last and so
  // destroyed first, before the downloads, players and containers it points to; keep that order.
  _host = std::make_unique<FileTileHost>(std::move(ports));
}

ProgramFileTiles::~ProgramFileTiles() = default;

// The metadata is taken by value because the coroutine can outlast the caller's reference while it
// waits for the write.
QCoro::Task<> ProgramFileTiles::openDownloaded(FileMessageMeta meta) {
  QPointer<ProgramFileTiles> self(this);
  QString path = QFileInfo(meta.localPath).isFile() ? meta.localPath : QString();
  if (path.isEmpty() && _downloads) {
    // The pointer taken from this copy stays valid across the wait below, as the copy lives in the
    // coroutine's frame.
    const std::optional<DownloadedFileState> state = _downloads->stateOf(meta.uploadId);
    const auto* ready = state ? std::get_if<DownloadedFileReady>(&*state) : nullptr;
    // Loading is started and the user is told the file is not ready; this open ends here and does
    // not resume when the download completes.
    if (!ready) {
      _downloads->ensureLoaded(meta.uploadId, meta.localPath, meta.filename);
      if (_host->ports().actions.showError) _host->ports().actions.showError(_host->texts().fileNotReadyForShare);
      co_return;
    }
    // A recorded path may name a file that has since been removed, so the bytes are then written
    // to a temporary copy.
    if (ready->file && QFileInfo(*ready->file).isFile()) {
      path = *ready->file;
    } else {
      auto writing = FileCacheHelper::writeBytesToTemp(ready->bytes, ready->contentType, meta.filename, meta.uploadId);
      path = co_await writing;
      if (!self) co_return;
    }
  }
  if (!path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace app
