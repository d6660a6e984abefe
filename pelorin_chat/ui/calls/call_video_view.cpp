/*
 * Draws call video from a renderer and decides what to show while there is no usable picture. The
 * factory functions give VideoView a lookup for its current source; sync() repeats it and starts
 * over when the answer changes. After attaching, a polling timer and a time-out set the flags from
 * which paintEvent() picks picture, spinner or message. A change of those flags must be followed
 * by updateSpinner() and update(), or the animation and the drawing disagree. CallSurface stands
 * apart: it clips its content to round corners and gives it a dark theme.
 */
#include "ui/calls/call_video_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/webrtc/webrtc_track_safe.h"
#include "ui/calls/call_small_views.h"

namespace app::calls {

namespace {

const QColor kGrey(0xFF9E9E9E);

// C++ keeps the sign in %, so the angle is first brought into 0..359: -90 becomes 270 and counts
// as a quarter turn.
bool quarterTurn(int rotation) {
  const int r = ((rotation % 360) + 360) % 360;
  return r == 90 || r == 270;
}

// The frame's width over height as drawn (1 when it has no size).
qreal drawnAspect(const webrtc::FrameValue& frame) {
  if (frame.width <= 0 || frame.height <= 0) return 1;
  return quarterTurn(frame.rotation) ? frame.height / frame.width : frame.width / frame.height;
}

// The default avatar picture cropped to a circle, or the person outline when it cannot be loaded.
void paintDefaultAvatar(QPainter& p, const QRectF& box) {
  static const QImage picture(QStringLiteral(":/assets/default_avatar.png"));
  if (picture.isNull()) {
    kit::paintIcon(p, kit::Icon::person, box, kGrey);
    return;
  }
  QPainterPath circle;
  circle.addEllipse(box);
  p.save();
  p.setClipPath(circle);
  p.drawImage(box, picture);
  p.restore();
}

// An icon (or the avatar), 8, and the text, centred in the box.
void paintStateLayer(QPainter& p, const QRectF& box, qreal iconSize, const QString& text, kit::Icon icon,
                     const QWidget* context) {
  p.fillRect(box, Qt::black);
  kit::TextStyle style = kit::textThemeOf(context).bodyMedium.withSize(14).withColor(kGrey);
  style = style.scaledFor(context);
  // Measured at the width the text is later painted in, so wrapped lines count in the centring. A
  // 48 icon and a text 20 high make a block of 76 that starts 38 above the centre.
  const qreal textH = kit::textHeight(text, style, box.width() - 16);
  const qreal top = box.center().y() - (iconSize + 8 + textH) / 2;
  const QRectF iconBox(box.center().x() - iconSize / 2, top, iconSize, iconSize);
  if (icon == kit::Icon::none) {
    paintDefaultAvatar(p, iconBox);
  } else {
    kit::paintIcon(p, icon, iconBox, kGrey);
  }
  kit::paintText(p, QRectF(box.left() + 8, top + iconSize + 8, box.width() - 16, textH), text, style, Qt::AlignHCenter | Qt::AlignTop);
}

void paintCentredSpinner(QPainter& p, const QRectF& box, qreal phase) {
  const qreal d = std::min<qreal>(36, std::min(box.width(), box.height()) / 2);
  kit::paintSpinner(p, QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d), Qt::white, phase, 3);
}

// The full-screen viewer over the window: the renderer whole on black at 90 %,
// the name pill, the close mark; a tap anywhere closes it.
class FullscreenVideo : public QWidget {
 public:
  // The viewer is a child of the window and holds its own RendererPtr, so it keeps showing this
  // renderer when the view switches source or is deleted.
  FullscreenVideo(webrtc::RendererPtr renderer, bool mirror, std::optional<QString> name, QWidget* window)
      : QWidget(window), _renderer(std::move(renderer)), _mirror(mirror) {
    setObjectName(QStringLiteral("CallFullscreenVideo"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    connect(_renderer.get(), &webrtc::VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    if (name) {
      _pill = new ClientNamePill(*name, this);
      _pill->setGeometry(QRect(QPoint(20, 40), _pill->sizeHint()));
    }
    raise();
    show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 230));
    const webrtc::FrameValue value = _renderer->currentFrame();
    paintVideoFrame(p, rect(), _renderer->frame(), value.rotation, _mirror, true);
    kit::paintIcon(p, kit::Icon::close, QRectF(width() - 20 - 28, 40, 28, 28), Qt::white);
  }
  // deleteLater() lets this handler finish first. The QPointer in VideoView then turns null, which
  // allows the next showFullscreen().
  void mouseReleaseEvent(QMouseEvent*) override { deleteLater(); }

 private:
  webrtc::RendererPtr _renderer;
  bool _mirror;
  ClientNamePill* _pill = nullptr;
};

}  // namespace

// Orientation alone decides, and a square counts as landscape. With the automatic fit, a 720 by
// 1280 frame in a 320 by 180 box is shown whole, while a 640 by 480 frame there is cropped to fill
// it.
bool videoShownWhole(QSizeF box, const webrtc::FrameValue& frame, VideoViewFit fit) {
  if (fit == VideoViewFit::cover) return false;
  if (frame.width <= 0 || frame.height <= 0) return false;
  const bool boxLandscape = box.width() >= box.height();
  const bool frameLandscape = drawnAspect(frame) >= 1;
  return boxLandscape != frameLandscape;
}

void paintVideoFrame(QPainter& p, const QRectF& box, const QImage& image, int rotation, bool mirror, bool whole) {
  if (image.isNull() || box.isEmpty()) return;
  const bool turned = quarterTurn(rotation);
  // The scale comes from the size after turning, but the image is drawn with its own sides because
  // the painter turns it. A 1280 by 720 image at 90 in a 180 by 320 box counts as 720 by 1280,
  // gets scale 0.25 and is drawn as 320 by 180.
  const qreal drawnW = turned ? image.height() : image.width();
  const qreal drawnH = turned ? image.width() : image.height();
  const qreal scale = whole ? std::min(box.width() / drawnW, box.height() / drawnH)
                            : std::max(box.width() / drawnW, box.height() / drawnH);
  const qreal w = image.width() * scale, h = image.height() * scale;
  p.save();
  // A covering image can be larger than the box and would paint over its surroundings.
  // IntersectClip keeps a clip the caller has set.
  p.setClipRect(box, Qt::IntersectClip);
  p.translate(box.center());
  if (rotation % 360 != 0) p.rotate(rotation);
  if (mirror) p.scale(-1, 1);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(-w / 2, -h / 2, w, h), image);
  p.restore();
}

// ---- video view ----

QSizeF VideoView::boxFor(const std::optional<webrtc::FrameValue>& frame, qreal shortSide) {
  qreal a = 0.5625;
  if (frame && frame->width > 0 && frame->height > 0) a = drawnAspect(*frame);
  if (a >= 1) return QSizeF(shortSide * a, shortSide);
  return QSizeF(shortSide, shortSide / a);
}

VideoView* VideoView::local(std::shared_ptr<IVideoRoomController> controller, Options options, QWidget* parent) {
  const bool mirror = controller && controller->mirrorLocal();
  // The weak reference keeps a view from holding the controller alive. Once the controller is gone
  // the source reads as null, and the next sync() goes back to the bare spinner.
  std::weak_ptr<IVideoRoomController> weak = controller;
  auto source = [weak]() -> std::shared_ptr<RendererVideoSource> {
    std::shared_ptr<IVideoRoomController> c = weak.lock();
    return c ? c->localVideoSource() : nullptr;
  };
  return new VideoView(std::move(source), nullptr, mirror, false, std::move(options), parent);
}

VideoView* VideoView::remote(RemoteFeedPtr feed, bool enableFullscreen, Options options, QWidget* parent) {
  std::weak_ptr<RemoteFeed> weak = feed;
  auto source = [weak]() -> std::shared_ptr<RendererVideoSource> {
    RemoteFeedPtr f = weak.lock();
    return f ? f->source : nullptr;
  };
  // Here the view also keeps the feed itself, because hasRenderableFrame() reads the stream from
  // it. A null feed gives a null source and so the spinner.
  return new VideoView(std::move(source), std::move(feed), false, enableFullscreen, std::move(options), parent);
}

VideoView::VideoView(std::function<std::shared_ptr<RendererVideoSource>()> source, RemoteFeedPtr feed, bool mirror,
                     bool enableFullscreen, Options options, QWidget* parent)
    : QWidget(parent), _source(std::move(source)), _feed(std::move(feed)), _mirror(mirror), _fullscreen(enableFullscreen) {
  setObjectName(QStringLiteral("CallVideoView"));
  // Qt then skips erasing the background, so paintEvent() must cover the whole rectangle; its
  // first black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setOptions(std::move(options));
  // A widget under construction is not visible, so the first check in here fails and a view with a
  // source starts both timers.
  initRenderer();
}

VideoView::~VideoView() { dispose(); }

void VideoView::setOptions(Options options) {
  const bool nameChanged = options.displayName != _o.displayName;
  _o = std::move(options);
  if (nameChanged) {
    delete _pill;
    _pill = _o.displayName ? new ClientNamePill(*_o.displayName, this) : nullptr;
    if (_pill) _pill->show();
  }
  // Runs even when the name is the same, because nameLeading may have changed alone.
  placePill();
  update();
}

void VideoView::sync() {
  if (_disposed) return;
  // _sourceShown keeps the old source alive, so a new one cannot reuse its address and pass for it
  // here.
  if (_source() != _sourceShown) {
    initRenderer();
  } else {
    updateSpinner();
    update();
  }
}

void VideoView::resetState() {
  Clock& clock = kit::kitClock();
  // The timers and the frame connection belong to the old renderer. If they stayed, an old
  // time-out could mark the new source as failed.
  clock.cancelTimer(std::exchange(_watch, 0));
  clock.cancelTimer(std::exchange(_timeout, 0));
  QObject::disconnect(_frames);
  _renderer = nullptr;
  _sourceShown = nullptr;
  _ready = false;
  _timedOut = false;
}

void VideoView::dispose() {
  // The destructor calls this again after an explicit call, which then does nothing. The timer
  // callbacks hold a bare this, so no timer may outlive the view.
  if (_disposed) return;
  _disposed = true;
  Clock& clock = kit::kitClock();
  clock.cancelTimer(std::exchange(_watch, 0));
  clock.cancelTimer(std::exchange(_timeout, 0));
  QObject::disconnect(_frames);
  delete _spinner;
}

void VideoView::initRenderer() {
  resetState();
  _sourceShown = _source();
  if (_sourceShown) {
    _renderer = _sourceShown->rendererPtr();
    _frames = connect(_renderer.get(), &webrtc::VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    // True at once when a visible view gets a renderer that already has a picture. No timer starts
    // then, and readyChanged() is not emitted.
    _ready = hasRenderableFrame();
    if (!_ready) {
      Clock& clock = kit::kitClock();
      _timeout = clock.startTimer(kLoadTimeout, [this] { onTimeout(); });
      _watch = clock.startTimer(kSizeWatch, [this] { watchTick(); });
    }
  }
  updateSpinner();
  update();
}

// More than a query: for a remote view it also binds the feed's stream to the renderer. A hidden
// view returns before that, so nothing is bound or reported ready until it is shown.
bool VideoView::hasRenderableFrame() {
  if (_disposed || !isVisible() || !_renderer || !_renderer->textureId()) return false;
  if (_feed && !webrtc::setSrcObjectSafe(*_renderer, _feed->stream)) return false;
  webrtc::StreamPtr stream;
  try {
    stream = _renderer->srcObject();
    if (!stream) return false;
    bool anyVideo = false, anyEnabled = false;
    for (const webrtc::TrackPtr& track : stream->getVideoTracks()) {
      anyVideo = true;
      anyEnabled = anyEnabled || webrtc::enabledSafe(*track);
    }
    // One enabled track is enough; with all of them off the view is not ready, whatever frame size
    // the renderer reports.
    if (!anyVideo || !anyEnabled) return false;
    const webrtc::FrameValue frame = _renderer->currentFrame();
    return std::trunc(frame.width) > 0 && std::trunc(frame.height) > 0;
  } catch (...) {
    return false;
  }
}

void VideoView::watchTick() {
  // This timer has fired, so its id is cleared before any return; otherwise watching() would
  // report a timer that is gone.
  _watch = 0;
  if (_disposed || _ready) return;
  if (hasRenderableFrame()) {
    kit::kitClock().cancelTimer(std::exchange(_timeout, 0));
    _ready = true;
    if (isVisible()) {
      updateSpinner();
      update();
    }
    emit readyChanged();
    return;
  }
  // Each tick arms just the next one, so the chain ends by itself once the view is ready or
  // disposed.
  _watch = kit::kitClock().startTimer(kSizeWatch, [this] { watchTick(); });
}

void VideoView::onTimeout() {
  _timeout = 0;
  if (_disposed || _ready || !isVisible()) return;
  _timedOut = true;
  updateSpinner();
  update();
}

bool VideoView::videoDisabled() const {
  // No renderer, no stream and an exception all count as not disabled, so the view shows its
  // loading state and not the disabled message.
  if (!_renderer) return false;
  try {
    const webrtc::StreamPtr stream = _renderer->srcObject();
    if (!stream) return false;
    return !webrtc::anyVideoEnabledSafe(*stream);
  } catch (...) {
    return false;
  }
}

bool VideoView::showsWhole() const {
  if (!_renderer) return false;
  return videoShownWhole(size(), _renderer->currentFrame(), _o.fit);
}

// The spinner turns only while one is drawn.
void VideoView::updateSpinner() {
  // Matches the two places where paintEvent() draws a spinner: no renderer, and a renderer still
  // waiting for its first frame.
  const bool spinning = !_disposed && (!attached() || showsLoadingLayer());
  if (spinning && !_spinner) {
    _spinner = kit::loopPhase(this, 1000, [this](qreal phase) {
      _phase = phase;
      update();
    });
  } else if (!spinning && _spinner) {
    delete _spinner;
  }
}

void VideoView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  p.fillRect(box, Qt::black);
  if (!_renderer) {
    paintCentredSpinner(p, box, _phase);
    return;
  }
  const webrtc::FrameValue value = _renderer->currentFrame();
  paintVideoFrame(p, box, _renderer->frame(), value.rotation, _mirror, videoShownWhole(box.size(), value, _o.fit));
  const AppLocalizations l10n = textsFor(this);
  // The layers cover the frame painted above. Disabled is tested before loading, so a disabled
  // video without a frame shows the icon and not the spinner.
  if (videoDisabled()) {
    paintStateLayer(p, box, 48, l10n.videoDisabled(), kit::Icon::videocamOff, this);
  } else if (!_ready && !_timedOut) {
    p.fillRect(box, Qt::black);
    paintCentredSpinner(p, box, _phase);
  }
  if (showsNotLoading()) paintStateLayer(p, box, 80, l10n.videoNotLoading(), kit::Icon::none, this);
}

void VideoView::placePill() {
  if (_pill) _pill->setGeometry(corneredPillRect(size(), _pill->sizeHint(), _o.nameLeading));
}

void VideoView::resizeEvent(QResizeEvent*) { placePill(); }

void VideoView::showEvent(QShowEvent*) {
  // A view shown after a watcher tick while hidden checks at the next tick.
  updateSpinner();
}

void VideoView::mouseReleaseEvent(QMouseEvent* e) {
  // Without the viewer the tap belongs to the view's holder (the floating tile's tap).
  if (!_fullscreen) {
    e->ignore();
    return;
  }
  // A press that is dragged out of the view still delivers its release here, so the position is
  // checked before it counts as a tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) showFullscreen();
}

void VideoView::showFullscreen() {
  if (!_renderer || _viewer) return;
  QWidget* top = window();
  _viewer = new FullscreenVideo(_renderer, _mirror, _o.displayName, top);
}

// ---- surface ----

kit::ThemeData CallSurface::schemeFor(const QWidget* context) {
  const kit::ThemeData app = kit::ThemeData::of(context);
  kit::ThemeData dark = kit::ThemeData::dark();
  dark.colors.primary = app.colors.primary;
  dark.colors.onPrimary = app.colors.onPrimary;
  return dark;
}

namespace {

// The border drawn over the content.
class SurfaceBorder : public QWidget {
 public:
  explicit SurfaceBorder(CallSurface* surface) : QWidget(surface), _surface(surface) {
    // The border lies above the content and would otherwise take its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = _surface->radius();
    // A pen 1 wide is centred on its path, so half a pixel inwards the line falls wholly inside
    // the widget. The radius shrinks by the same half to stay parallel to the edge, and the max
    // keeps a radius of 0 from going negative.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The corners outside the rounded shape take the window's colour: the
    // widget mask that clips the content has no soft edge.
    p.setPen(QPen(QColor(255, 255, 255, 31), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, std::max<qreal>(0, r - 0.5), std::max<qreal>(0, r - 0.5));
  }

 private:
  CallSurface* _surface;
};

}  // namespace

CallSurface::CallSurface(qreal radius, QWidget* parent) : QWidget(parent), _radius(radius) {
  setObjectName(QStringLiteral("CallSurface"));
  _border = new SurfaceBorder(this);
  applyScheme();
}

void CallSurface::setContent(QWidget* content, QMargins padding) {
  // The surface owns its content: a replaced widget is deleted, while passing the same one again
  // just changes the padding. Null leaves the surface empty.
  if (_content && _content != content) _content->deleteLater();
  _content = content;
  _padding = padding;
  if (content) {
    content->setParent(this);
    content->setGeometry(rect().marginsRemoved(_padding));
    content->show();
  }
  // A newly added child is stacked on top, so the border has to go back above it.
  _border->raise();
}

QSize CallSurface::sizeHint() const {
  if (!_content) return QSize();
  return _content->sizeHint().grownBy(_padding);
}

void CallSurface::applyScheme() {
  QWidget* above = parentWidget();
  // Read from the parent, because this widget carries the dark theme installed here; without a
  // parent, its own is all there is to read.
  kit::ThemeData::install(this, schemeFor(above ? above : this));
}

bool CallSurface::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) applyScheme();
  // The content's size changed: the holder lays the surface out again.
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(e);
}

void CallSurface::resizeEvent(QResizeEvent*) {
  if (_content) _content->setGeometry(rect().marginsRemoved(_padding));
  _border->setGeometry(rect());
  _border->raise();
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), _radius, _radius);
  // The mask also cuts child widgets, which the rounded fill in paintEvent() cannot do. It is
  // built from the current size and so renewed at every resize.
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void CallSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(kColor));
  p.drawRoundedRect(QRectF(rect()), _radius, _radius);
}

}  // namespace app::calls
