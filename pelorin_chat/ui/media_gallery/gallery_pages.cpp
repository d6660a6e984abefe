/*
 * Shows one downloaded image or video per gallery page, with a spinner while it loads and an error
 * block when it fails. After its first show a page listens to the downloads and asks for its file;
 * from then on each notice runs rebuild(), which reads the state afresh and picks the widget to
 * show. Images are decoded on worker threads, first to the page's size and then whole. A video
 * gets a player just while its page is the current one, and gives it up when swiped past or
 * closed. Work that waits holds a QPointer to the page and checks it after each wait, since the
 * page may be gone by then.
 */
#include "ui/media_gallery/gallery_pages.h"

#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "services/media/player/video_startup.h"
#include "services/media/player/video_view.h"
#include "ui/media_viewers/fullscreen_image_screen.h"
#include "ui/media_viewers/fullscreen_video_screen.h"
#include "ui/media_viewers/viewer_chrome.h"
#include "ui/media_viewers/zoomable_image_view.h"

namespace app {

namespace {

// Compared with the Manhattan distance between press and release: 5 across and 3 down make 8,
// still a tap, while 5 and 4 make 9, a drag.
constexpr qreal kTapSlop = 8;
// Used for the button's size and again by GalleryPlayerView::onChanged() to centre it.
constexpr int kCentreButton = 72;

Clock& pagesClockOf(const MediaViewerPorts& ports) { return ports.clock ? *ports.clock : kit::kitClock(); }

// The centre play/pause button: a 72-point circle in the on-surface colour
// at 50 % with a 44-point pause or play symbol in the surface colour.
class CentrePlayPauseButton : public QWidget {
 public:
  // The playing state is asked for at each paint and not kept, so the owner must call update()
  // when it changes.
  CentrePlayPauseButton(std::function<bool()> playing, QWidget* parent)
      : QWidget(parent), _playing(std::move(playing)) {
    setFixedSize(kCentreButton, kCentreButton);
    setObjectName(QStringLiteral("galleryPlayPause"));
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onTap;

 protected:
  void paintEvent(QPaintEvent*) override {
    const kit::ThemeData theme = kit::ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withAlpha(theme.colors.onSurface, 0.5));
    p.drawEllipse(QRectF(rect()));
    p.setBrush(theme.colors.surface);
    // Centres the symbol: (72 - 44) / 2 leaves 14 points on each side.
    const QRectF icon((width() - 44) / 2.0, (height() - 44) / 2.0, 44, 44);
    if (_playing()) {
      // The bars span 11 to 19 and 25 to 33 of the 44 points, which leaves 11 on both sides and a
      // gap of 6.
      p.drawRect(QRectF(icon.left() + 11, icon.top() + 9, 8, 26));
      p.drawRect(QRectF(icon.left() + 25, icon.top() + 9, 8, 26));
    } else {
      // Spans 14 to 36 across, right of the middle on purpose of balance: its centre of mass lies
      // at (14 + 14 + 36) / 3, about 21.3, close to the centre at 22.
      QPolygonF triangle;
      triangle << QPointF(icon.left() + 14, icon.top() + 8) << QPointF(icon.left() + 36, icon.center().y())
               << QPointF(icon.left() + 14, icon.bottom() - 8);
      p.drawPolygon(triangle);
    }
  }
  // Accepting the press keeps it from the player view below, which would take it for a tap that
  // toggles the overlays, and brings the release here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // A release outside the button cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
  }

 private:
  std::function<bool()> _playing;
};

}  // namespace

// The message and button texts stay empty until set() fills them in.
GalleryErrorBlock::GalleryErrorBlock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("galleryErrorBlock"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  column->addStretch(1);
  auto* icon = new QLabel(QStringLiteral("⚠"));
  icon->setAlignment(Qt::AlignHCenter);
  QFont big = icon->font();
  big.setPixelSize(48);
  icon->setFont(big);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  _message = new QLabel();
  _message->setObjectName(QStringLiteral("galleryErrorMessage"));
  _message->setAlignment(Qt::AlignHCenter);
  _message->setWordWrap(true);
  column->addWidget(_message);
  column->addSpacing(16);
  _retry = new QPushButton();
  _retry->setObjectName(QStringLiteral("galleryRetry"));
  // Calls a copy, because the callback may lead to set(), which replaces _onRetry while it is
  // still running.
  connect(_retry, &QPushButton::clicked, this, [this] {
    if (auto retry = _onRetry) retry();
  });
  column->addWidget(_retry, 0, Qt::AlignHCenter);
  _open = new QPushButton();
  _open->setObjectName(QStringLiteral("galleryOpenExternally"));
  connect(_open, &QPushButton::clicked, this, [this] {
    if (auto open = _onOpen) open();
  });
  column->addWidget(_open, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

// An empty callback hides its button, so a caller chooses the offered actions by what it passes.
// Visibility is read from the members, as the parameters have been moved from by then.
void GalleryErrorBlock::set(const QString& message, std::function<void()> retry, std::function<void()> openExternally,
                            const MediaViewerTexts& texts) {
  _message->setText(message);
  _onRetry = std::move(retry);
  _onOpen = std::move(openExternally);
  _retry->setText(texts.retry);
  _open->setText(QStringLiteral("↗ ") + texts.openInExternalApp);
  _retry->setVisible(bool(_onRetry));
  _open->setVisible(bool(_onOpen));
}

QString GalleryErrorBlock::message() const { return _message->text(); }

// ---- page ----------------------------------------------------------------

GalleryPage::GalleryPage(FileMessageMeta meta, MediaViewerPorts ports, QWidget* parent)
    : QWidget(parent), _meta(std::move(meta)), _ports(std::move(ports)) {
  _stack = new QStackedLayout(this);
  _loading = new QWidget();
  auto* column = new QVBoxLayout(_loading);
  column->addStretch(1);
  column->addWidget(new ViewerSpinner(), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(new kit::StyledLabel(_ports.texts.loading, kit::StyledLabel::Role::bodyMedium, Qt::AlignHCenter),
                    0, Qt::AlignHCenter);
  column->addStretch(1);
  _error = new GalleryErrorBlock();
  // QStackedLayout makes the first widget added the current one, so a new page starts with the
  // spinner.
  _stack->addWidget(_loading);
  _stack->addWidget(_error);
}

// A page that was never shown has no listener to take back.
GalleryPage::~GalleryPage() {
  if (_ports.downloads && _listener) _ports.downloads->unlisten(_listener);
}

void GalleryPage::setCurrent(bool current, GalleryPageCallbacks callbacks) {
  _current = current;
  _callbacks = std::move(callbacks);
}

// Empty without a downloads port, which the pages show as loading.
std::optional<DownloadedFileState> GalleryPage::state() const {
  if (!_ports.downloads) return std::nullopt;
  return _ports.downloads->stateOf(_meta.uploadId);
}

// Without a content widget, any state but loading shows the error block; that is how the
// unsupported state gets there too.
void GalleryPage::showState(Shown shown, QWidget* content) {
  _shown = shown;
  QWidget* widget = shown == Shown::loading ? _loading : (content ? content : _error);
  if (_stack->currentWidget() != widget) _stack->setCurrentWidget(widget);
}

void GalleryPage::reload() {
  if (!_ports.downloads) return;
  QPointer<GalleryPage> self(this);
  TileDownloads* downloads = _ports.downloads;
  const FileMessageMeta meta = _meta;
  // The coroutine gets its values as parameters, which are copied into its frame. Captures would
  // go with the temporary lambda at the first wait.
  fireAndForget(
      [](QPointer<GalleryPage> self, TileDownloads* downloads, FileMessageMeta meta) -> QCoro::Task<> {
        // The old copy must be dropped before ensureLoaded() asks again, or the same file could be
        // handed back.
        auto forgetting = downloads->invalidate(meta.uploadId);
        co_await forgetting;
        if (!self) co_return;
        downloads->ensureLoaded(meta.uploadId, meta.localPath, meta.filename);
        self->rebuild();
      }(self, downloads, meta),
      QStringLiteral("GalleryPage/retry"));
}

// Qt sends this at each show, so _started limits the start to the first. The queued call lets the
// showing finish first, and Qt drops it if the page is destroyed before it runs.
void GalleryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  QMetaObject::invokeMethod(this, &GalleryPage::firstFrame, Qt::QueuedConnection);
}

void GalleryPage::firstFrame() {
  if (!_ports.downloads) return rebuild();
  QPointer<GalleryPage> self(this);
  // Listening starts before the request, so a change made during ensureLoaded() isn't missed. The
  // rebuild() at the end covers a file that was ready already and brings no notice.
  _listener = _ports.downloads->listen([self] {
    if (self) self->rebuild();
  });
  _ports.downloads->ensureLoaded(_meta.uploadId, _meta.localPath, _meta.filename);
  rebuild();
}

void GalleryPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ThemeData::of(this).colors.surface);
}

// ---- image page ----------------------------------------------------------

GalleryImagePage::GalleryImagePage(FileMessageMeta meta, MediaViewerPorts ports, QWidget* parent)
    : GalleryPage(std::move(meta), std::move(ports), parent) {
  setObjectName(QStringLiteral("img-%1").arg(_meta.uploadId));
  _view = new ZoomableImageView();
  _view->installEventFilter(this);
  _stack->addWidget(_view);
  // The signal says whether the view is at its initial scale, the opposite of _zoomed. With
  // _zoomed true, a signal of false changes nothing and is dropped, so zoomChanged is called once
  // per change.
  connect(_view, &ZoomableImageView::scaleStateChanged, this, [this](bool initial) {
    if (_zoomed == !initial) return;
    _zoomed = !initial;
    if (_callbacks.zoomChanged) _callbacks.zoomChanged(_zoomed);
  });
}

// Returns false throughout, so the view still gets the events it needs for zooming and panning.
bool GalleryImagePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _view) {
    if (event->type() == QEvent::MouseButtonPress) {
      _pressAt = static_cast<QMouseEvent*>(event)->position();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* release = static_cast<QMouseEvent*>(event);
      if (release->button() == Qt::LeftButton && (release->position() - _pressAt).manhattanLength() <= kTapSlop &&
          _callbacks.toggleUi)
        _callbacks.toggleUi();
    }
  }
  return false;
}

void GalleryImagePage::rebuild() {
  const std::optional<DownloadedFileState> now = state();
  if (const auto* ready = now ? std::get_if<DownloadedFileReady>(&*now) : nullptr) {
    showState(Shown::content, _view);
    // rebuild() runs on every download notice, and this keeps it from decoding the same picture
    // again. isSharedWith() compares buffers, not contents, so it is cheap, and bytes in a new
    // buffer count as a new picture. A state without bytes, with just a file, counts as the same
    // once decoding has started.
    const bool same = ready->bytes.isSharedWith(_decodedBytes) || (ready->bytes.isEmpty() && _decodeStarted);
    if (_decodeStarted && same) return;
    _decodeStarted = true;
    _decodedBytes = ready->bytes;
    // The target is in device pixels: a page of 400 x 800 at a ratio of 2 asks for 800 x 1600. A
    // page without a size yet falls back to 1920 x 1080.
    QSize target = size() * devicePixelRatioF();
    if (target.isEmpty()) target = QSize(1920, 1080);
    fireAndForget(decode(ready->bytes, ready->file, target), QStringLiteral("GalleryImagePage/decode"));
    return;
  }
  // Leaving the ready state forgets the decode, so the file that arrives after a retry is decoded
  // even if it comes without bytes.
  _decodeStarted = false;
  if (const auto* error = now ? std::get_if<DownloadedFileError>(&*now) : nullptr) {
    _error->set(error->message, [this] { reload(); }, {}, _ports.texts);
    return showState(Shown::error);
  }
  showState(Shown::loading);
}

// The parameters are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<> GalleryImagePage::decode(QByteArray bytes, std::optional<QString> file, QSize target) {
  QPointer<GalleryImagePage> self(this);
  auto reading = encodedPictureOf(bytes, file);
  const QByteArray encoded = co_await reading;
  if (!self) co_return;
  QFuture<DecodedPicture> previewing = QtConcurrent::run(decodePictureTo, encoded, target);
  const DecodedPicture preview = co_await previewing;
  if (!self || preview.image.isNull()) co_return;
  _view->setPreview(preview.image, preview.fullSize);
  qInfo().noquote() << QStringLiteral("[media] gallery | image shown uploadId=%1 size=%2x%3")
                           .arg(_meta.uploadId)
                           .arg(preview.fullSize.width())
                           .arg(preview.fullSize.height());
  emit imageShown();
  // A preview with as many pixels as the picture leaves nothing for a second decode to add.
  if (preview.image.size() == preview.fullSize) co_return;
  // The slower decode, with no target size, runs while the preview is already on screen.
  QFuture<DecodedPicture> decoding = QtConcurrent::run(decodePictureTo, encoded, QSize());
  const DecodedPicture whole = co_await decoding;
  if (!self || whole.image.isNull()) co_return;
  _view->addLevel(whole.image);
}

// ---- player view ---------------------------------------------------------

GalleryPlayerView::GalleryPlayerView(std::shared_ptr<MediaPlayer> controller, std::function<void()> toggleUi,
                                     std::function<void()> hideUi, QWidget* parent)
    : QWidget(parent), _controller(std::move(controller)), _toggleUi(std::move(toggleUi)), _hideUi(std::move(hideUi)) {
  setObjectName(QStringLiteral("galleryPlayerView"));
  _video = new VideoView(this);
  // Lets presses on the picture fall through to this view, which recognises the taps.
  _video->setAttribute(Qt::WA_TransparentForMouseEvents);
  _video->setSink(_controller->videoSink());
  // The button holds the player weakly, so it doesn't keep it alive; with the player gone it
  // paints the play symbol.
  std::weak_ptr<MediaPlayer> weak = _controller;
  auto* button = new CentrePlayPauseButton(
      [weak] {
        auto c = weak.lock();
        return c && c->value().playing;
      },
      this);
  button->onTap = [this] { togglePlayPause(); };
  _button = button;
  connect(_controller.get(), &MediaPlayer::changed, this, &GalleryPlayerView::onChanged);
  // The player may already be playing and send no change soon, so the first layout is done here.
  onChanged();
}

QRect GalleryPlayerView::videoRect() const { return fittedVideoRect(size(), _controller->value().aspectRatio()); }

// A paused video shows the button even with the overlays hidden; a playing one shows it just along
// with them.
bool GalleryPlayerView::centreButtonShown() const { return !_controller->value().playing || _overlays; }

void GalleryPlayerView::setOverlaysVisible(bool visible) {
  _overlays = visible;
  onChanged();
}

// Serves player changes, resizes and overlay changes alike. Sink and geometry are compared first,
// so a notice that alters neither leaves the video widget alone. The button is raised because it
// overlaps the video, and repainted because its symbol depends on the playing state.
void GalleryPlayerView::onChanged() {
  if (_video->sink() != _controller->videoSink()) _video->setSink(_controller->videoSink());
  if (_video->geometry() != videoRect()) _video->setGeometry(videoRect());
  _button->move((width() - kCentreButton) / 2, (height() - kCentreButton) / 2);
  _button->setVisible(centreButtonShown());
  _button->raise();
  _button->update();
}

void GalleryPlayerView::resizeEvent(QResizeEvent*) { onChanged(); }

// Starting playback also hides the overlays, and the button with them once the player reports that
// it plays; pausing leaves the overlays as they are.
void GalleryPlayerView::togglePlayPause() {
  if (_controller->value().playing) {
    fireAndForget(_controller->pause(), QStringLiteral("GalleryPlayerView/pause"));
  } else {
    fireAndForget(_controller->play(), QStringLiteral("GalleryPlayerView/play"));
    if (_hideUi) _hideUi();
  }
}

void GalleryPlayerView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  // Marks a press that began here, so a release without one isn't taken for a tap.
  _pressed = true;
  _pressAt = event->position();
}

void GalleryPlayerView::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) return event->ignore();
  _pressed = false;
  if ((event->position() - _pressAt).manhattanLength() <= kTapSlop && _toggleUi) _toggleUi();
}

// ---- video page ----------------------------------------------------------

GalleryVideoPage::GalleryVideoPage(FileMessageMeta meta, MediaViewerPorts ports, QWidget* parent)
    : GalleryPage(std::move(meta), std::move(ports), parent) {
  setObjectName(QStringLiteral("vid-%1").arg(_meta.uploadId));
}

GalleryVideoPage::~GalleryVideoPage() { disposeController(); }

void GalleryVideoPage::setCurrent(bool current, GalleryPageCallbacks callbacks) {
  // Read before the base class overwrites it, as the player is given up just on the change from
  // current to not current. By then the new callbacks are in place, so playerRetired goes to them.
  const bool was = _current;
  GalleryPage::setCurrent(current, std::move(callbacks));
  if (was && !current) disposeController();
  rebuild();
}

// Kept even without a player view; rebuild() passes the value on when it makes one.
void GalleryVideoPage::setOverlaysVisible(bool visible) {
  _overlays = visible;
  if (_player) _player->setOverlaysVisible(visible);
}

void GalleryVideoPage::disposeController() {
  if (!_controller) return;
  // The move empties _controller first, so a second call, or a rebuild() set off by the callback
  // below, finds no player here.
  std::shared_ptr<MediaPlayer> controller = std::move(_controller);
  // Without this, later changes of the retired player would still run rebuild().
  controller->disconnect(this);
  if (_player) {
    _stack->removeWidget(_player);
    // Deleted later, so that event handlers of the view still under way can finish. Until then the
    // view holds its own share of the player.
    _player->deleteLater();
    _player = nullptr;
  }
  if (_callbacks.playerRetired) _callbacks.playerRetired(controller);
  retireVideoController(std::move(controller));
}

void GalleryVideoPage::rebuild() {
  const std::optional<DownloadedFileState> now = state();
  const auto* ready = now ? std::get_if<DownloadedFileReady>(&*now) : nullptr;
  // Starts a player when the page is current, the file is ready and there is no player, error or
  // start under way. _startScheduled covers the time until the queued call runs, and _initializing
  // the time after it, so several notices in a row make one player.
  if (_current && ready && !_controller && !_errorText && !_startScheduled && !_initializing) {
    _startScheduled = true;
    QPointer<GalleryVideoPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (!self) return;
          self->_startScheduled = false;
          // The state is read again, since it may have changed while the call was queued. The flag
          // is cleared either way, so a later rebuild() can schedule another start.
          const std::optional<DownloadedFileState> state = self->state();
          const auto* ready = state ? std::get_if<DownloadedFileReady>(&*state) : nullptr;
          if (ready) fireAndForget(self->startUp(*ready), QStringLiteral("GalleryVideoPage/startUp"));
        },
        Qt::QueuedConnection);
  }
  // Tested before the error text, because an unsupported video sets both. It offers another
  // program instead of Retry.
  if (_unsupported) {
    _error->set(_ports.texts.videoFormatUnsupported, {}, [this] {
      if (_ports.openFile) fireAndForget(_ports.openFile(this, _meta), QStringLiteral("GalleryVideoPage/open"));
    }, _ports.texts);
    return showState(Shown::unsupported);
  }
  if (_errorText) {
    // Clearing the error lets rebuild() start a player again, and the failed one must go first, as
    // an existing player blocks a new start. reload() then drops the stored copy and asks for the
    // file anew.
    _error->set(*_errorText, [this] {
      _errorText.reset();
      disposeController();
      reload();
    }, {}, _ports.texts);
    return showState(Shown::error);
  }
  if (const auto* error = now ? std::get_if<DownloadedFileError>(&*now) : nullptr) {
    _error->set(error->message, [this] { reload(); }, {}, _ports.texts);
    return showState(Shown::error);
  }
  if (_controller && _controller->value().initialized) {
    // Made once per player; later rebuilds reuse the view, which follows the player's changes by
    // itself.
    if (!_player) {
      QPointer<GalleryVideoPage> self(this);
      _player = new GalleryPlayerView(
          _controller, [self] { if (self && self->_callbacks.toggleUi) self->_callbacks.toggleUi(); },
          [self] { if (self && self->_callbacks.hideUi) self->_callbacks.hideUi(); });
      _player->setOverlaysVisible(_overlays);
      _stack->addWidget(_player);
    }
    return showState(Shown::content, _player);
  }
  showState(Shown::loading);
}

QCoro::Task<> GalleryVideoPage::startUp(DownloadedFileReady ready) {
  // Checked again because the page may have been swiped past, or got a player, between scheduling
  // and now.
  if (_controller || _initializing || !_current) co_return;
  QPointer<GalleryVideoPage> self(this);
  Clock& clock = pagesClockOf(_ports);
  // Set before the first wait, so a rebuild() during it doesn't start a second player.
  _initializing = true;
  std::exception_ptr failure;
  try {
    auto copying = playbackFileOf(ready, _meta, _ports);
    const QString file = co_await copying;
    if (!self) co_return;
    auto starting = initVideoController(file, clock);
    VideoInitResult result = co_await starting;
    if (!self || !self->_current) {
      // The page closed or was swiped past meanwhile: nobody shows this player.
      retireVideoController(result.controller);
      // Clearing the flag lets the page start afresh when it becomes current again.
      if (self) _initializing = false;
      co_return;
    }
    if (result.unsupported) {
      _errorText = result.errorText();
      _unsupported = true;
    } else {
      _controller = result.controller;
      const QSize size = _controller->value().naturalSize;
      qInfo().noquote() << QStringLiteral("[media] gallery | playing uploadId=%1 size=%2x%3")
                               .arg(_meta.uploadId)
                               .arg(size.width())
                               .arg(size.height());
      // Connected before playback starts, so that changes made while it starts already reach
      // rebuild().
      connect(_controller.get(), &MediaPlayer::changed, this, &GalleryVideoPage::rebuild);
      if (_callbacks.playerReady) _callbacks.playerReady(_controller);
      auto playing = playOnce(_controller);
      co_await playing;
      if (!self) co_return;
    }
  } catch (...) {
    // Just a local is touched here, as the page may have gone during the wait that failed; the
    // members follow after the check below.
    failure = std::current_exception();
  }
  if (!self) co_return;
  // If playing failed, the player stays in _controller until Retry, a swipe or the page's end
  // gives it up.
  if (failure) _errorText = videoErrorText(failure);
  _initializing = false;
  // The error text and the cleared flag send no notice of their own, so the page is refreshed by
  // hand.
  rebuild();
}

}  // namespace app
