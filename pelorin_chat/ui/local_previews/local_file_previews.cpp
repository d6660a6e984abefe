/*
 * Shows a local picture or video on a full-screen route chosen by MIME type. Both screens do their
 * slow work in a coroutine started by the first show event: the picture is decoded on a worker
 * thread, the video waits for its player to initialise. After that wait the coroutine checks
 * through a QPointer that the screen still exists before touching its members. The video screen
 * then moves from loading to either error or player and announces the change with bodyChanged. It
 * shares ownership of the player with its child widgets and hands it to retireVideoController when
 * it closes.
 */
#include "ui/local_previews/local_file_previews.h"

#include <QDebug>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/player/media_player.h"
#include "services/media/player/video_startup.h"
#include "ui/media_viewers/fullscreen_image_screen.h"
#include "ui/media_viewers/fullscreen_video_screen.h"
#include "ui/media_viewers/video_seek_bar.h"
#include "ui/media_viewers/viewer_chrome.h"
#include "ui/media_viewers/zoomable_image_view.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

constexpr int kBackMargin = 8;
constexpr int kSeekBarHeight = 48;

// The button is a child of the screen, which therefore owns it. Widgets created later are stacked
// above it, so the screens raise it again after adding or laying out others.
ViewerCircleButton* backButtonFor(QWidget* screen) {
  auto* back = new ViewerCircleButton(ViewerCircleButton::Glyph::back, screen);
  back->setObjectName(QStringLiteral("previewBack"));
  back->setGeometry(kBackMargin, kBackMargin, 40, 40);
  QObject::connect(back, &QAbstractButton::clicked, screen, [screen] { kit::closeRoute(screen); });
  return back;
}

// Runs on a worker thread, so it takes the path by value and touches no widget. If the decoder
// reports no full size, the size of the decoded image stands in for it.
DecodedPicture decodeFile(QString path) {
  DecodedPicture d = decodePictureTo(readFileBytes(path), QSize());
  if (d.fullSize.isEmpty()) d.fullSize = d.image.size();
  return d;
}

}  // namespace

// The type must match in lower case with its slash, so "image/png" opens a picture and
// "application/pdf" gives null. The path is copied into the factory, which then doesn't depend on
// the caller's string.
kit::Route* openLocalFileFullscreen(QWidget* screen, const QString& path, const QString& mimeType, Clock* clock) {
  if (mimeType.startsWith(QLatin1String("image/"))) {
    return kit::openAppScreen(
        screen, [path](QWidget*) -> QWidget* { return new LocalImagePreviewScreen(path); },
        kit::ScreenPresentation::fullscreen, QStringLiteral("LocalImagePreviewScreen"));
  }
  if (mimeType.startsWith(QLatin1String("video/"))) {
    // The clock is looked up only for a video, so a picture opens without one. A clock passed in
    // must outlive the screen, which keeps a reference.
    Clock* c = clock ? clock : &LegacyServiceLocator::get<Clock>();
    return kit::openAppScreen(
        screen, [path, c](QWidget*) -> QWidget* { return new LocalVideoPreviewScreen(path, *c); },
        kit::ScreenPresentation::fullscreen, QStringLiteral("LocalVideoPreviewScreen"));
  }
  return nullptr;
}

// ---- the picture ----------------------------------------------------------------------------------

LocalImagePreviewScreen::LocalImagePreviewScreen(QString path, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _view(new ZoomableImageView(this)), _spinner(new ViewerSpinner(this)) {
  setObjectName(QStringLiteral("LocalImagePreviewScreen"));
  _view->setBackground(Qt::black);
  _back = backButtonFor(this);
  _back->raise();
}

bool LocalImagePreviewScreen::spinnerShown() const { return _spinner->isVisible(); }

void LocalImagePreviewScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown more than once, for example after being hidden; the flag keeps the
  // decoding to a single run.
  if (_started) return;
  _started = true;
  fireAndForget(decode(), QStringLiteral("LocalImagePreview/decode"));
}

QCoro::Task<> LocalImagePreviewScreen::decode() {
  // The user may close the screen during the decoding. The pointer then becomes null, and the
  // coroutine must end without using any member.
  QPointer<LocalImagePreviewScreen> self(this);
  QFuture<DecodedPicture> decoding = QtConcurrent::run(decodeFile, _path);
  const DecodedPicture decoded = co_await decoding;
  if (!self) co_return;
  // Hidden before the null check, so the wait also ends for a file that can't be decoded;
  // imageShown is not emitted in that case.
  _spinner->hide();
  if (decoded.image.isNull()) co_return;  // not decodable: the view stays black
  _view->setPreview(decoded.image, decoded.fullSize);  // the whole picture: sharp at every zoom
  qInfo().noquote() << QStringLiteral("[media] local preview | image shown size=%1x%2")
                           .arg(decoded.fullSize.width())
                           .arg(decoded.fullSize.height());
  emit imageShown();
}

void LocalImagePreviewScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _view->setGeometry(rect());
  const QSize s = _spinner->sizeHint();
  _spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
  _back->raise();
}

void LocalImagePreviewScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

// ---- the video ------------------------------------------------------------------------------------

LocalVideoPreviewScreen::LocalVideoPreviewScreen(QString path, Clock& clock, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _clock(clock), _spinner(new ViewerSpinner(this)) {
  setObjectName(QStringLiteral("LocalVideoPreviewScreen"));
  _back = backButtonFor(this);
}

LocalVideoPreviewScreen::~LocalVideoPreviewScreen() {
  // Closing releases the player in every state; a start-up still running
  // releases its player when it ends (startUp sees the screen gone).
  retireVideoController(std::move(_controller));
}

void LocalVideoPreviewScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  fireAndForget(startUp(), QStringLiteral("LocalVideoPreview/startUp"));
}

QCoro::Task<> LocalVideoPreviewScreen::startUp() {
  QPointer<LocalVideoPreviewScreen> self(this);
  auto starting = initVideoController(_path, _clock);
  VideoInitResult result = co_await starting;
  // The screen closed during the start-up, when its destructor had no player to release yet, so
  // the one that has just arrived is released here.
  if (!self) {
    retireVideoController(result.controller);
    co_return;
  }
  if (result.unsupported) {
    _errorText = result.errorText();
    qInfo().noquote() << QStringLiteral("[media] local preview | unsupported: ") + *_errorText;
    // The state is set before update() and the signal, so both the repaint and any listener see
    // the error. _controller stays null on this path.
    _body = Body::error;
    _spinner->hide();
    update();
    emit bodyChanged(_body);
    co_return;
  }
  _controller = result.controller;
  const QSize size = _controller->value().naturalSize;
  qInfo().noquote() << QStringLiteral("[media] local preview | playing size=%1x%2 duration=%3ms")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(_controller->value().duration.count());
  // The widgets and the end-of-playback listener are in place before playback starts, so they miss
  // none of it.
  showPlayer();
  auto playing = playOnce(_controller);
  co_await playing;
}

void LocalVideoPreviewScreen::showPlayer() {
  _spinner->hide();
  _area = new VideoPlayerArea(_controller, this);
  _seekBar = new VideoSeekBar(_controller, this);
  // Qt doesn't show a child added to a visible parent by itself, hence the explicit calls.
  _area->show();
  _seekBar->show();
  connect(_controller.get(), &MediaPlayer::changed, this, [this] {
    const bool completed = _controller && _controller->value().completed;
    if (completed && !_endLogged) {
      qInfo().noquote() << QStringLiteral("[media] local preview | ended at %1ms")
                               .arg(_controller->value().position.count());
    }
    // The player can report changes repeatedly while it stands at the end. Following the completed
    // flag logs the end once, and logs it again if playback leaves the end and comes back to it.
    _endLogged = completed;
  });
  _body = Body::player;
  // The resize event came before these two widgets existed, so without this call they would keep
  // their default geometry until the next resize.
  layoutBody();
  _back->raise();
  update();
  emit bodyChanged(_body);
}

// Called both on resize and when the player appears, so either widget may still be null. The
// spinner sits 16 px above the centre to leave room for the loading text below it. At a height of
// 600 the video gets 552 and the seek bar starts there; below 48 the video's height stops at 0
// instead of turning negative.
void LocalVideoPreviewScreen::layoutBody() {
  const QSize s = _spinner->sizeHint();
  _spinner->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2 - 16), s));
  if (_area) _area->setGeometry(0, 0, width(), std::max(0, height() - kSeekBarHeight));
  if (_seekBar) _seekBar->setGeometry(0, height() - kSeekBarHeight, width(), kSeekBarHeight);
}

void LocalVideoPreviewScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutBody();
  _back->raise();
}

// Text is drawn only while loading or after an error; in the player state the child widgets cover
// the black background.
void LocalVideoPreviewScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::TextStyle white{.size = 14, .color = Qt::white};
  const QPointF c = rect().center();
  if (_body == Body::loading) {
    kit::paintText(p, QRectF(0, c.y() + 12, width(), 24), textsFor(this).loading(), white, Qt::AlignCenter);
  } else if (_body == Body::error) {
    // The icon's 48 px square ends 8 px above the centre (56 - 48), and the message starts at the
    // centre, so the two don't overlap.
    kit::paintIcon(p, kit::Icon::errorOutline, QRectF(c.x() - 24, c.y() - 56, 48, 48), Qt::white);
    kit::paintText(p, QRectF(24, c.y(), width() - 48, 80), _errorText.value_or(QString()), white,
                   Qt::AlignHCenter | Qt::AlignTop, 3);
  }
}

}  // namespace app
