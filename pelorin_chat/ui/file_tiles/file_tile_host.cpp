/*
 * Does the background work behind the file tiles and keeps what came of it in _tiles, one entry
 * per tile key. Painting drives it: painted() picks the view, queues the download once and calls
 * that view's work method, which reads the remembered state and takes the next step. Finished work
 * writes its result back and posts a relayout or repaint, and the paint that follows can take the
 * step after that. Coroutines own their parameters and, after waiting, check that the host still
 * lives and look the tile up again, because other work may have changed the map meanwhile.
 */
#include "ui/file_tiles/file_tile_host.h"

#include <QBuffer>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include "app_core_kit/fire_and_forget.h"
#include "domain/hv/hv_service.h"
#include "ui/file_tiles/thumb_decoder.h"

namespace app {

using namespace std::chrono_literals;

namespace {

// An empty path counts as missing, and so does a directory.
bool existingFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The meta of a container's decrypted copy: its name, type, size and path; the upload id stays.
FileMessageMeta decryptedMeta(const FileMessageMeta& meta, const HvDecryptedFile& copy) {
  FileMessageMeta out = meta;
  out.filename = copy.name;
  out.contentType = copy.contentType;
  out.filesize = copy.size;
  out.localPath = copy.path;
  return out;
}

}  // namespace

// The player sweep exists only with a clock, so its users test _playerSweep first. Any change in
// the shared voice playback posts a repaint, which is how play state and position reach the
// bubbles.
FileTileHost::FileTileHost(FileTilePorts ports, QObject* parent) : QObject(parent), _ports(std::move(ports)) {
  if (_ports.clock) _playerSweep = std::make_unique<ScopedTimer>(*_ports.clock);
  if (_ports.voice) _voiceListener = _ports.voice->state().listen([this](const VoicePlaybackState&) { changed(); });
}

// Both listeners capture a bare `this`, so they have to be removed before the host goes.
FileTileHost::~FileTileHost() {
  if (_ports.voice && _voiceListener) _ports.voice->state().unlisten(_voiceListener);
  if (_ports.containers && _linkListener) _ports.containers->unlisten(_linkListener);
}

// A shared host with default ports, for callers that have none of their own. The null checks on
// ports throughout the class are what let it be used this way.
FileTileHost& FileTileHost::inert() {
  static FileTileHost* host = new FileTileHost({});  // lives with the process
  return *host;
}

// Only one window is watched at a time: the filter comes off the old window before the new one
// gets it. A null widget just ends the watching and leaves the last metrics in place. A newly
// followed window starts with zero insets.
void FileTileHost::followWindowOf(QWidget* widget) {
  if (_watched) _watched->window()->removeEventFilter(this);
  _watched = widget;
  if (!widget) return;
  widget->window()->installEventFilter(this);
  const QWidget* w = widget->window();
  setWindowMetrics(w->size(), 0, 0, w->devicePixelRatioF());
}

bool FileTileHost::eventFilter(QObject* watched, QEvent* event) {
  if (_watched && watched == _watched->window() && event->type() == QEvent::Resize) {
    const QWidget* w = _watched->window();
    // Taken before the metrics change, so the comparison below sees the old height. A resize that
    // leaves the media height limit as it was causes no relayout from here.
    const qreal before = maxMediaHeight();
    setWindowMetrics(w->size(), _topInset, _bottomInset, w->devicePixelRatioF());
    if (before != maxMediaHeight()) resized();
  }
  // The event is only observed; false lets the window handle it as usual.
  return false;
}

void FileTileHost::setWindowMetrics(QSizeF windowSize, qreal topInset, qreal bottomInset, qreal dpr) {
  _window = windowSize;
  _topInset = topInset;
  _bottomInset = bottomInset;
  // A zero or negative ratio becomes 1. The value goes into decode requests and into the size of a
  // captured poster.
  _dpr = dpr > 0 ? dpr : 1;
}

// Notifications are posted and coalesced: work that ends inside a paint
// (a cached picture, a fake port) must not repaint or rebuild from within it.
void FileTileHost::post(bool layout) const {
  // Each kind of notification has its own flag. Ten relayout posts before the event loop runs
  // again end in one relayout, while a repaint posted among them is still delivered separately.
  bool& pending = layout ? _pendingRelayout : _pendingRepaint;
  if (pending) return;
  pending = true;
  QPointer<const FileTileHost> self(this);
  QMetaObject::invokeMethod(
      const_cast<FileTileHost*>(this), [self, layout] {
        if (!self) return;
        (layout ? self->_pendingRelayout : self->_pendingRepaint) = false;
        // The flag is cleared by now, so a handler that posts again gets a new round. A relayout
        // falls back to a plain repaint when no relayout handler is set.
        const std::function<void()>& notify = layout && self->relayout ? self->relayout : self->repaint;
        if (notify) notify();
      },
      Qt::QueuedConnection);
}

// No state comes back without a download service or for an id of 0 or below, so callers handle
// that like a file whose download is not known.
std::optional<DownloadedFileState> FileTileHost::downloadOf(qint64 uploadId) const {
  if (!_ports.downloads || uploadId <= 0) return std::nullopt;
  return _ports.downloads->stateOf(uploadId);
}

// In secret mode a container with a cached decrypted copy is swapped for that copy, so a decrypted
// photo goes on through the image path with its own local path. Otherwise the meta comes back
// unchanged. The cache is asked through the container port when there is one, else through the hv
// service, which takes the id as text.
FileMessageMeta FileTileHost::shownMeta(const FileMessageMeta& meta, bool secretMode) const {
  if (!secretMode || !_ports.hv || fileTileViewOf(meta, true) != FileTileView::container) return meta;
  const std::optional<HvDecryptedFile> copy = _ports.containers ? _ports.containers->cachedFileDecrypt(meta.uploadId)
                                                                : _ports.hv->cachedFileDecrypt(QString::number(meta.uploadId));
  return copy ? decryptedMeta(meta, *copy) : meta;
}

FileTileView FileTileHost::viewOf(const FileMessageMeta& meta, bool secretMode) const {
  return fileTileViewOf(shownMeta(meta, secretMode), _ports.hv != nullptr);
}

// value() returns a default state for an unknown key and adds no entry, so asking about a tile
// does not create one.
bool FileTileHost::decrypting(const QString& key) const { return _tiles.value(key).container.decrypting; }

bool FileTileHost::containerTappable(const QString& key, bool secretMode) const {
  return secretMode && _ports.containers && !decrypting(key);
}

// Called on each paint of a tile, so what it starts must be guarded by remembered flags. The view
// is chosen from the shown meta, which means a decrypted container is handled as its own kind from
// here on.
void FileTileHost::painted(const QString& key, const FileMessageMeta& meta, bool secretMode) {
  const FileMessageMeta m = shownMeta(meta, secretMode);
  const FileTileView view = fileTileViewOf(m, _ports.hv != nullptr);
  TileState& t = _tiles[key];
  if (!t.loadStarted) {
    // Set before posting, so further paints do not queue a second load. The load itself runs from
    // the event loop, outside the paint, and only if the tile is still shown by then.
    t.loadStarted = true;
    // A file being sent starts nothing.
    if (!m.isOptimistic()) {
      QPointer<FileTileHost> self(this);
      QMetaObject::invokeMethod(
          this, [self, key, m, view] {
            if (self && self->shown(key)) self->startLoading(key, m, view);
          },
          Qt::QueuedConnection);
    }
  }
  switch (view) {
    case FileTileView::image: imageWork(key, m); break;
    case FileTileView::video: videoWork(key, m); break;
    case FileTileView::audio: audioWork(key, m); break;
    case FileTileView::container: containerWork(key, m, secretMode); break;
    case FileTileView::generic: break;
  }
}

// Pictures and voice notes are loaded at once. A video first looks for a cached poster, which can
// spare the download of the whole file.
void FileTileHost::startLoading(const QString& key, const FileMessageMeta& meta, FileTileView view) {
  if (!_ports.downloads || meta.uploadId <= 0) return;
  switch (view) {
    case FileTileView::video: fireAndForget(loadAfterPosterRead(key, meta), QStringLiteral("FileTile/posterRead")); return;
    case FileTileView::image:
    case FileTileView::audio: _ports.downloads->ensureLoaded(meta.uploadId, meta.localPath, meta.filename); return;
    case FileTileView::container:
    case FileTileView::generic: return;  // generic files load when opened
  }
}

QCoro::Task<> FileTileHost::loadAfterPosterRead(QString key, FileMessageMeta meta) {
  QPointer<FileTileHost> self(this);
  VideoState& v = _tiles[key].video;
  // Skips the cache read when a poster is known, a read is running or one has finished. Without a
  // poster service it goes straight on to the download.
  if (_ports.posters && !v.posterFile && !v.readingPoster && !v.posterReadDone) {
    v.readingPoster = true;
    auto reading = _ports.posters->readCached(meta.uploadId);
    const std::optional<VideoPoster> poster = co_await reading;
    if (!self) co_return;
    // Looked up anew: the reference taken before the wait may no longer be valid if the map
    // changed.
    VideoState& after = _tiles[key].video;
    after.readingPoster = false;
    // Set whether or not a poster was found, since videoWork waits for this flag before it makes a
    // poster itself.
    after.posterReadDone = true;
    if (poster) {
      after.posterFile = poster->file;
      // The cast keeps the fraction: 1280 by 720 gives about 1.78, where whole-number division
      // would give 1.
      if (poster->width > 0 && poster->height > 0) after.posterAspect = qreal(poster->width) / poster->height;
      resized();
      co_return;  // a cached poster: the video itself is not loaded
    }
    // A tile scrolled away during the read does not start a download.
    if (!shown(key)) co_return;
  }
  if (_tiles[key].video.posterFile) co_return;
  if (_ports.downloads) _ports.downloads->ensureLoaded(meta.uploadId, meta.localPath, meta.filename);
}

bool FileTileHost::localFileExists(const QString& key, const FileMessageMeta& meta) {
  TileState& t = _tiles[key];
  // The disk is asked once per tile and the first answer is kept, so repeated calls cost nothing.
  // imageWork and videoWork check the path afresh instead.
  if (!t.localExists) t.localExists = existingFile(meta.localPath);
  return *t.localExists;
}

// ---- pictures ----

std::optional<qreal> FileTileHost::imageAspect(const QString& key, const FileMessageMeta& meta) {
  // Sources in order: the remembered aspect, the message's own size, then the size noted with the
  // download. The first hit is stored, so later calls give the same value; a 1200 by 800 picture
  // stays at 1.5. With no source the answer is empty and imageWork measures the file.
  ImageState& s = _tiles[key].image;
  if (s.aspect) return s.aspect;
  if (meta.width >= 1 && meta.height >= 1) return s.aspect = qreal(meta.width) / meta.height;
  const std::optional<DownloadedFileState> state = downloadOf(meta.uploadId);
  if (const auto* ready = downloadedFileAs<DownloadedFileReady>(state))
    if (ready->width.value_or(0) >= 1 && ready->height.value_or(0) >= 1)
      return s.aspect = qreal(*ready->width) / *ready->height;
  return std::nullopt;
}

void FileTileHost::imageWork(const QString& key, const FileMessageMeta& meta) {
  ImageState& s = _tiles[key].image;
  // Runs on each paint, so a known aspect or a probe under way ends it here.
  if (s.aspect || s.resolving) return;
  // No aspect yet: the first frame's size, from the local file or the downloaded bytes.
  QString path;
  QByteArray bytes;
  const bool local = existingFile(meta.localPath);
  const std::optional<DownloadedFileState> state = downloadOf(meta.uploadId);
  if (local) {
    path = meta.localPath;
  } else if (const auto* ready = downloadedFileAs<DownloadedFileReady>(state)) {
    // Downloaded data is probed once per upload id. Otherwise a file that cannot be read would be
    // probed again on each paint. reloadAfterInvalidate clears the mark so that a fresh download
    // gets another try.
    if (s.resolvedUploadId == meta.uploadId) return;
    s.resolvedUploadId = meta.uploadId;
    bytes = ready->bytes;
    // Bytes in memory are preferred; the downloaded file's path serves only when there are none.
    if (bytes.isEmpty()) path = ready->file.value_or(QString());
  } else {
    if (meta.isOptimistic() && meta.localPath.isEmpty()) qDebug().noquote() << "[ImageThumb/Optimistic] empty localPath, skip aspect";
    else if (meta.isOptimistic()) qDebug().noquote() << "[ImageThumb/Optimistic] file missing:" << meta.localPath;
    return;
  }
  if (path.isEmpty() && bytes.isEmpty()) return;
  // Set before the request, because the answer clears it and further paints must not ask again in
  // between.
  s.resolving = true;
  QPointer<FileTileHost> self(this);
  const qint64 uploadId = meta.uploadId;
  // The answer is a size only, with no picture decoded for display here. An invalid size or a side
  // below 1 leaves the aspect unset, which also keeps a zero height out of the division.
  ThumbDecodeQueue::instance().probe(path, bytes, this, [self, key, uploadId, local, path](QSize size) {
    if (!self) return;
    ImageState& after = self->_tiles[key].image;
    after.resolving = false;
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
      if (local) qDebug().noquote() << "[ImageThumb/Optimistic] aspect resolve failed for" << path << ": unreadable";
      return;
    }
    // An aspect that imageAspect found during the probe wins over the measured one.
    if (!after.aspect) after.aspect = qreal(size.width()) / size.height();
    if (uploadId > 0 && self->_ports.downloads) self->_ports.downloads->noteMediaSize(uploadId, size.width(), size.height());
    self->resized();
  });
}

// Returns the decoded picture if it is cached. If not, it requests the decode and hands back the
// last picture this tile showed, or null if there was none. The image belongs to the shared cache,
// not to the caller. `failed` tells a decode that went wrong from one still on its way, as both
// can return null.
const QImage* FileTileHost::pictureFor(const QString& key, const QString& cacheKey, const QString& path,
                                       const QByteArray& bytes, QSize limit, bool* failed) {
  ThumbImageCache& cache = ThumbImageCache::instance();
  ImageState& s = _tiles[key].image;
  if (failed) *failed = false;
  if (const QImage* image = cache.find(cacheKey)) {
    // Remembered so that, when the tile asks for another cacheKey, this picture can fill in until
    // the new one is decoded.
    s.shownKey = cacheKey;
    return image;
  }
  // A recorded failure is final for this cacheKey here: no new request is made, so an unreadable
  // file is not decoded on each paint.
  if (cache.failed(cacheKey)) {
    if (failed) *failed = true;
    return nullptr;
  }
  ThumbDecodeQueue& queue = ThumbDecodeQueue::instance();
  // Repaints during a decode find it running and do not queue it twice.
  if (!queue.running(cacheKey)) {
    QPointer<FileTileHost> self(this);
    // The image is not taken from the result. The repaint calls pictureFor again, which then finds
    // either the picture or the failure in the cache.
    queue.request(cacheKey, {path, bytes, limit, _dpr}, this, [self, path](const ThumbDecodeResult& result) {
      if (!self) return;
      if (result.image.isNull() && !path.isEmpty()) qDebug().noquote() << "[ImageThumb] decode failed" << path << ":" << result.error;
      self->changed();
    });
  }
  // Meanwhile the previous picture stays.
  return s.shownKey.isEmpty() ? nullptr : cache.find(s.shownKey);
}

// ---- videos ----

FileTileHost::VideoView FileTileHost::videoOf(const QString& key) const {
  // Searched without inserting; a tile with no state yet gets an empty view.
  const auto it = _tiles.constFind(key);
  if (it == _tiles.constEnd()) return {};
  const VideoState& v = it->video;
  return {v.posterFile, v.player, v.playerError, v.unsupported};
}

// The live player's ratio comes first, then the poster's, the message's size and last the size
// noted with the download. Unlike imageAspect it stores nothing, so the answer can change when a
// player or poster arrives.
std::optional<qreal> FileTileHost::videoAspect(const QString& key, const FileMessageMeta& meta) const {
  const auto it = _tiles.constFind(key);
  if (it != _tiles.constEnd()) {
    if (it->video.player && it->video.player->aspectRatio() > 0) return it->video.player->aspectRatio();
    if (it->video.posterAspect) return it->video.posterAspect;
  }
  if (meta.width >= 1 && meta.height > 0) return qreal(meta.width) / meta.height;
  const std::optional<DownloadedFileState> state = downloadOf(meta.uploadId);
  if (const auto* ready = downloadedFileAs<DownloadedFileReady>(state))
    if (ready->width.value_or(0) >= 1 && ready->height.value_or(0) >= 1) return qreal(*ready->width) / *ready->height;
  return std::nullopt;
}

// One step per paint. An uploaded video first tries for a poster; if that fails, a live player is
// started; once the player is there, its frame is captured as a poster. A video with upload id 0
// skips the poster and plays from its local file. The flags in VideoState keep a step from being
// started twice.
void FileTileHost::videoWork(const QString& key, const FileMessageMeta& meta) {
  VideoState& v = _tiles[key].video;
  const bool local = existingFile(meta.localPath);
  const std::optional<DownloadedFileState> state = downloadOf(meta.uploadId);
  const auto* ready = downloadedFileAs<DownloadedFileReady>(state);
  const auto after = [](QCoro::Task<> task, const char* what) {
    fireAndForget(std::move(task), QString::fromLatin1(what));
  };
  if (meta.uploadId != 0) {
    if (!v.posterFile && !v.readingPoster && !v.makingPoster && !v.posterFailure) {
      // loadAfterPosterRead sets posterReadDone. Without a poster service there is nothing to wait
      // for: ensurePoster then fails, and that failure leads to the live player.
      if (!v.posterReadDone && _ports.posters) return;  // the cached poster is read first
      if (local || ready) {
        // Set before the call because the coroutine runs at once up to its first wait. If it
        // finished right there, setting the flag afterwards would leave it on for good.
        v.makingPoster = true;
        after(ensurePoster(key, meta, local ? meta.localPath : QString(), ready ? std::optional(*ready) : std::nullopt),
              "VideoThumb/ensurePoster");
      }
    } else if (v.posterFailure && !v.player && !v.playerError && !v.starting && (local || ready)) {
      v.starting = true;
      after(startPlayer(key, meta, local ? meta.localPath : QString(), ready ? std::optional(*ready) : std::nullopt),
            "VideoThumb/startPlayer");
    } else if (v.player && !v.captureTried) {
      // One capture per player. releaseHiddenPlayers clears the flag, so a player started later
      // may try again.
      v.captureTried = true;
      after(capturePosterFromLive(key, meta), "VideoThumb/capture");
    }
  } else if (!v.player && !v.playerError && !v.starting && local) {
    v.starting = true;
    after(startPlayer(key, meta, meta.localPath, std::nullopt), "VideoThumb/startPlayer");
  }
}

// Finds a path the poster maker or player can open: the local file, then the downloaded file, then
// the bytes written to a temporary file. With none of these it throws, and the callers turn the
// exception into a remembered failure.
QCoro::Task<QString> FileTileHost::videoFileOf(FileMessageMeta meta, QString localFile,
                                               std::optional<DownloadedFileReady> ready) {
  if (!localFile.isEmpty()) co_return localFile;
  if (ready && ready->file && !ready->file->isEmpty()) {
    QString file = *ready->file;
    co_return file;
  }
  if (!ready || ready->bytes.isEmpty() || !_ports.actions.writeBytesToTemp) throw std::runtime_error("no video file");
  auto writing = _ports.actions.writeBytesToTemp(ready->bytes, ready->contentType, meta.filename, meta.uploadId);
  QString written = co_await writing;
  co_return written;
}

QCoro::Task<> FileTileHost::ensurePoster(QString key, FileMessageMeta meta, QString localFile,
                                         std::optional<DownloadedFileReady> ready) {
  QPointer<FileTileHost> self(this);
  std::optional<VideoPoster> poster;
  std::optional<QString> failure;
  try {
    if (!_ports.posters) throw std::runtime_error("no poster service");
    auto file = videoFileOf(meta, localFile, ready);
    const QString path = co_await file;
    if (!self) co_return;
    auto making = _ports.posters->ensurePoster(meta.uploadId, path);
    poster = co_await making;
    // A service that answers without a poster counts as a failure too, because only posterFailure
    // makes videoWork move on to the live player.
    if (!poster) failure = QStringLiteral("no_frame");
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Checked again after the catch, since the host may have gone during a wait that ended in an
  // exception.
  if (!self) co_return;
  VideoState& v = _tiles[key].video;
  v.makingPoster = false;
  if (failure) {
    v.posterFailure = failure;
    changed();
    co_return;
  }
  v.posterFile = poster->file;
  // A poster without a usable size is still shown; only its aspect is left unset, and videoAspect
  // falls through to the next source.
  if (poster->width > 0 && poster->height > 0) {
    v.posterAspect = qreal(poster->width) / poster->height;
    if (meta.uploadId > 0 && _ports.downloads) _ports.downloads->noteMediaSize(meta.uploadId, poster->width, poster->height);
  }
  resized();
}

// Opens the video, draws its first frame and only then hands the player to the tile. An exception
// and a refusal are kept apart: both set playerError, but only a refusal sets `unsupported`, which
// makes videoTap open the video as a file.
QCoro::Task<> FileTileHost::startPlayer(QString key, FileMessageMeta meta, QString localFile,
                                        std::optional<DownloadedFileReady> ready) {
  QPointer<FileTileHost> self(this);
  VideoThumbInitResult result;
  std::optional<QString> error;
  try {
    if (!_ports.players) throw std::runtime_error("no video player");
    auto file = videoFileOf(meta, localFile, ready);
    const QString path = co_await file;
    if (!self) co_return;
    qInfo().noquote() << "[VideoThumb] video init start | uploadId=" << meta.uploadId << "type=" << meta.contentType;
    auto init = _ports.players->initVideoController(path);
    result = co_await init;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self) co_return;  // the player goes with the result
  VideoState& v = _tiles[key].video;
  v.starting = false;
  if (error) {
    v.playerError = error;
    changed();
    co_return;
  }
  if (!result.player) {
    const QString reason = result.unsupportedReason.isEmpty() ? QStringLiteral("unsupported") : result.unsupportedReason;
    qWarning().noquote() << "[VideoThumb] video init FAILED | uploadId=" << meta.uploadId << "type=" << meta.contentType << reason;
    v.playerError = reason;
    v.unsupported = true;
    changed();
    co_return;
  }
  std::shared_ptr<VideoThumbPlayer> player = result.player;
  qInfo().noquote() << "[VideoThumb] video init ok | uploadId=" << meta.uploadId << "size=" << player->naturalSize();
  player->setLooping(false);
  auto first = player->renderFirstFrame();
  co_await first;
  if (!self || !shown(key)) co_return;  // gone by now: the player is dropped
  _tiles[key].video.player = player;
  const QSize natural = player->naturalSize();
  if (meta.uploadId > 0 && natural.width() > 0 && natural.height() > 0 && _ports.downloads)
    _ports.downloads->noteMediaSize(meta.uploadId, natural.width(), natural.height());
  // One timer serves all players. It is started with the first one, and releaseHiddenPlayers
  // starts it again as long as a shown tile still has a player.
  if (_playerSweep && !_playerSweep->active())
    _playerSweep->start(2s, [self] {
      if (self) self->releaseHiddenPlayers();
    });
  resized();
}

// Saves a frame of the running player as the poster after a short delay. If the tile is hidden,
// the player gone or a poster present by then, nothing is captured.
QCoro::Task<> FileTileHost::capturePosterFromLive(QString key, FileMessageMeta meta) {
  QPointer<FileTileHost> self(this);
  if (!_ports.clock) co_return;
  auto waiting = _ports.clock->sleep(kLiveCaptureDelay);
  co_await waiting;
  if (!self || !shown(key)) co_return;
  VideoState& v = _tiles[key].video;
  if (!v.player || v.posterFile) co_return;
  const QImage frame = v.player->currentFrame();
  if (frame.isNull()) co_return;
  try {
    // The piece as drawn: the frame at a pixel ratio of 1 to 2, capped at twice the logical size.
    const qreal ratio = std::clamp<qreal>(_dpr, 1, 2);
    QSize size = frame.size();
    const QSize logical = (QSizeF(size) / std::max<qreal>(1, frame.devicePixelRatio())).toSize();
    // The cap only shrinks. A 3840 by 2160 frame with a pixel ratio of 2 is 1920 by 1080
    // logically; at a screen ratio of 1.5 the cap is 2880 by 1620. The same frame with a pixel
    // ratio of 1 has a cap above its own size and keeps its pixels.
    size = size.boundedTo(logical * ratio);
    QImage layer = frame.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGBA8888);
    ++_liveCaptures;
    // A blank frame is not saved, since it would replace the live picture as the poster. The tile
    // keeps its player.
    if (looksUniform(layer.constBits(), layer.sizeInBytes())) {
      qDebug().noquote() << "[VideoThumb] live capture blank — skip persist uploadId=" << meta.uploadId;
      co_return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    layer.save(&buffer, "PNG");
    // Drops the pixels before the wait; a local variable of a coroutine otherwise lives on while
    // it is suspended.
    layer = QImage();
    if (!_ports.posters) co_return;
    auto saving = _ports.posters->savePosterBytes(png, meta.uploadId);
    const std::optional<VideoPoster> poster = co_await saving;
    if (!self || !poster) co_return;
    VideoState& after = _tiles[key].video;
    after.posterFile = poster->file;
    if (poster->width >= 1 && poster->height >= 1) after.posterAspect = qreal(poster->width) / poster->height;
    // Must be cleared along with the player. With a failure still recorded and no player,
    // videoWork would start a new one on the next paint in spite of the poster.
    after.posterFailure.reset();
    after.player.reset();  // the poster replaces the live frame
    resized();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[VideoThumb] live capture failed uploadId=" << meta.uploadId << ":" << e.what();
  }
}

// Frees the players of tiles no longer shown. The poster failure stays recorded, so when such a
// tile is painted again videoWork starts a new player. The timer is set again only while a player
// remains.
void FileTileHost::releaseHiddenPlayers() {
  bool any = false;
  for (auto it = _tiles.begin(); it != _tiles.end(); ++it) {
    if (!it->video.player) continue;
    if (!shown(it.key())) {
      it->video.player.reset();
      it->video.captureTried = false;
    } else {
      any = true;
    }
  }
  QPointer<FileTileHost> self(this);
  if (any && _playerSweep)
    _playerSweep->start(2s, [self] {
      if (self) self->releaseHiddenPlayers();
    });
}

// ---- voice notes ----

AudioBubbleView FileTileHost::audioOf(const QString& key, const FileMessageMeta& meta) {
  AudioState& a = _tiles[key].audio;
  const bool sending = meta.isOptimistic();
  // A note being sent plays from its local file, with no download involved.
  if (sending && !a.playable && !meta.localPath.isEmpty()) a.playable = meta.localPath;
  const std::optional<DownloadedFileState> state = sending ? std::nullopt : downloadOf(meta.uploadId);
  const VoicePlaybackState player = _ports.voice ? _ports.voice->state().value() : VoicePlaybackState{};
  const qint64 noteKey = voiceNoteKey(meta);
  const bool current = player.currentKey && *player.currentKey == noteKey;
  // Kept in the tile, so the length stays known after the player moves on to another note. Until
  // then the message's own duration is used, and after that a probed one.
  if (current && player.duration) a.known = player.duration;
  AudioBubbleView view;
  // Only the note the player holds shows its position; the others stand at zero.
  view.playing = current && player.playing;
  const std::chrono::milliseconds position = current ? player.position : 0ms;
  std::optional<std::chrono::milliseconds> total = a.known;
  if (!total) total = meta.duration();
  if (!total)
    if (const auto probed = player.probedMs.constFind(noteKey); probed != player.probedMs.constEnd())
      total = std::chrono::milliseconds(*probed);
  view.bar = voiceBarValue(position, total);
  view.timeText = voiceTimeText(position, total);
  view.speedLabel = voiceSpeedLabel(player.speed);
  // Loading covers two stages: the download itself, and the time after it when the note has no
  // playable file yet.
  view.loading = !sending && ((state && std::holds_alternative<DownloadedFileLoading>(*state)) ||
                              (downloadedFileAs<DownloadedFileReady>(state) && !a.playable));
  // A failed download or copy can be tapped as well, because audioTap uses that tap to report the
  // error and try again.
  view.tappable = a.playable || downloadedFileAs<DownloadedFileError>(state) || a.copyError;
  return view;
}

void FileTileHost::audioWork(const QString& key, const FileMessageMeta& meta) {
  AudioState& a = _tiles[key].audio;
  if (meta.isOptimistic()) {
    // A note being sent without a stated duration is probed once, from its local file; probeAsked
    // holds back the later paints.
    if (!meta.duration() && !meta.localPath.isEmpty() && !a.probeAsked && _ports.voice) {
      a.probeAsked = true;
      _ports.voice->ensureDurationProbed(meta.localPath, voiceNoteKey(meta));
    }
    return;
  }
  const std::optional<DownloadedFileState> state = downloadOf(meta.uploadId);
  // A copy error blocks further attempts from painting. Only a tap clears it, so a failing write
  // is not repeated on each paint.
  if (const auto* ready = downloadedFileAs<DownloadedFileReady>(state); ready && !a.playable && !a.writing && !a.copyError)
    fireAndForget(ensureTmpFile(key, meta, *ready), QStringLiteral("AudioBubble/ensureTmpFile"));
}

QCoro::Task<> FileTileHost::ensureTmpFile(QString key, FileMessageMeta meta, DownloadedFileReady ready) {
  QPointer<FileTileHost> self(this);
  AudioState& a = _tiles[key].audio;
  // Checked here too, because audioTap can also start this coroutine.
  if (a.playable || a.writing) co_return;
  a.writing = true;
  QString file;
  std::optional<QString> error;
  try {
    // A download that already has a file is used as it is; only bytes held in memory are written
    // out.
    if (ready.file && !ready.file->isEmpty()) {
      file = *ready.file;
    } else {
      if (!_ports.actions.writeBytesToTemp) throw std::runtime_error("no temporary files");
      if (ready.bytes.isEmpty()) throw std::runtime_error("the file holds no bytes");
      auto writing = _ports.actions.writeBytesToTemp(ready.bytes, ready.contentType, meta.filename, meta.uploadId);
      file = co_await writing;
    }
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  AudioState& after = _tiles[key].audio;
  after.writing = false;
  if (error) {
    qDebug().noquote() << "[AudioBubble] write tmp failed:" << *error;
    after.copyError = error;
    changed();
    co_return;
  }
  after.playable = file;
  after.copyError.reset();
  if (_ports.voice) _ports.voice->ensureDurationProbed(file, meta.uploadId);
  changed();
}

// Handles what is wrong before it plays: a failed download first, then a failed copy. A note that
// is still loading has neither a file nor an error, and the tap does nothing.
void FileTileHost::audioTap(const QString& key, const FileMessageMeta& meta) {
  if (handleDownloadErrorIfAny(meta)) return;
  AudioState& a = _tiles[key].audio;
  if (!a.playable) {
    if (!a.copyError) return;
    // Takes the message and clears the error in one go. The retry starts before the old message is
    // shown, and if it fails as well, ensureTmpFile records a new error.
    const QString error = *std::exchange(a.copyError, std::nullopt);
    const std::optional<DownloadedFileState> state = downloadOf(meta.uploadId);
    if (const auto* ready = downloadedFileAs<DownloadedFileReady>(state))
      fireAndForget(ensureTmpFile(key, meta, *ready), QStringLiteral("AudioBubble/ensureTmpFile"));
    if (_ports.actions.showErrorWithShare) _ports.actions.showErrorWithShare(error, QString());
    changed();
    return;
  }
  if (!_ports.voice) return;
  const qint64 noteKey = voiceNoteKey(meta);
  const VoicePlaybackState& player = _ports.voice->state().value();
  // The tap pauses only when this very note is playing. A paused note, or another note in the
  // player, leads to playFile.
  const bool playing = player.currentKey && *player.currentKey == noteKey && player.playing;
  fireAndForget(playOrPause(key, *a.playable, noteKey, playing), QStringLiteral("AudioBubble/tap"));
}

QCoro::Task<> FileTileHost::playOrPause(QString key, QString path, qint64 voiceKey, bool pause) {
  QPointer<FileTileHost> self(this);
  std::optional<QString> error;
  try {
    if (pause) {
      _ports.voice->pause();
    } else {
      auto playing = _ports.voice->playFile(path, voiceKey);
      co_await playing;
    }
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // The host is checked before its ports are touched. A tile scrolled away meanwhile reports no
  // error.
  if (self && error && shown(key) && _ports.actions.showErrorWithShare) _ports.actions.showErrorWithShare(*error, QString());
}

void FileTileHost::speedTap() {
  if (_ports.voice) _ports.voice->cycleSpeed();
}

// ---- containers ----

void FileTileHost::containerWork(const QString& key, const FileMessageMeta& meta, bool secretMode) {
  // A container still being sent is left alone, and lastSecret stays as it was. Its first paint
  // after sending in secret mode therefore counts as secret mode being turned on.
  if (!_ports.containers || meta.isOptimistic()) return;
  ContainerState& c = _tiles[key].container;
  // Kept for onLinkChanged, which starts decryption without a paint and so has no meta of its own.
  c.meta = meta;
  if (!_linkListener) {
    // The link's state is noted before listening, so that the first notification has something to
    // be compared with. One listener serves all containers.
    _linkWasOffline = _ports.containers->offline();
    _linkListener = _ports.containers->listen([this] { onLinkChanged(); });
  }
  // The first frame in secret mode, and secret mode turned on again, decrypt without a tap.
  const bool turnedOn = secretMode && c.lastSecret != true;
  c.lastSecret = secretMode;
  if (!turnedOn) return;
  // Turning secret mode on gives a file that failed earlier another automatic try.
  c.autoFailed = false;
  QPointer<FileTileHost> self(this);
  QMetaObject::invokeMethod(
      this, [self, key, meta] {
        if (self) fireAndForget(self->autoDecrypt(key, meta), QStringLiteral("FileTile/autoDecrypt"));
      },
      Qt::QueuedConnection);
}

void FileTileHost::onLinkChanged() {
  const bool offline = _ports.containers->offline();
  // Only the step from offline to online counts. A notification while the link stays online starts
  // no decryption, just the relayout below.
  const bool backOnline = _linkWasOffline && !offline;
  _linkWasOffline = offline;
  if (backOnline)
    for (auto it = _tiles.begin(); it != _tiles.end(); ++it) {
      if (it->container.lastSecret != true || !shown(it.key())) continue;
      it->container.autoFailed = false;
      fireAndForget(autoDecrypt(it.key(), it->container.meta), QStringLiteral("FileTile/autoDecrypt"));
    }
  resized();  // a decrypted copy shows as its own kind
}

// Decrypts without a tap, if nothing speaks against it: no decryption running, no earlier failure,
// secret mode on, the tile shown, the link up, the file not concealed and no copy cached. These
// are tested when the coroutine runs, since things may have changed after it was posted.
QCoro::Task<> FileTileHost::autoDecrypt(QString key, FileMessageMeta meta) {
  QPointer<FileTileHost> self(this);
  ContainerDecryptor* link = _ports.containers;
  ContainerState& c = _tiles[key].container;
  if (!link || c.decrypting || c.autoFailed || c.lastSecret != true || !shown(key)) co_return;
  if (!link->linked() || link->offline() || link->isFileConcealed(meta.uploadId) || link->cachedFileDecrypt(meta.uploadId))
    co_return;
  // Set before the wait. It holds off a second automatic run, and decryptTap and containerTappable
  // refuse while it is on.
  c.decrypting = true;
  resized();
  std::exception_ptr failure;
  std::optional<HvDecryptedFile> copy;
  try {
    auto decrypting = link->ensureDecrypted(meta);
    copy = co_await decrypting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  ContainerState& after = _tiles[key].container;
  // Only a run that ended without a copy while the link was up counts as failed. If the link
  // dropped, the file stays open for the automatic try on reconnecting.
  if (!failure && !copy && !link->cachedFileDecrypt(meta.uploadId) && !link->offline()) after.autoFailed = true;
  after.decrypting = false;
  resized();
  // Passed on only after the state is cleared, so the spinner stops even when decryption throws.
  // fireAndForget receives the exception.
  if (failure) std::rethrow_exception(failure);
}

void FileTileHost::decryptTap(const QString& key, const FileMessageMeta& meta) {
  if (!_ports.containers || decrypting(key)) return;
  fireAndForget(tappedDecrypt(key, meta), QStringLiteral("FileTile/decryptTap"));
}

QCoro::Task<> FileTileHost::tappedDecrypt(QString key, FileMessageMeta meta) {
  QPointer<FileTileHost> self(this);
  ContainerState& c = _tiles[key].container;
  // A tap wipes an earlier automatic failure and goes ahead without autoDecrypt's checks on the
  // link or concealment.
  c.autoFailed = false;
  c.decrypting = true;
  resized();
  std::exception_ptr failure;
  try {
    auto tapped = _ports.containers->decryptTap(meta);
    co_await tapped;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  _tiles[key].container.decrypting = false;
  resized();
  if (failure) std::rethrow_exception(failure);
}

// ---- errors and taps ----

bool FileTileHost::handleDownloadErrorIfAny(const FileMessageMeta& meta) {
  const std::optional<DownloadedFileState> state = downloadOf(meta.uploadId);
  const auto* failed = downloadedFileAs<DownloadedFileError>(state);
  if (!failed) return false;
  const QString message = failed->message.isEmpty() ? _ports.texts.fileNotReadyForShare : failed->message;
  fireAndForget(reloadAfterInvalidate(meta), QStringLiteral("FileTile/invalidate"));
  if (_ports.actions.showError) _ports.actions.showError(message);
  return true;
}

// Reached only with a download service, because downloadOf reports no error state without one. The
// old entry is dropped completely before the new load is asked for.
QCoro::Task<> FileTileHost::reloadAfterInvalidate(FileMessageMeta meta) {
  QPointer<FileTileHost> self(this);
  auto dropping = _ports.downloads->invalidate(meta.uploadId);
  co_await dropping;
  if (!self) co_return;
  // The tile's remembered states of this file start again.
  for (auto it = _tiles.begin(); it != _tiles.end(); ++it) {
    // With -1 the mark matches no upload, so imageWork probes the new download.
    if (it->image.resolvedUploadId == meta.uploadId) it->image.resolvedUploadId = -1;
  }
  _ports.downloads->ensureLoaded(meta.uploadId, meta.localPath, meta.filename);
}

void FileTileHost::genericTap(const FileMessageMeta& meta) {
  if (handleDownloadErrorIfAny(meta)) return;
  if (_ports.actions.openFileFromMeta) _ports.actions.openFileFromMeta(meta);
}

void FileTileHost::imageTap(const FileMessageMeta& meta) {
  // A media handler, when set, takes the tap before any check for a failed download; the error
  // path and the fullscreen view apply only without one.
  if (_ports.actions.onOpenMedia) return _ports.actions.onOpenMedia(meta);
  if (handleDownloadErrorIfAny(meta)) return;
  if (_ports.actions.openImageFullscreen) _ports.actions.openImageFullscreen(meta);
}

void FileTileHost::imageSecondaryTap(const FileMessageMeta& meta) {
  if (_ports.actions.onMediaMenu) _ports.actions.onMediaMenu(meta);
}

void FileTileHost::videoTap(const QString& key, const FileMessageMeta& meta) {
  // A video the player refused is opened as a file, ahead of the media handler and the error
  // check.
  if (_tiles.value(key).video.unsupported) {
    if (_ports.actions.openFileFromMeta) _ports.actions.openFileFromMeta(meta);
    return;
  }
  if (_ports.actions.onOpenMedia) return _ports.actions.onOpenMedia(meta);
  if (handleDownloadErrorIfAny(meta)) return;
  if (_ports.actions.openVideoFullscreen) _ports.actions.openVideoFullscreen(meta);
}

}  // namespace app
