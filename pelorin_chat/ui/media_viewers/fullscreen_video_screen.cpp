/*
 * Plays one video by moving between stacked pages. A ready download makes rebuild() queue
 * startUp(), which finds or writes a local file, initialises a player and starts it; results land
 * in _controller, _errorText and _unsupported. rebuild() then picks the page from those fields and
 * the download state, and runs again on download changes and player signals. VideoPlayerArea
 * shares the player with the screen, follows its change signal and turns taps into play or pause.
 */
#include "ui/media_viewers/fullscreen_video_screen.h"

#include <QAbstractButton>
#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "services/media/player/video_startup.h"
#include "services/media/player/video_view.h"
#include "ui/media_viewers/video_seek_bar.h"
#include "ui/media_viewers/viewer_chrome.h"

namespace app {

namespace {

constexpr int kPlaySymbol = 72;
// Manhattan distance between press and release that still counts as a tap: 4 across and 4 down
// toggles playback, 5 across and 4 down does not.
constexpr qreal kTapSlop = 8;

// The 48-point error-outline icon of the unsupported block.
class ErrorIcon : public QWidget {
 public:
  explicit ErrorIcon(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(48, 48); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(p, kit::Icon::errorOutline, QRectF(rect()), kit::ThemeData::of(this).colors.onSurfaceVariant);
  }
};

// The filled button with the open-in-new icon.
class OpenElsewhereButton : public QAbstractButton {
 public:
  OpenElsewhereButton(const QString& label, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("openInExternalApp"));
  }
  QSize sizeHint() const override {
    const QFontMetrics metrics(kit::ThemeData::of(this).text.labelLarge.font());
    // Left margin, icon, gap, label and right margin, in step with the offsets in paintEvent(). A
    // label 100 wide gives 174, with its text starting at 50.
    return QSize(24 + 18 + 8 + metrics.horizontalAdvance(text()) + 24, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const kit::ThemeData theme = kit::ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? theme.colors.primary.darker(115) : theme.colors.primary);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    paintOpenInNew(p, QRectF(24, (height() - 18) / 2.0, 18, 18), theme.colors.onPrimary);
    kit::TextStyle style = theme.text.labelLarge;
    p.setFont(style.font());
    p.setPen(theme.colors.onPrimary);
    p.drawText(QRectF(24 + 18 + 8, 0, width() - 24 - 18 - 8 - 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
  }
};

// The large play symbol over a paused video.
class PlaySymbol : public QWidget {
 public:
  explicit PlaySymbol(QWidget* parent) : QWidget(parent) {
    setFixedSize(kPlaySymbol, kPlaySymbol);
    // Taps on the symbol fall through to the area below, which toggles playback.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("playSymbol"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintPlayCircle(p, QRectF(rect()), kit::withAlpha(kit::ThemeData::of(this).colors.surface, 0.85));
  }
};

Clock& clockOf(const MediaViewerPorts& ports) { return ports.clock ? *ports.clock : kit::kitClock(); }

}  // namespace

VideoPlayerArea::VideoPlayerArea(std::shared_ptr<MediaPlayer> controller, QWidget* parent)
    : QWidget(parent), _controller(std::move(controller)) {
  setObjectName(QStringLiteral("videoPlayerArea"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _video = new VideoView(this);
  // The video surface would otherwise take the presses that the area needs for its tap detection.
  _video->setAttribute(Qt::WA_TransparentForMouseEvents);
  _video->setSink(_controller->videoSink());
  _symbol = new PlaySymbol(this);
  connect(_controller.get(), &MediaPlayer::changed, this, &VideoPlayerArea::onChanged);
  placeSymbol();
}

double VideoPlayerArea::shownAspect() const {
  const double aspect = _controller->value().aspectRatio();
  return aspect == 0 ? kFallbackAspect : aspect;
}

// Fits by width first, then by height if that is too tall. For 16:9 in 1000x400 the height would
// be 562.5, so it becomes 400 and the width 711, placed at x 144, y 0. A zero aspect is replaced
// before it is used as a divisor.
QRect fittedVideoRect(QSize area, double aspect) {
  if (aspect == 0) aspect = VideoPlayerArea::kFallbackAspect;
  double w = area.width();
  double h = w / aspect;
  if (h > area.height()) {
    h = area.height();
    w = h * aspect;
  }
  return QRect(int(std::lround((area.width() - w) / 2)), int(std::lround((area.height() - h) / 2)),
               int(std::lround(w)), int(std::lround(h)));
}

// Parameters are taken by value so that they live in the coroutine while the copy is being
// written. An exception from here ends up in the catch block of startUp().
QCoro::Task<QString> playbackFileOf(DownloadedFileReady ready, FileMessageMeta meta, MediaViewerPorts ports) {
  if (ready.file) co_return *ready.file;
  if (!ports.writeBytesToTemp) throw TextError(QStringLiteral("no temporary copies"));
  auto writing = ports.writeBytesToTemp(ready.bytes, ready.contentType, meta.filename, meta.uploadId);
  co_return co_await writing;
}

// Looping is switched off and awaited before playback begins, so the video does not start under an
// earlier looping setting.
QCoro::Task<> playOnce(std::shared_ptr<MediaPlayer> controller) {
  auto looping = controller->setLooping(false);
  co_await looping;
  auto playing = controller->play();
  co_await playing;
}

QRect VideoPlayerArea::videoRect() const { return fittedVideoRect(size(), shownAspect()); }

bool VideoPlayerArea::playSymbolShown() const { return !_controller->value().playing; }

void VideoPlayerArea::onChanged() {
  // The player may offer another sink or report its aspect ratio later, so both are checked on
  // every change signal; the comparisons avoid needless updates.
  if (_video->sink() != _controller->videoSink()) _video->setSink(_controller->videoSink());
  if (_video->geometry() != videoRect()) _video->setGeometry(videoRect());
  placeSymbol();
}

void VideoPlayerArea::resizeEvent(QResizeEvent*) {
  // The video and the symbol are in no layout, so the area has to place both by hand.
  _video->setGeometry(videoRect());
  placeSymbol();
}

void VideoPlayerArea::placeSymbol() {
  _symbol->move((width() - kPlaySymbol) / 2, (height() - kPlaySymbol) / 2);
  _symbol->setVisible(playSymbolShown());
  _symbol->raise();
}

// The symbol is not touched here; it follows when the player signals the new state through
// onChanged().
void VideoPlayerArea::toggle() {
  if (_controller->value().playing) {
    fireAndForget(_controller->pause(), QStringLiteral("FullscreenVideoScreen/pause"));
  } else {
    fireAndForget(_controller->play(), QStringLiteral("FullscreenVideoScreen/play"));
  }
}

void VideoPlayerArea::mousePressEvent(QMouseEvent* event) {
  // An ignored press travels on to the parent widgets, which lets a right click reach the message
  // menu of the base viewer.
  if (event->button() != Qt::LeftButton) return event->ignore();
  _pressed = true;
  _pressAt = event->position();
}

void VideoPlayerArea::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts just when its left press also began on this area.
  if (!_pressed || event->button() != Qt::LeftButton) return event->ignore();
  _pressed = false;
  // A tap, not the end of a swipe.
  if ((event->position() - _pressAt).manhattanLength() <= kTapSlop) toggle();
}

// Builds the pages that need no player. The player page comes later in rebuild(), because its
// widgets take an initialised controller.
FullscreenVideoScreen::FullscreenVideoScreen(FileMessageMeta meta, std::optional<ChatMessageActions> actions,
                                             MediaViewerPorts ports, QWidget* parent)
    : FullscreenViewer(std::move(meta), std::move(actions), std::move(ports), parent) {
  setObjectName(QStringLiteral("fullscreenVideoScreen"));
  auto* body = new QWidget(this);
  _pages = new QStackedLayout(body);

  auto* loadingText = new kit::StyledLabel(_ports.texts.loading, kit::StyledLabel::Role::bodyMedium, Qt::AlignHCenter);
  auto* loadingSpinner = new ViewerSpinner();
  _loadingPage = new QWidget();
  {
    auto* column = new QVBoxLayout(_loadingPage);
    column->addStretch(1);
    column->addWidget(loadingSpinner, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(loadingText, 0, Qt::AlignHCenter);
    column->addStretch(1);
  }
  _spinnerPage = new QWidget();
  {
    auto* column = new QVBoxLayout(_spinnerPage);
    column->addStretch(1);
    column->addWidget(new ViewerSpinner(), 0, Qt::AlignHCenter);
    column->addStretch(1);
  }
  // Stays blank behind the error message while a failed screen is being dismissed.
  _emptyPage = new QWidget();
  _unsupportedPage = new QWidget();
  _unsupportedPage->setObjectName(QStringLiteral("videoUnsupported"));
  {
    auto* column = new QVBoxLayout(_unsupportedPage);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new ErrorIcon(), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(new kit::StyledLabel(_ports.texts.videoFormatUnsupported, kit::StyledLabel::Role::bodyLarge,
                                           Qt::AlignHCenter));
    column->addSpacing(16);
    auto* open = new OpenElsewhereButton(_ports.texts.openInExternalApp);
    connect(open, &QAbstractButton::clicked, this, [this] {
      if (_ports.openFile) fireAndForget(_ports.openFile(this, _meta), QStringLiteral("FullscreenVideoScreen/open"));
    });
    _openElsewhere = open;
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
  }
  // Adding a page to the stack also gives it to the body widget, which then owns and deletes it.
  for (QWidget* page : {_loadingPage, _spinnerPage, _emptyPage, _unsupportedPage}) _pages->addWidget(page);
  _pages->setCurrentWidget(_loadingPage);
  // The swipe-back area around the body is always active.
  setBody(body);
}

FullscreenVideoScreen::~FullscreenVideoScreen() {
  // Disconnected first, so that a change signalled while the player is retired cannot call
  // rebuild() on a screen being destroyed. The player area keeps its own shared reference until
  // the base class deletes the child widgets.
  if (_controller) _controller->disconnect(this);
  retireVideoController(std::move(_controller));
}

void FullscreenVideoScreen::downloadsChanged() { rebuild(); }

void FullscreenVideoScreen::showBody(Body body) {
  QWidget* page = nullptr;
  switch (body) {
    case Body::loading: page = _loadingPage; break;
    case Body::downloadError: page = _spinnerPage; break;
    case Body::failed: page = _emptyPage; break;
    case Body::unsupported: page = _unsupportedPage; break;
    case Body::player: page = _playerPage; break;
  }
  if (page && _pages->currentWidget() != page) _pages->setCurrentWidget(page);
  // The signal reports real changes. _body begins as loading, so showing the loading page first
  // emits nothing.
  if (body != _body) {
    _body = body;
    emit bodyChanged(body);
  }
}

// Safe to call repeatedly: the page follows from the current fields alone. The order of the checks
// is the priority, and unsupported must precede _errorText because startUp() sets both for such a
// video. With the order turned round, the screen would be dismissed instead of offering another
// app.
void FullscreenVideoScreen::rebuild() {
  const std::optional<DownloadedFileState> state = downloadState();
  const bool ready = state && std::holds_alternative<DownloadedFileReady>(*state);
  // A set _errorText blocks a new start-up, so later download signals do not retry a failed video.
  if (ready && !_controller && !_errorText) startUpAfterFrame();

  if (_unsupported) return showBody(Body::unsupported);
  if (_errorText) {
    showBody(Body::failed);
    // Several rebuilds can find the same error, but one dismissal is queued. Queuing it also lets
    // the current rebuild finish before the screen starts to close.
    if (!_errorDismissScheduled) {
      _errorDismissScheduled = true;
      QMetaObject::invokeMethod(this, &FullscreenVideoScreen::dismissWithErrorText, Qt::QueuedConnection);
    }
    return;
  }
  if (state && std::holds_alternative<DownloadedFileError>(*state)) return showBody(Body::downloadError);
  if (_controller && _controller->value().initialized) {
    // Built once and reused, since player signals bring control here again and again; the area and
    // seek bar hold the same controller.
    if (!_playerPage) {
      _playerPage = new QWidget();
      auto* column = new QVBoxLayout(_playerPage);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(0);
      _area = new VideoPlayerArea(_controller);
      column->addWidget(_area, 1);
      column->addSpacing(8);
      _seekBar = new VideoSeekBar(_controller);
      column->addWidget(_seekBar);
      column->addSpacing(8);
      _pages->addWidget(_playerPage);
    }
    return showBody(Body::player);
  }
  showBody(Body::loading);
}

void FullscreenVideoScreen::startUpAfterFrame() {
  // Download changes that arrive before the queued call runs share one start-up.
  if (_startScheduled) return;
  _startScheduled = true;
  QPointer<FullscreenVideoScreen> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        self->_startScheduled = false;
        fireAndForget(self->startUp(), QStringLiteral("FullscreenVideoScreen/startUp"));
      },
      Qt::QueuedConnection);
}

// Brings the player up in three awaited steps: local file, initialisation, playback. It does
// nothing without a ready state, or when a player exists or another start-up is under way.
QCoro::Task<> FullscreenVideoScreen::startUp() {
  if (_controller || _initializing) co_return;
  const std::optional<DownloadedFileState> state = downloadState();
  const auto* readyState = state ? std::get_if<DownloadedFileReady>(&*state) : nullptr;
  if (!readyState) co_return;
  const DownloadedFileReady ready = *readyState;
  QPointer<FullscreenVideoScreen> self(this);
  Clock& clock = clockOf(_ports);
  // Set before the first await, so a second call made during the waits returns at the top.
  _initializing = true;
  // Carried out of the handler so that success and failure share the ending below, which clears
  // _initializing and rebuilds.
  std::exception_ptr failure;
  try {
    auto copying = playbackFileOf(ready, _meta, _ports);
    const QString file = co_await copying;
    if (!self) co_return;
    // Kept for share(), which then sends this file without writing another copy, even if the
    // player fails afterwards.
    _playbackFile = file;
    auto starting = initVideoController(file, clock);
    VideoInitResult result = co_await starting;
    if (!self) {
      // The screen closed meanwhile: nobody shows this player.
      retireVideoController(result.controller);
      co_return;
    }
    // An unsupported format arrives as a result, not as an exception. The error text stops further
    // start-ups, and the flag selects the page with the open button.
    if (result.unsupported) {
      _errorText = result.errorText();
      _unsupported = true;
      qInfo().noquote() << QStringLiteral("[media] video viewer | unsupported uploadId=%1: %2")
                               .arg(_meta.uploadId)
                               .arg(*_errorText);
    } else {
      const QSize size = result.controller->value().naturalSize;
      qInfo().noquote() << QStringLiteral("[media] video viewer | playing uploadId=%1 size=%2x%3 duration=%4ms")
                               .arg(_meta.uploadId)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(result.controller->value().duration.count());
      // Stored before playback starts, so change signals during playOnce() can already show the
      // player page. If playOnce() throws, the error text set below takes precedence over that
      // page in rebuild().
      _controller = result.controller;
      connect(_controller.get(), &MediaPlayer::changed, this, &FullscreenVideoScreen::rebuild);
      auto playing = playOnce(_controller);
      co_await playing;
      if (!self) co_return;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // An exception can also arrive after the screen is gone, so the pointer is checked again before
  // any member is written.
  if (!self) co_return;
  if (failure) _errorText = videoErrorText(failure);
  _initializing = false;
  rebuild();
}

void FullscreenVideoScreen::dismissWithErrorText() {
  // This runs from the event queue, and the screen may have been hidden since; then no message is
  // shown.
  if (!_errorText || !isVisible()) return;
  const QString message = *_errorText;
  if (_ports.dismissWithError) {
    fireAndForget(_ports.dismissWithError(this, message), QStringLiteral("FullscreenVideoScreen/error"));
  } else {
    fireAndForget(kit::dismissScreenWithErrorBottomSheet(this, message), QStringLiteral("FullscreenVideoScreen/error"));
  }
}

// Until start-up has stored a file, this passes an empty optional and the base class writes a
// temporary copy.
QCoro::Task<> FullscreenVideoScreen::share() { return shareReadyFile(_playbackFile); }

}  // namespace app
