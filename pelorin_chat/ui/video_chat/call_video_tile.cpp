/*
 * Draws the small window of a minimised video call and keeps it in step with the session. Each
 * change of the session runs a rebuild, which picks one kind of content, settles the frame that
 * gives the tile its proportions, replaces the content view only if kind or feed changed, and then
 * lays everything out. Between those changes the watched renderer resizes the tile when its frame
 * value changes, and a separate one-second timer refreshes the duration. The chip and the status
 * strip lie above the content, and the floating host around the tile turns a tap into expanding
 * the call or skipping the farewell.
 */
#include "ui/video_chat/call_video_tile.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_small_views.h"
#include "ui/calls/call_video_view.h"
#include "ui/video_chat/call_animations.h"
#include "ui/video_chat/call_card.h"
#include "ui/video_chat/call_session.h"

namespace app::calls {

namespace {

using namespace std::chrono_literals;

constexpr int kStripHeight = 38;

// "Calling…" on a black-54 % chip.
class CallingChip : public QWidget {
 public:
  explicit CallingChip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CallTileCallingChip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QString text() const { return textsFor(this).calling() + QStringLiteral("…"); }
  kit::TextStyle style() const { return kit::TextStyle{11, 600, Qt::white, 1.2}.scaledFor(this); }
  // The chip for at most that width.
  QSize sizeFor(int maxWidth) const {
    // The 14 and 6 are the 7 px and 3 px insets that paintEvent takes off on each side, so the two
    // must change together. Unscaled, the height is 11 * 1.2 = 13.2, rounded up to 14, plus 6 =
    // 20. A very narrow tile gives width 0 instead of a negative one.
    const kit::TextStyle s = style();
    const int w = std::min(maxWidth, int(std::ceil(kit::textWidth(text(), s))) + 14);
    return QSize(std::max(0, w), int(std::ceil(s.size * 1.2)) + 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 138));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    kit::paintText(p, QRectF(rect()).adjusted(7, 3, -7, -3), text(), style(), Qt::AlignLeading | Qt::AlignVCenter);
  }
};

// The band along the bottom: the timer, the own microphone and camera state, the end button.
class StatusStrip : public QWidget {
 public:
  explicit StatusStrip(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("CallTileStatusStrip")); }
  bool micOff = false;
  bool cameraOn = false;
  int iconsRight = 0;  // where the icons end (left of the end button)

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 255));
    p.fillRect(rect(), shade);
    // Icons are placed from right to left. With iconsRight at 120 the camera icon starts at 104
    // and the microphone icon, drawn only when muted, at 84. The camera icon is drawn in both
    // states.
    qreal x = iconsRight - 16;
    const qreal y = (height() - 16) / 2.0;
    kit::paintIcon(p, cameraOn ? kit::Icon::videocam : kit::Icon::videocamOff, QRectF(x, y, 16, 16), Qt::white);
    if (micOff) {
      x -= 4 + 16;
      kit::paintIcon(p, kit::Icon::micOff, QRectF(x, y, 16, 16), Qt::white);
    }
  }
};

}  // namespace

// Returns null for an empty list, so callers have to check.
RemoteFeedPtr callTilePickFeed(const QList<RemoteFeedPtr>& feeds) {
  for (const RemoteFeedPtr& f : feeds) {
    if (f->videoActive) return f;
  }
  return feeds.isEmpty() ? nullptr : feeds.first();
}

// ---- timer ----

CallTileTimer::CallTileTimer(std::shared_ptr<CallSession> session, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CallTileTimer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _text = new CallTimerText(std::move(session), kit::TextStyle{12, 600, Qt::white}, this);
  _timer = kit::kitClock().startTimer(1s, [this] { tick(); });
}

// The timer's callback holds a bare this, so it has to be cancelled before the widget goes.
CallTileTimer::~CallTileTimer() { kit::kitClock().cancelTimer(_timer); }

void CallTileTimer::tick() {
  // Each tick starts the next timer and stores its id, so _timer names the pending one that the
  // destructor cancels. A hidden tile keeps ticking but leaves its text alone.
  _timer = kit::kitClock().startTimer(1s, [this] { tick(); });
  if (isVisible()) _text->refresh();
}

QSize CallTileTimer::sizeHint() const { return _text->sizeHint(); }

void CallTileTimer::resizeEvent(QResizeEvent*) { _text->setGeometry(rect()); }

// ---- tile ----

CallVideoTile::CallVideoTile(std::shared_ptr<CallSession> session, QWidget* parent)
    : QWidget(parent), _session(std::move(session)) {
  setObjectName(QStringLiteral("CallVideoTile"));
  auto* surface = new CallSurface(kRadius, this);
  _surface = surface;
  auto* stack = new QWidget;
  surface->setContent(stack);
  _chip = new CallingChip(stack);
  _strip = new StatusStrip(stack);
  _end = new VideoRoomControlButton({}, _strip);
  _end->setObjectName(QStringLiteral("CallTileEnd"));
  connect(_session.get(), &CallSession::changed, this, &CallVideoTile::rebuild);
  // The session signals changes only, so the first content has to be built here.
  rebuild();
}

// Cut here, while the members still exist, because the connected lambda reads _sizeSource and
// writes _frame.
CallVideoTile::~CallVideoTile() { QObject::disconnect(_sizeWatch); }

// Asks about visibility relative to the tile, so the answer also holds while the tile itself is
// not on screen.
bool CallVideoTile::showsCallingChip() const { return _chip->isVisibleTo(this); }
QString CallVideoTile::callingChipText() const { return static_cast<CallingChip*>(_chip)->text(); }
bool CallVideoTile::showsTimer() const { return _timer != nullptr; }

// Depends on _frame alone, so _frame must be settled before this is asked; rebuild and the frame
// watch both do it in that order.
QSize CallVideoTile::sizeHint() const {
  const QSizeF box = VideoView::boxFor(_frame, kShortSide);
  return QSize(int(std::round(box.width())), int(std::round(box.height())));
}

void CallVideoTile::follow(const webrtc::RendererPtr& renderer) {
  // Runs on every rebuild; the same renderer keeps its connection. A different one drops the old
  // watch first, and null leaves no watch at all.
  if (renderer == _sizeSource) return;
  QObject::disconnect(_sizeWatch);
  _sizeSource = renderer;
  if (renderer) {
    _sizeWatch = connect(renderer.get(), &webrtc::VideoRenderer::frameValueChanged, this, [this] {
      if (!_sizeSource) return;
      _frame = _sizeSource->currentFrame();
      // A frame without a width or height has no aspect to size the tile by, so it counts as no
      // frame.
      if (_frame->width <= 0 || _frame->height <= 0) _frame = std::nullopt;
      updateGeometry();
      resize(sizeHint());
      // Called directly as well, since a resize to the size the tile already has brings no
      // resizeEvent.
      place();
    });
  }
}

void CallVideoTile::rebuild() {
  CallSession& s = *_session;
  const std::shared_ptr<IVideoRoomController>& controller = s.controller();
  // Feed, own camera and calling chip are shown only in a joined call that has not ended;
  // everything below builds on this.
  const bool live = controller->joined() && !s.ended();
  const RemoteFeedPtr feed = live ? callTilePickFeed(controller->remoteFeeds()) : nullptr;
  const bool ownShown = live && !feed && controller->isCameraEnabled();
  webrtc::RendererPtr sizeSource;
  if (feed && feed->videoActive && feed->source) {
    sizeSource = feed->source->rendererPtr();
  } else if (ownShown) {
    if (std::shared_ptr<RendererVideoSource> local = controller->localVideoSource()) sizeSource = local->rendererPtr();
  }
  follow(sizeSource);
  // With reduced motion there is no puff, and a farewell falls through to the plain farewell view
  // below.
  const std::optional<DepartingFeed<RemoteFeedPtr>> farewellVideo =
      kit::Motion::reduced() ? std::nullopt : s.farewellVideo();
  // The frozen last frame comes before any running source, so the tile keeps the shape of the
  // picture that is fading out.
  if (farewellVideo && farewellVideo->lastFrame) {
    _frame = farewellVideo->lastFrame;
  } else if (sizeSource) {
    _frame = sizeSource->currentFrame();
  } else {
    _frame = std::nullopt;
  }
  if (_frame && (_frame->width <= 0 || _frame->height <= 0)) _frame = std::nullopt;

  Content kind;
  std::optional<qint64> feedKey;
  // The farewell cases are tested before live: an ended call is not live and would otherwise show
  // the spinner.
  if (farewellVideo) {
    kind = Content::puff;
    feedKey = farewellVideo->feed ? std::optional(farewellVideo->feed->id) : std::nullopt;
  } else if (s.inFarewell()) {
    kind = Content::farewell;
  } else if (!live) {
    kind = Content::spinner;
  } else if (feed) {
    kind = feed->videoActive ? Content::feedVideo : Content::cameraOff;
    // The feed's id is part of the comparison below. When feed 7 gives way to feed 9 the kind
    // stays feedVideo, and only the id tells that a new view is needed.
    feedKey = feed->id;
  } else if (ownShown) {
    kind = Content::ownCamera;
  } else {
    kind = Content::avatar;
  }

  QWidget* stack = static_cast<CallSurface*>(_surface)->content();
  // Taken after _frame is settled; the camera-off card and the final resize use the same size.
  const QSize size = sizeHint();
  // _content starts as avatar, so without _built a first rebuild that also wants the avatar would
  // find nothing changed and create no view.
  if (!_built || kind != _content || feedKey != _contentFeed) {
    if (_view) _view->deleteLater();
    QWidget* view = nullptr;
    switch (kind) {
      case Content::puff: {
        QWidget* shown = farewellVideo->showVideo && farewellVideo->feed
                             ? static_cast<QWidget*>(VideoView::remote(farewellVideo->feed, false))
                             : new QWidget;
        view = new CallPuff(shown);
        break;
      }
      case Content::farewell:
        view = new CallFarewell(!s.shownName().isEmpty() ? s.shownName() : s.initParams().peerName,
                                !s.shownAvatarUrl().isEmpty() ? s.shownAvatarUrl() : s.initParams().peerAvatarUrl, 56);
        break;
      case Content::spinner:
        view = new CallCardSpinner(22);
        break;
      case Content::feedVideo:
        view = VideoView::remote(feed, false, {.fit = VideoViewFit::cover});
        break;
      case Content::cameraOff:
        view = new CameraOffCard(CameraOffCard::Options{feed->name, feed->avatarUrl.value_or(QString()), QSizeF(size), 0, 56, false});
        break;
      case Content::ownCamera:
        view = VideoView::local(controller);
        break;
      case Content::avatar:
        view = new CallAvatar(s.displayName(), s.displayAvatarUrl(), 56);
        break;
    }
    view->setParent(stack);
    // A tap anywhere on the tile is the host's.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // setParent hides a widget, so it has to be shown again explicitly.
    view->show();
    _view = view;
    _content = kind;
    _contentFeed = feedKey;
    // The new view was added last and would cover its siblings, so the chip and then the strip are
    // lifted above it again.
    _chip->raise();
    _strip->raise();
  } else if (auto* video = qobject_cast<VideoView*>(_view.data())) {
    // Same kind and feed: the existing view is brought up to date instead of being replaced.
    video->sync();
  } else if (auto* puff = qobject_cast<CallPuff*>(_view.data())) {
    // The frozen frame goes once the teardown began; the puff runs on.
    if (!farewellVideo->showVideo && qobject_cast<VideoView*>(puff->child())) puff->child()->hide();
  }
  _built = true;

  // Chip and strip.
  _chip->setVisible(live && s.waitingForAnswer());
  auto* strip = static_cast<StatusStrip*>(_strip);
  // The timer exists only while the session has a connection time. _timer is a QPointer and turns
  // null by itself on delete, which showsTimer and place rely on.
  if (s.connectedAt() && !_timer) {
    _timer = new CallTileTimer(_session, _strip);
    _timer->show();
  } else if (!s.connectedAt() && _timer) {
    delete _timer;
  }
  if (_timer) _timer->text()->refresh();
  // Kept in the tile as well as in the strip, because place needs _micOff to work out the room
  // left for the timer.
  _micOff = !controller->isMicrophoneEnabled();
  _cameraOn = controller->isCameraEnabled();
  strip->micOff = _micOff;
  strip->cameraOn = _cameraOn;
  const AppLocalizations l10n = textsFor(this);
  // The strip's icons are only painted, so this text is what assistive tools can read of them.
  _strip->setAccessibleDescription((_micOff ? l10n.callMicMuted() + QStringLiteral(", ") : QString()) +
                                   (_cameraOn ? l10n.callCameraOn() : l10n.callCameraOff()));
  VideoRoomControlButton::Options end = callEndButtonOptions(_session, 14, 6);
  _end->setOptions(end);
  updateGeometry();
  resize(size);
  // Needed even when the size is unchanged: a new view, a new timer or a switched microphone also
  // alters the layout.
  place();
}

void CallVideoTile::resizeEvent(QResizeEvent*) { place(); }

void CallVideoTile::place() {
  _surface->setGeometry(rect());
  QWidget* stack = static_cast<CallSurface*>(_surface)->content();
  if (!stack) return;
  stack->setGeometry(_surface->rect());
  const QSize size = this->size();
  if (_view) {
    switch (_content) {
      case Content::puff:
      case Content::farewell:  // the smoke reaches past the avatar
      case Content::feedVideo:
      case Content::ownCamera:
        _view->setGeometry(QRect(QPoint(0, 0), size));
        break;
      case Content::cameraOff:
        static_cast<CameraOffCard*>(_view.data())->setCardSize(QSizeF(size));
        _view->move(0, 0);
        break;
      // Spinner and avatar keep their own size and are centred. A hint 56 wide in a tile 160 wide
      // starts at x = 52.
      default: {
        const QSize hint = _view->sizeHint();
        _view->setGeometry(QRect(QPoint((size.width() - hint.width()) / 2, (size.height() - hint.height()) / 2), hint));
      }
    }
  }
  auto* chip = static_cast<CallingChip*>(_chip);
  chip->setGeometry(QRect(QPoint(6, 6), chip->sizeFor(size.width() - 12)));
  _strip->setGeometry(0, size.height() - kStripHeight, size.width(), kStripHeight);
  const QSize endSize = _end->sizeHint();
  _end->setGeometry(size.width() - 6 - endSize.width(), (kStripHeight - endSize.height()) / 2, endSize.width(), endSize.height());
  auto* strip = static_cast<StatusStrip*>(_strip);
  // Read from the end button, so it has to follow the button's setGeometry. The button is a child
  // of the strip and its x counts from the strip's left edge.
  strip->iconsRight = _end->x() - 6;
  if (_timer) {
    const int iconsWidth = 16 + (_micOff ? 20 : 0);
    // The 8 is the left margin and the 4 the gap before the icons. With iconsRight at 120 the
    // timer gets 120 - 16 - 12 = 92 px, or 72 when the muted microphone takes 20 more; it does not
    // go below 0.
    const int free = std::max(0, strip->iconsRight - iconsWidth - 8 - 4);
    _timer->setGeometry(8, (kStripHeight - _timer->sizeHint().height()) / 2, free, _timer->sizeHint().height());
  }
  // The strip's flags and iconsRight are plain fields, and setting them does not repaint it.
  _strip->update();
}

// ---- host ----

namespace {

CallFloatingHost::Options tileHostOptions(const std::shared_ptr<CallSession>& session,
                                          std::shared_ptr<CallFloatingPlacement> placement) {
  CallFloatingHost::Options o;
  o.placement = std::move(placement);
  o.snaps = true;
  o.respectsInsets = true;
  o.cursor = Qt::PointingHandCursor;
  // The tap callback stored in the host's options must not own the session, so it locks a weak
  // pointer on each tap. If the session is gone, the tap goes to expand.
  std::weak_ptr<CallSession> weak = session;
  o.onTap = [weak] {
    std::shared_ptr<CallSession> s = weak.lock();
    if (s && s->inFarewell()) {
      s->skipFarewell();
    } else {
      CallPresenter::expand();
    }
  };
  return o;
}

}  // namespace

CallVideoTileHost::CallVideoTileHost(std::shared_ptr<CallSession> session, std::shared_ptr<CallFloatingPlacement> placement,
                                     QWidget* parent)
    : CallFloatingHost(nullptr, tileHostOptions(session, std::move(placement)), parent) {
  setObjectName(QStringLiteral("CallVideoTileHost"));
  // The base class is built with no child because the tile can only be created afterwards. The
  // session is moved here last; building the options only borrowed it.
  _tile = new CallVideoTile(std::move(session));
  setChild(_tile);
}

}  // namespace app::calls
