/*
 * Shows a call as one page and keeps it in step with its CallSession. A change signal runs
 * refresh, which picks a view from the session's state, rebuilds the widgets if the view differs,
 * then updates their contents and places them by hand. The widgets of a view hang under one body,
 * and the member pointers to them hold until clearView deletes it. Remote tiles are kept between
 * updates by feed id and form, so a running video survives other feeds coming and going. Buttons
 * reach the session through weak pointers and so do not keep the call alive.
 */
#include "ui/video_chat/video_room_page.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/files/file_helpers.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/audio_call_controls.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_small_views.h"
#include "ui/calls/call_video_view.h"
#include "ui/calls/small_video.h"
#include "ui/use_cases/room_links.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_session.h"
#include "ui/video_chat/video_room_layout.h"

namespace app {

namespace {

// The self-view's label in every language.
const QString kMe = QStringLiteral("Я");
constexpr QRgb kCallRed = 0xFFDE3B3B;
// Alpha 0xB3 is 179 of 255, about 70 %.
constexpr QRgb kWhite70 = 0xB3FFFFFF;

// An already finished task. The command handlers below are plain lambdas that return a task, so
// they need something to return when the session is gone.
QCoro::Task<> nothing() { co_return; }

// The form is half of a tile's key in RoomTiles::sync, so a feed that changes form gets a new
// widget. audioForm and farewellForm both make an AudioTile, yet count as different tiles.
enum TileForm { videoForm = 0, audioForm = 1, departedForm = 2, farewellForm = 3 };

// The black tile with its 1-point white border at 16 %, its content clipped to the corners.
class TileBorder : public QWidget {
 public:
  // The border lies over the whole tile, so it must let clicks through to the content below.
  TileBorder(qreal radius, QWidget* parent) : QWidget(parent), _radius(radius) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The corners outside the rounding take the page's black: the content
    // looks clipped without a widget mask (masks make every repaint slow).
    if (_radius > 0) {
      // Each corner: the square less its quarter circle.
      const qreal r = _radius, w = width(), h = height();
      // One path holds the four corner pieces. Each runs from the corner along an edge to where
      // the rounding starts, then back along the arc. Qt measures arc angles counter-clockwise
      // from three o'clock, so the top left arc starts at 90 and sweeps 90 to the left edge.
      QPainterPath corners;
      corners.moveTo(0, 0);
      corners.lineTo(r, 0);
      corners.arcTo(QRectF(0, 0, 2 * r, 2 * r), 90, 90);
      corners.closeSubpath();
      corners.moveTo(w, 0);
      corners.lineTo(w, r);
      corners.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 0, 90);
      corners.closeSubpath();
      corners.moveTo(w, h);
      corners.lineTo(w - r, h);
      corners.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 270, 90);
      corners.closeSubpath();
      corners.moveTo(0, h);
      corners.lineTo(0, h - r);
      corners.arcTo(QRectF(0, h - 2 * r, 2 * r, 2 * r), 180, 90);
      corners.closeSubpath();
      p.fillPath(corners, Qt::black);
    }
    p.setPen(QPen(QColor(255, 255, 255, 41), 1));
    // The pen is centred on the path, so the half-point inset keeps the 1-point line wholly inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
  }

 private:
  qreal _radius;
};

// A tile of two layers: one content widget that fills it and a TileBorder kept above. A subclass
// that adds a layer of its own must raise it after placeContent, which lifts the border to the top
// each time it runs.
class RoundedTile : public QWidget {
 public:
  RoundedTile(qreal radius, QWidget* parent = nullptr) : QWidget(parent), _radius(radius) {
    _border = new TileBorder(radius, this);
  }
  qreal radius() const { return _radius; }
  void setContent(QWidget* content) {
    _content = content;
    content->setParent(this);
    // setParent hides a widget, so it has to be shown again.
    content->show();
    placeContent();
  }
  QWidget* content() const { return _content; }

 protected:
  // Black under a tile without content (the content paints its own).
  void paintEvent(QPaintEvent*) override {
    if (_content) return;
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
  }
  void resizeEvent(QResizeEvent*) override { placeContent(); }
  // The content fills the tile; the border is drawn over it.
  void placeContent() {
    if (_content) _content->setGeometry(rect());
    _border->setGeometry(rect());
    _border->raise();
  }

 private:
  qreal _radius;
  // Becomes null if the content is deleted elsewhere, and the tile then paints itself black again.
  QPointer<QWidget> _content;
  TileBorder* _border;
};

// A remote feed's video with the camera-off layer while its video is not active.
class RemoteTile : public RoundedTile {
 public:
  RemoteTile(RemoteFeedPtr feed, bool first, bool fullscreen, calls::VideoViewFit fit, qreal radius)
      : RoundedTile(radius), _feed(std::move(feed)) {
    setObjectName(QStringLiteral("RemoteTile"));
    _video = calls::VideoView::remote(_feed, fullscreen, {.displayName = _feed->name, .fit = fit, .nameLeading = first ? 48 : 0});
    setContent(_video);
    // Set before sync, so that sync finds no change and does not set again the options the view
    // was just made with.
    _first = first;
    sync(first);
  }
  calls::VideoView* video() const { return _video; }
  const RemoteFeedPtr& feed() const { return _feed; }
  QWidget* cameraOffLayer() const { return _off; }
  calls::CameraOffCard* cameraOffCard() const { return _card; }
  // The first tile's name pill moves for the minimise button.
  void sync(bool first) {
    if (first != _first) {
      _first = first;
      calls::VideoViewOptions o = _video->options();
      o.nameLeading = first ? 48 : 0;
      _video->setOptions(o);
    }
    _video->sync();
    if (!_feed->videoActive && !_off) {
      _off = new QWidget(this);
      _off->setObjectName(QStringLiteral("CameraOffLayer"));
      // The layer is opaque, so the last picture of the video does not show around the card.
      _off->setAutoFillBackground(true);
      QPalette pal = _off->palette();
      pal.setColor(QPalette::Window, Qt::black);
      _off->setPalette(pal);
      _card = new calls::CameraOffCard({.name = _feed->name, .avatarUrl = _feed->avatarUrl.value_or(QString()).trimmed(),
                                        .size = QSizeF(120, 120.0 * 16 / 9), .radius = 12, .avatarSize = 64, .showBadge = true},
                                       _off);
      _off->show();
    } else if (_feed->videoActive && _off) {
      // The card is a child of the layer and goes with it, so both pointers are cleared together.
      delete _off;
      _off = nullptr;
      _card = nullptr;
    }
    placeLayer();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    // The base class goes first because it raises the border; placeLayer then puts the camera-off
    // layer above both video and border.
    RoundedTile::resizeEvent(e);
    placeLayer();
  }

 private:
  void placeLayer() {
    if (!_off) return;
    _off->setGeometry(rect());
    _off->raise();
    // The card moves and shrinks with the tile. A first tile of 120 × 120 leaves 96 × 60 after the
    // insets, so the 9:16 card becomes 33.75 × 60.
    const QRectF card = cameraOffCardRect(QSizeF(size()), _first);
    _card->setCardSize(card.size());
    _card->setGeometry(card.toRect());
  }
  RemoteFeedPtr _feed;
  calls::VideoView* _video = nullptr;
  QWidget* _off = nullptr;
  calls::CameraOffCard* _card = nullptr;
  bool _first = false;
};

// A participant of an audio call (or a departing feed without video): the
// avatar centred and the cornered name pill.
class AudioTile : public RoundedTile {
 public:
  AudioTile(const RemoteFeedPtr& feed) : RoundedTile(12), _name(feed->name), _url(feed->avatarUrl.value_or(QString()).trimmed()) {
    setObjectName(QStringLiteral("AudioTile"));
    _pill = new calls::ClientNamePill(_name, this);
    rebuildAvatar();
  }
  calls::CallAvatar* avatar() const { return _avatar; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    RoundedTile::resizeEvent(e);
    // The avatar takes its size when it is made, so a new size means a new avatar. Between resizes
    // that give the same size, for example in large tiles held at 120, the widget is kept.
    if (!_avatar || _avatar->avatarSize() != audioTileAvatarSize(QSizeF(size()))) rebuildAvatar();
    const QSize hint = _avatar->sizeHint();
    _avatar->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    _pill->setGeometry(calls::corneredPillRect(size(), _pill->sizeHint()));
    // The base class has just raised the border, and a rebuilt avatar is stacked above older
    // children, so the pill has to be lifted again.
    _pill->raise();
  }

 private:
  void rebuildAvatar() {
    // Deleting null does nothing, so this also serves the first call from the constructor.
    delete _avatar;
    _avatar = new calls::CallAvatar(_name, _url, audioTileAvatarSize(QSizeF(size())), std::nullopt, this);
    _avatar->show();
  }
  QString _name, _url;
  calls::CallAvatar* _avatar = nullptr;
  calls::ClientNamePill* _pill = nullptr;
};

// The phone outline of the waiting view's status row, white at 70 %.
class PhoneIcon : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(p, kit::Icon::phone, QRectF(rect()), QColor::fromRgba(kWhite70));
  }
};

// The round 40 × 40 minimise button, black at 45 %.
class MinimizeButton : public QAbstractButton {
 public:
  explicit MinimizeButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("CallMinimizeButton"));
    setFixedSize(40, 40);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawEllipse(QRectF(rect()));
    kit::paintIcon(p, kit::Icon::closeFullscreen, QRectF(10, 10, 20, 20), Qt::white);
  }
};

// The lines argument picks a mode. With 1 the text stays on one line and its width is ignored by
// the layout, so a long name cannot widen the page; above 1 it wraps; with 0 it stays on one line
// and keeps its natural width.
QLabel* whiteLabel(const QString& text, qreal size, int weight, QRgb color, int lines) {
  auto* label = new QLabel(text);
  QFont font = kit::TextStyle{.size = size, .weight = weight}.font();
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
  label->setPalette(pal);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(lines > 1);
  if (lines == 1) label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  return label;
}

// A vertical scroll area on the page's black, without a frame.
QScrollArea* blackScrollArea(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area leaves the content's size alone: layoutTiles and placeWaiting set it
  // themselves, and their scroll decisions rest on that size.
  scroll->setWidgetResizable(false);
  QPalette pal = scroll->palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::Base, Qt::black);
  scroll->setPalette(pal);
  scroll->viewport()->setPalette(pal);
  scroll->viewport()->setAutoFillBackground(true);
  return scroll;
}

// "Call ended", with " · " and the duration once the call had connected.
QString callEndedLabel(const AppLocalizations& t, const CallSession& session) {
  QString text = t.callEnded();
  // The duration is added only if a connection time exists, so a call that never connected does
  // not show a zero clock.
  if (session.connectedAt()) text += QStringLiteral(" · ") + kit::formatClockDuration(session.callDuration());
  return text;
}

}  // namespace

// ---- tiles ----

RoomTiles::RoomTiles(VideoRoomPage* page, bool audioTiles, QWidget* parent) : QWidget(parent), _page(page), _audio(audioTiles) {
  setObjectName(QStringLiteral("RoomTiles"));
  _scroll = blackScrollArea(this);
  _content = new QWidget;
  _content->setObjectName(QStringLiteral("RoomTilesContent"));
  _scroll->setWidget(_content);
  sync();
}

QList<QWidget*> RoomTiles::tileWidgets() const {
  QList<QWidget*> out;
  for (const QPointer<QWidget>& w : _order) {
    // Entries whose widget has been destroyed are skipped, so the list can be shorter than the
    // number of feeds.
    if (w) out << w.data();
  }
  return out;
}

// Matches the tiles to the session's current feeds. It looks up each feed by id and form, reuses
// the widget found or makes a new one, and collects them in feed order; whatever stays behind in
// the old map is retired. The new order is then laid out.
void RoomTiles::sync() {
  const CallSession& session = *_page->_session;
  const QList<RemoteFeedPtr> feeds = session.tileFeeds();
  const int n = int(feeds.size());
  std::map<std::pair<qint64, int>, QPointer<QWidget>> kept;
  QList<QPointer<QWidget>> order;
  for (int i = 0; i < n; ++i) {
    const RemoteFeedPtr& feed = feeds[i];
    const std::optional<DepartingFeed<RemoteFeedPtr>> departure = session.departureOf(feed);
    // A live feed takes the form of its call. A departing one in a video call stays videoForm
    // while its last frame is to be shown, which gives the same key and so keeps the same widget;
    // it then becomes departedForm, or farewellForm if there never was a frame.
    int form = _audio ? audioForm : videoForm;
    if (departure) {
      if (_audio) form = farewellForm;
      else if (departure->lastFrame) form = departure->showVideo ? videoForm : departedForm;
      else form = farewellForm;
    }
    const std::pair<qint64, int> key{feed->id, form};
    QPointer<QWidget> tile;
    // A key can outlive its widget, so the pointer is tested too; a dead entry leads to a new
    // tile.
    if (auto it = _byKey.find(key); it != _byKey.end() && it->second) tile = it->second;
    const bool first = i == 0;
    if (!tile) {
      switch (form) {
        case videoForm: {
          // A lone live feed fills the page: square corners and the automatic fit. Next to others,
          // or when departing, a tile has 12-point corners and covers its cell.
          const bool single = n == 1 && !departure;
          tile = new RemoteTile(feed, first, departure ? false : !single, single ? calls::VideoViewFit::automatic : calls::VideoViewFit::cover,
                                single ? 0 : 12);
          ++_page->_videoViewsMade;
          break;
        }
        case departedForm:
          // An empty widget that holds the departed feed's place, so the other tiles do not move
          // while the feed is still listed.
          tile = new QWidget;
          tile->setObjectName(QStringLiteral("DepartedTile"));
          break;
        default:
          tile = new AudioTile(feed);
          break;
      }
      // The new tile has no parent until here. Setting the parent hides it, hence the show that
      // follows.
      tile->setParent(_content);
      tile->show();
    } else if (auto* remote = dynamic_cast<RemoteTile*>(tile.data())) {
      // Only remote video tiles follow their feed after creation; an AudioTile copies the name and
      // picture address in its constructor.
      remote->sync(first);
    }
    kept[key] = tile;
    order << tile;
  }
  for (auto& [key, tile] : _byKey) {
    // Gone from view at once; deleted once the event that removed it is over.
    if (tile && !kept.contains(key)) {
      tile->hide();
      tile->deleteLater();
    }
  }
  // Replaced only after the loop above, which needs the old map to find the tiles that dropped
  // out.
  _byKey = std::move(kept);
  _order = std::move(order);
  layoutTiles();
}

void RoomTiles::resizeEvent(QResizeEvent*) { layoutTiles(); }

void RoomTiles::layoutTiles() {
  _scroll->setGeometry(rect());
  const RoomTileLayout layout = roomTileLayout(int(_order.size()), QSizeF(size()));
  _scroll->setVerticalScrollBarPolicy(layout.scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Rounded up so that a fractional height does not cut the last row: 1000.3 becomes 1001.
  _content->resize(width(), int(std::ceil(layout.contentHeight)));
  // The order decides the place: tile i takes rectangle i, in content coordinates, so scrolling
  // needs no new layout.
  for (int i = 0; i < _order.size() && i < layout.tiles.size(); ++i) {
    if (_order[i]) _order[i]->setGeometry(layout.tiles[i].toRect());
  }
}

// ---- page ----

VideoRoomPage::VideoRoomPage(std::shared_ptr<CallSession> session, VideoRoomPagePorts ports, QWidget* parent)
    : QWidget(parent), _session(std::move(session)), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("VideoRoomPage"));
  // Promises Qt that each paint covers the whole widget, which paintEvent keeps by filling it
  // black. Drawing only part of the page there would leave stale pixels.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Only a call that starts out waiting for its peer needs the wave. The animation belongs to the
  // page, not to the waiting view, so its ticks must check that the avatar still exists.
  if (_session->initParams().waitingForPeer) {
    _wave = new QVariantAnimation(this);
    _wave->setStartValue(0.0);
    _wave->setEndValue(1.0);
    _wave->setDuration(2000);
    _wave->setLoopCount(-1);
    connect(_wave, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      if (_waitingAvatar) _waitingAvatar->setWaveValue(v.toReal());
    });
    _wave->start();
  }
  // From here on the session drives the page: nothing in the views polls it.
  connect(_session.get(), &CallSession::changed, this, &VideoRoomPage::refresh);
  // The page is not popped: a back action or a pop request minimises the call.
  QMetaObject::invokeMethod(
      this,
      [self = QPointer<VideoRoomPage>(this)] {
        // This runs from the event loop after the constructor, because a page under construction
        // need not be inside a route yet. The page may be gone again by then.
        if (!self) return;
        if (kit::Route* route = kit::Route::of(self)) {
          // The blocker and the connection work as a pair: the route refuses to pop, and its
          // refusal signal turns the back action into a minimise.
          route->addPopBlocker(self);
          connect(route, &kit::Route::popRefused, self, [self] {
            if (self) self->minimize();
          });
        }
      },
      Qt::QueuedConnection);
  // Builds the first view without waiting for a change signal.
  refresh();
}

VideoRoomPage::~VideoRoomPage() {
  kit::OrientationLock::restoreDefault();
  // Cut before the members go, so that a late change of the session cannot reach a half-destroyed
  // page.
  disconnect(_session.get(), nullptr, this, nullptr);
  if (kit::Route* route = kit::Route::of(this)) route->removePopBlocker(this);
}

// Chooses the view from the session state alone. Outside a joined, running call only the farewell
// shows more than the progress box. In a video call remote tiles come before waiting, so an early
// feed is shown at once; an audio call checks waiting first and then shows the audio view for any
// number of feeds.
VideoRoomPage::View VideoRoomPage::viewFor(const CallSession& s) {
  const bool video = s.initParams().video;
  if (!s.joined() || s.ended()) {
    if (!s.inFarewell()) return View::progress;
    if (!video) return View::audio;
    for (const RemoteFeedPtr& feed : s.tileFeeds()) {
      // One departing feed with a last frame is enough to keep the tiles on screen; without any,
      // the farewell falls back to the avatar scene.
      if (const auto d = s.departureOf(feed); d && d->lastFrame) return View::videoFarewell;
    }
    return View::farewellScene;
  }
  if (video) {
    if (!s.tileFeeds().isEmpty()) return View::tiles;
    return s.waitingForAnswer() ? View::waiting : View::ownCamera;
  }
  return s.waitingForAnswer() ? View::waiting : View::audio;
}

void VideoRoomPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

// The views are placed by hand, so each resize has to run the whole placement.
void VideoRoomPage::resizeEvent(QResizeEvent*) { place(); }

void VideoRoomPage::mouseReleaseEvent(QMouseEvent* e) {
  // A tap anywhere skips the farewell.
  if (_session->inFarewell() && (_view == View::audio || _view == View::videoFarewell || _view == View::farewellScene)) {
    _session->skipFarewell();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

// The order matters: the old view is cleared before _view changes, the new one is filled by
// updateView, and place comes last because size hints depend on the contents. If the view stays
// the same, its widgets are kept and only the last two steps run.
void VideoRoomPage::refresh() {
  const View next = viewFor(*_session);
  // _built forces the first build, even if the wanted view equals the initial value of _view.
  if (!_built || next != _view) {
    clearView();
    _view = next;
    buildView();
    _built = true;
  }
  updateView();
  place();
}

void VideoRoomPage::clearView() {
  // Deletes all widgets of the view in one go. The pointers that follow lead to its descendants,
  // so a new member of this kind must be cleared here too, or updateView and place would use a
  // dead widget.
  delete _body;
  _body = nullptr;
  _tiles = nullptr;
  _minimize = nullptr;
  _controls = nullptr;
  _selfView = nullptr;
  _waitingScroll = nullptr;
  _waitingContent = nullptr;
  _waitingBottom = nullptr;
  _waitingAvatar = nullptr;
  _cancel = nullptr;
  _status = _name = _subtitle = _participants = _audioBottom = nullptr;
  _audioControls = nullptr;
  _endCall = nullptr;
  _caption = nullptr;
  _controlsOpacity = 1;
  // The fade belongs to the page and outlives the body. It is stopped and the opacity set back to
  // 1, so the next audio view starts undimmed.
  if (_dim) _dim->stop();
}

QWidget* VideoRoomPage::makeMinimizeButton(QPointF origin) {
  auto* button = new MinimizeButton(_body);
  button->setToolTip(textsFor(this).callMinimize());
  connect(button, &QAbstractButton::clicked, this, [this] { minimize(); });
  // Only remembered here; placeOverlays turns it into a rectangle. An origin of (12, 12) puts the
  // button at (20, 12).
  _minimizeOrigin = origin;
  button->show();
  return button;
}

calls::VideoRoomBottomControls* VideoRoomPage::makeBottomControls() {
  auto* controls = new calls::VideoRoomBottomControls({}, _body);
  controls->show();
  return controls;
}

// Makes the self-view for the tiles and the waiting view. Only the waiting view asks for minimise
// reports, since there the space kept under the avatar depends on them.
calls::SmallVideo* VideoRoomPage::makeSelfView(bool reportsMinimised) {
  std::shared_ptr<IVideoRoomController> controller = _session->controller();
  calls::SmallVideoPorts ports;
  // Without a port the page assumes one camera.
  ports.countCameras = _ports.countCameras ? _ports.countCameras : []() -> QCoro::Task<int> { co_return 1; };
  // The callbacks hold the controller weakly, so a self-view that is still on screen does not
  // prolong its life. Each call locks it and does nothing, or returns no view, once it is gone.
  std::weak_ptr<IVideoRoomController> weak = controller;
  ports.switchCamera = [weak] {
    if (auto c = weak.lock()) fireAndForget(c->switchCamera(), QStringLiteral("VideoRoomPage/switchCamera"));
  };
  ports.localView = [weak](QWidget* parent) -> QWidget* {
    auto c = weak.lock();
    return c ? calls::VideoView::local(c, {.displayName = kMe}, parent) : nullptr;
  };
  std::function<void(bool)> onMinimised;
  if (reportsMinimised) {
    onMinimised = [this](bool on) {
      // The flag feeds previewReserve, so the page is placed again at once to release or take back
      // the space.
      _selfViewMinimised = on;
      place();
    };
  }
  const QString avatar = _ports.myAvatarUrl ? _ports.myAvatarUrl() : QString();
  auto* view = new calls::SmallVideo(kMe, avatar, ports, onMinimised, _body);
  view->setObjectName(QStringLiteral("SelfView"));
  // A minimised state is restored only in the waiting view; in the tiles view the self-view starts
  // at full size.
  view->setMinimised(_selfViewMinimised && reportsMinimised);
  view->show();
  return view;
}

calls::AudioCallControlsList* VideoRoomPage::makeAudioControls() {
  // Made without a parent: the bottom layout it is added to takes it over.
  auto* controls = new calls::AudioCallControlsList({});
  return controls;
}

// Creates the widgets of _view under a fresh body and sets the member pointers that view uses; the
// others stay null from clearView, and the update and place steps test for that.
void VideoRoomPage::buildView() {
  _body = new QWidget(this);
  _body->setObjectName(QStringLiteral("VideoRoomBody"));
  _body->show();
  switch (_view) {
    case View::progress: {
      auto* box = new calls::ProgressBox(_body);
      box->setObjectName(QStringLiteral("CallProgressBox"));
      box->show();
      break;
    }
    case View::tiles:
    case View::videoFarewell: {
      _tiles = new RoomTiles(this, false, _body);
      _tiles->show();
      if (_view == View::tiles) {
        _selfView = makeSelfView(false);
        // A single tile runs edge to edge, so the button starts at the page's corner; with more
        // tiles it moves in by 12, to the first tile's corner.
        _minimize = makeMinimizeButton(_session->tileFeeds().size() == 1 ? QPointF(0, 0) : QPointF(12, 12));
        _controls = makeBottomControls();
      } else {
        auto* caption = whiteLabel(callEndedLabel(textsFor(this), *_session), 14, 400, kWhite70, 1);
        caption->setObjectName(QStringLiteral("CallEndedCaption"));
        caption->setParent(_body);
        caption->show();
        _caption = caption;
      }
      break;
    }
    case View::ownCamera: {
      auto* own = calls::VideoView::local(_session->controller(),
                                          {.displayName = kMe, .fit = calls::VideoViewFit::automatic, .nameLeading = 48}, _body);
      own->setObjectName(QStringLiteral("OwnCameraFullScreen"));
      own->show();
      _minimize = makeMinimizeButton(QPointF(0, 0));
      _controls = makeBottomControls();
      break;
    }
    case View::waiting:
      buildWaiting();
      break;
    case View::audio:
      buildAudio();
      break;
    case View::farewellScene:
      buildFarewellScene();
      break;
  }
}

// Copies the session's current state into the widgets that exist. It runs after every change, so
// it must stay cheap and must not assume that anything differs from last time.
void VideoRoomPage::updateView() {
  if (_tiles) _tiles->sync();
  if (_controls) {
    std::shared_ptr<IVideoRoomController> c = _session->controller();
    std::weak_ptr<CallSession> weak = _session;
    calls::VideoRoomBottomControls::Inputs in;
    in.microphoneOn = c->isMicrophoneEnabled();
    in.cameraOn = c->isCameraEnabled();
    in.audioOnly = !_session->initParams().video;
    // The task comes from the session itself, so the button can follow the running action; without
    // a session it gets a finished one.
    in.onCommand = [weak](calls::VideoRoomCommand command) -> QCoro::Task<> {
      std::shared_ptr<CallSession> s = weak.lock();
      if (!s) return nothing();
      switch (command) {
        case calls::VideoRoomCommand::hangup:
          return s->hangup();
        case calls::VideoRoomCommand::toggleMicrophone:
          return s->toggleMicrophone();
        case calls::VideoRoomCommand::toggleVideo:
          return s->toggleCamera();
      }
      return nothing();
    };
    in.onInvite = [this] { inviteContact(); };
    in.onShareLink = [this] { shareLink(); };
    _controls->setInputs(in);
  }
  if (_selfView) _selfView->setCameraOn(_session->controller()->isCameraEnabled());
  // The feed count can change without a change of view, so the origin is worked out again here;
  // place, which follows in refresh, applies it.
  if (_minimize && _view == View::tiles) _minimizeOrigin = _session->tileFeeds().size() == 1 ? QPointF(0, 0) : QPointF(12, 12);
  if (_view == View::waiting) updateWaiting();
  if (_view == View::audio) updateAudio();
  // The cast holds because buildView sets _caption from a QLabel only.
  if (_caption) static_cast<QLabel*>(_caption)->setText(callEndedLabel(textsFor(this), *_session));
}

// The self-view and the minimise button over the view.
void VideoRoomPage::placeOverlays() {
  // The minimise button is raised after the self-view and so stays reachable if the two overlap.
  if (_selfView) {
    _selfView->setGeometry(_selfView->placementIn(_body->size()));
    _selfView->raise();
  }
  if (_minimize) {
    _minimize->setGeometry(minimizeButtonRect(_minimizeOrigin).toRect());
    _minimize->raise();
  }
}

void VideoRoomPage::place() {
  // A resize can arrive while there is no body.
  if (!_body) return;
  _body->setGeometry(rect());
  const QSize size = _body->size();
  // The progress box and the own-camera view have no member pointers, so they are found by object
  // name; renaming them would leave them unplaced.
  for (QWidget* child : _body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->objectName() == u"CallProgressBox" || child->objectName() == u"OwnCameraFullScreen") child->setGeometry(_body->rect());
  }
  if (_tiles) {
    _tiles->setGeometry(_body->rect());
    _tiles->lower();
  }
  if (_controls) {
    const QSize hint = _controls->sizeHint();
    // At least 12 stay free on each side. A hint of 400 in a body of 360 becomes 336 wide at x =
    // 12.
    const int w = std::min(hint.width(), std::max(0, size.width() - 24));
    _controls->setGeometry((size.width() - w) / 2, size.height() - 12 - hint.height(), w, hint.height());
    _controls->raise();
  }
  placeOverlays();
  if (_caption) {
    const int h = _caption->sizeHint().height();
    // Centred across with 24 on each side, halfway between the centre and the bottom.
    _caption->setGeometry(24, int(size.height() * 0.75 - h / 2.0), std::max(0, size.width() - 48), h);
    _caption->raise();
  }
  if (_view == View::waiting) placeWaiting();
  if (_view == View::audio || _view == View::farewellScene) {
    // Lays the column out at once. New texts can change it while the body keeps its size, and then
    // no resize would come.
    if (QLayout* layout = _body->layout()) layout->setGeometry(_body->rect());
  }
}

// ---- waiting view ----

void VideoRoomPage::buildWaiting() {
  const AppLocalizations t = textsFor(this);
  const VideoRoomInitParams& params = _session->initParams();
  _waitingScroll = blackScrollArea(_body);
  _waitingScroll->setObjectName(QStringLiteral("WaitingScroll"));
  _waitingContent = new QWidget;
  _waitingContent->setObjectName(QStringLiteral("WaitingContent"));
  auto* column = new QVBoxLayout(_waitingContent);
  column->setContentsMargins(0, 32, 0, 0);
  column->setSpacing(0);
  auto* statusRow = new QWidget;
  auto* row = new QHBoxLayout(statusRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* icon = new PhoneIcon;
  icon->setObjectName(QStringLiteral("WaitingPhoneIcon"));
  icon->setFixedSize(18, 18);
  const kit::TextStyle body = kit::ThemeData::of(this).text.bodyMedium.withColor(QColor::fromRgba(kWhite70));
  auto* calling = whiteLabel(t.calling(), body.size, body.weight, kWhite70, 0);
  calling->setObjectName(QStringLiteral("WaitingCalling"));
  // Fixed in width, so that the two stretches centre the icon, the word and the dots as one group.
  calling->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* dots = new calls::CallStatusDots(body);
  dots->setObjectName(QStringLiteral("WaitingDots"));
  row->addStretch(1);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  row->addSpacing(6);
  row->addWidget(calling, 0, Qt::AlignVCenter);
  row->addWidget(dots, 0, Qt::AlignVCenter);
  row->addStretch(1);
  column->addWidget(statusRow);
  // The gap is added along with the label, so a missing name leaves no hole; the subtitle does the
  // same.
  if (!params.peerName.isEmpty()) {
    auto* name = whiteLabel(params.peerName, 26, 600, 0xFFFFFFFF, 1);
    name->setObjectName(QStringLiteral("WaitingName"));
    name->setContentsMargins(24, 0, 24, 0);
    column->addSpacing(12);
    column->addWidget(name);
  }
  const QString subtitle = params.subtitle.value_or(QString());
  if (!subtitle.isEmpty()) {
    auto* sub = whiteLabel(subtitle, body.size, body.weight, kWhite70, 2);
    sub->setObjectName(QStringLiteral("WaitingSubtitle"));
    sub->setContentsMargins(32, 0, 32, 0);
    column->addSpacing(6);
    column->addWidget(sub);
  }
  column->addSpacing(32);
  _waitingAvatar = new calls::WaitingCallAvatar(params.peerName, params.peerAvatarUrl);
  _waitingAvatar->setObjectName(QStringLiteral("WaitingAvatar"));
  // The avatar's cell takes the spare height while the avatar stays at its top, so extra space
  // gathers below it, where the self-view sits.
  column->addWidget(_waitingAvatar, 1, Qt::AlignHCenter | Qt::AlignTop);
  _waitingScroll->setWidget(_waitingContent);

  _waitingBottom = new QWidget(_body);
  _waitingBottom->setObjectName(QStringLiteral("WaitingBottom"));
  auto* bottom = new QVBoxLayout(_waitingBottom);
  bottom->setContentsMargins(0, 16, 0, 0);
  bottom->setSpacing(0);
  if (!params.video) {
    _audioControls = makeAudioControls();
    bottom->addWidget(_audioControls);
    bottom->addSpacing(16);
  }
  auto* cancel = new kit::PrimaryButton(
      kit::PrimaryButton::Options{.label = t.cancel(), .icon = kit::Icon::callEnd, .background = QColor::fromRgba(kCallRed),
                                  .margin = QMargins(12, 0, 12, 12), .applicationCopy = true});
  cancel->setObjectName(QStringLiteral("WaitingCancel"));
  std::weak_ptr<CallSession> weak = _session;
  cancel->setOnPressedAsync([weak]() -> QCoro::Task<> {
    if (auto s = weak.lock()) return s->cancelWaiting();
    return nothing();
  });
  bottom->addWidget(cancel);
  _cancel = cancel;
  _waitingScroll->show();
  _waitingBottom->show();
  if (params.video) {
    _selfView = makeSelfView(true);
    _minimize = makeMinimizeButton(QPointF(0, 0));
  }
}

// Fills the audio control list and, despite its name, serves the audio view as well: updateAudio
// calls it, since both views keep the list in _audioControls. In a video call's waiting view there
// is no list and only the self-view is updated.
void VideoRoomPage::updateWaiting() {
  if (_audioControls) {
    std::weak_ptr<CallSession> weak = _session;
    calls::AudioCallControlsList::Inputs in;
    in.microphoneOn = _session->microphoneEnabled();
    // The kind is carried over by its number, so the two enums must keep matching values; adding
    // or reordering one alone would label outputs wrongly.
    for (const CallAudioDevice& d : _session->outputs()) in.outputs << calls::AudioOutput{d.id, d.name, calls::AudioOutputKind(int(d.kind))};
    // Current and pending are separate and optional; when the session has none, the field keeps
    // its default.
    if (const auto& a = _session->activeOutput()) in.current = calls::AudioOutput{a->id, a->name, calls::AudioOutputKind(int(a->kind))};
    if (const auto& p = _session->pendingOutput()) in.pending = calls::AudioOutput{p->id, p->name, calls::AudioOutputKind(int(p->kind))};
    in.toggleMicrophone = [weak] {
      if (auto s = weak.lock()) fireAndForget(s->toggleMicrophone(), QStringLiteral("VideoRoomPage/toggleMicrophone"));
    };
    in.pickOutput = [this, weak] {
      if (auto s = weak.lock()) fireAndForget(s->pickAudioOutput(this), QStringLiteral("VideoRoomPage/pickAudioOutput"));
    };
    in.invite = [this] { inviteContact(); };
    in.shareLink = [this] { shareLink(); };
    // An audio call has no round minimise button, so this entry is its way to minimise from within
    // the page.
    in.minimise = [this] { minimize(); };
    _audioControls->setInputs(in);
  }
  if (_selfView) _selfView->setCameraOn(_session->controller()->isCameraEnabled());
}

// Splits the body into the scroll region and the bottom block, then works out how much the
// self-view covers of the region and keeps that much free below the avatar.
void VideoRoomPage::placeWaiting() {
  const QSize size = _body->size();
  const int bottomH = _waitingBottom->sizeHint().height();
  // The bottom block gets its full height first; in a very low window the scroll region shrinks to
  // zero.
  const int regionH = std::max(0, size.height() - bottomH);
  _waitingScroll->setGeometry(0, 0, size.width(), regionH);
  _waitingBottom->setGeometry(0, regionH, size.width(), bottomH);
  PreviewReserveInputs in;
  in.audioOnly = !_session->initParams().video;
  in.selfViewMinimised = _selfViewMinimised;
  in.selfView = calls::SmallVideo::boxFor(QSizeF());
  in.regionWidth = size.width();
  in.regionHeight = regionH;
  in.bodyHeight = size.height();
  in.selfViewBottomOffset = calls::SmallVideo::bottomOffsetOf(0);
  // The reserve is used twice: as the column's bottom margin and as part of the least content
  // height. Setting only one would let the avatar slide under the self-view or squeeze it.
  _reserve = previewReserve(in);
  auto* column = static_cast<QVBoxLayout*>(_waitingContent->layout());
  column->setContentsMargins(0, 32, 0, int(std::ceil(_reserve)));
  // With a region of 500 and a reserve of 58, the content is max(500, 298) = 500 and does not
  // scroll; with a region of 250 it is 298 and scrolls.
  const int contentH = int(std::ceil(waitingContentHeight(regionH, _reserve)));
  _waitingScroll->setVerticalScrollBarPolicy(contentH > regionH ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  _waitingContent->resize(size.width(), contentH);
  // Applies the new margin now instead of on a later layout event, so the view does not appear for
  // a moment with the old one.
  column->activate();
  placeOverlays();
}

// ---- audio view ----

void VideoRoomPage::buildAudio() {
  const AppLocalizations t = textsFor(this);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 32, 0, 0);
  column->setSpacing(0);
  const kit::TextStyle body = kit::ThemeData::of(this).text.bodyMedium;
  auto* status = whiteLabel(QString(), body.size, body.weight, kWhite70, 1);
  status->setObjectName(QStringLiteral("AudioStatus"));
  // Digits of equal width keep the centred clock from shifting as it counts.
  status->setFont(kit::tabularFiguresFont(status->font()));
  column->addWidget(status);
  _status = status;
  auto* name = whiteLabel(QString(), 26, 600, 0xFFFFFFFF, 1);
  name->setObjectName(QStringLiteral("AudioName"));
  column->addSpacing(12);
  column->addWidget(name);
  _name = name;
  auto* subtitle = whiteLabel(QString(), body.size, body.weight, kWhite70, 2);
  subtitle->setObjectName(QStringLiteral("AudioSubtitle"));
  column->addSpacing(6);
  column->addWidget(subtitle);
  _subtitle = subtitle;
  column->addSpacing(24);
  _participants = new QWidget;
  _participants->setObjectName(QStringLiteral("AudioParticipants"));
  // The layout installs itself on the widget, which owns it; updateAudio later reaches it through
  // layout().
  new QVBoxLayout(_participants);
  _participants->layout()->setContentsMargins(0, 0, 0, 0);
  // Takes the height left between the texts and the bottom controls, so the tiles can grow into
  // it.
  column->addWidget(_participants, 1);
  _audioBottom = new QWidget;
  _audioBottom->setObjectName(QStringLiteral("AudioBottom"));
  auto* bottom = new QVBoxLayout(_audioBottom);
  bottom->setContentsMargins(0, 16, 0, 0);
  bottom->setSpacing(0);
  _audioControls = makeAudioControls();
  bottom->addWidget(_audioControls);
  bottom->addSpacing(16);
  auto* end = new kit::PrimaryButton(kit::PrimaryButton::Options{.label = t.hangup(), .icon = kit::Icon::callEnd,
                                                                 .background = QColor::fromRgba(kCallRed),
                                                                 .margin = QMargins(12, 0, 12, 12), .applicationCopy = true});
  end->setObjectName(QStringLiteral("AudioEndCall"));
  std::weak_ptr<CallSession> weak = _session;
  end->setOnPressedAsync([weak]() -> QCoro::Task<> {
    if (auto s = weak.lock()) return s->hangup();
    return nothing();
  });
  bottom->addWidget(end);
  _endCall = end;
  column->addWidget(_audioBottom);
}

// Fades the bottom controls out for the farewell and back in. It is called on every update of the
// audio view, so it must notice when the wanted state is already reached or under way.
void VideoRoomPage::setControlsDimmed(bool dimmed) {
  const qreal target = dimmed ? kFarewellOpacity : 1.0;
  if (!_audioBottom) return;
  // The effect belongs to _audioBottom and vanishes with it, so it is made again for each new
  // audio view, starting from the opacity last reached.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_audioBottom->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(_audioBottom);
    effect->setOpacity(_controlsOpacity);
    _audioBottom->setGraphicsEffect(effect);
  }
  // Set before the early return and not animated: the controls stop taking clicks as soon as the
  // fade begins.
  _audioBottom->setAttribute(Qt::WA_TransparentForMouseEvents, dimmed);
  // Without the second test, an update in the middle of a fade would start it over, and frequent
  // updates would keep it from finishing.
  if (qFuzzyCompare(_controlsOpacity, target) || (_dim && _dim->state() == QAbstractAnimation::Running &&
                                                   qFuzzyCompare(_dim->endValue().toReal(), target))) {
    return;
  }
  if (!_dim) {
    _dim = new QVariantAnimation(this);
    connect(_dim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _controlsOpacity = v.toReal();
      // The animation outlives the view, so each tick looks up the bottom block and its effect
      // afresh.
      if (_audioBottom) {
        if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(_audioBottom->graphicsEffect())) e->setOpacity(_controlsOpacity);
      }
    });
  }
  _dim->stop();
  _dim->setDuration(kFarewellFadeMs);
  // Starts from the opacity now on screen, so turning round in the middle of a fade does not jump.
  _dim->setStartValue(_controlsOpacity);
  _dim->setEndValue(target);
  _dim->start();
}

// Brings the audio view up to date: texts first, then the participants area, which switches
// between one avatar and the tiles, then the controls. The switch happens inside the view, so
// viewFor does not see it and no rebuild is involved.
void VideoRoomPage::updateAudio() {
  const AppLocalizations t = textsFor(this);
  const CallSession& s = *_session;
  const bool farewell = s.inFarewell();
  const int n = int(s.tileFeeds().size());
  const VideoRoomInitParams& params = s.initParams();
  // During the farewell the name comes from what the session last showed, with the peer's name
  // from the start of the call as fallback; otherwise the session decides.
  const QString name = farewell ? (s.shownName().isEmpty() ? params.peerName : s.shownName()) : s.displayName();
  const bool fromFeed = farewell ? s.shownFromFeed() : s.usesFeedIdentity();
  static_cast<QLabel*>(_status)->setText(farewell ? callEndedLabel(t, s) : kit::formatClockDuration(s.callDuration()));
  static_cast<QLabel*>(_name)->setText(name);
  // From two participants on, the tiles carry the names, so the heading and the subtitle give way.
  _name->setVisible(n < 2 && !name.isEmpty());
  const QString subtitle = params.subtitle.value_or(QString());
  static_cast<QLabel*>(_subtitle)->setText(subtitle);
  // The subtitle belongs to the peer given at the start, so it is hidden as well when the identity
  // comes from a feed.
  _subtitle->setVisible(n < 2 && !subtitle.isEmpty() && !fromFeed);

  // The participants: one avatar, the farewell avatar, or the tiles.
  QLayout* area = _participants->layout();
  const bool wantTiles = !(farewell && n < 2) && n >= 2;
  if (wantTiles) {
    if (!_tiles) {
      // takeAt hands over the layout item but does not delete its widget, so both are deleted
      // here.
      while (QLayoutItem* item = area->takeAt(0)) {
        delete item->widget();
        delete item;
      }
      // The constructor already syncs, so only existing tiles need the call in the other branch.
      _tiles = new RoomTiles(this, true);
      area->addWidget(_tiles);
    } else {
      _tiles->sync();
    }
  } else {
    if (_tiles) {
      area->removeWidget(_tiles);
      delete _tiles;
      // Cleared because updateView and place test this pointer on every refresh.
      _tiles = nullptr;
    }
    QString avatarName = name, avatarUrl;
    if (farewell) {
      avatarUrl = s.shownAvatarUrl().isEmpty() ? params.peerAvatarUrl : s.shownAvatarUrl();
    } else if (n == 0) {
      avatarName = params.peerName;
      avatarUrl = params.peerAvatarUrl;
    } else {
      avatarName = s.displayName();
      avatarUrl = s.displayAvatarUrl();
    }
    // Null when the area is empty, as it is on the first update and right after the tiles were
    // removed; an avatar is then made.
    auto* current = area->count() ? qobject_cast<calls::CallAvatar*>(area->itemAt(0)->widget()) : nullptr;
    // Name, picture address and farewell state make up the key. While it stays the same the avatar
    // is kept, so regular updates do not reload or flicker it; entering the farewell adds a line
    // and forces a new one.
    const QString key = avatarName + QLatin1Char('\n') + avatarUrl + (farewell ? QStringLiteral("\nf") : QString());
    if (!current || current->property("key").toString() != key) {
      while (QLayoutItem* item = area->takeAt(0)) {
        delete item->widget();
        delete item;
      }
      auto* avatar = new calls::CallAvatar(avatarName, avatarUrl, 120);
      avatar->setObjectName(farewell ? QStringLiteral("AudioFarewellAvatar") : QStringLiteral("AudioAvatar"));
      avatar->setProperty("key", key);
      static_cast<QVBoxLayout*>(area)->addWidget(avatar, 0, Qt::AlignCenter);
    }
  }
  updateWaiting();
  setControlsDimmed(farewell);
  // The button is disabled as well as faded, which also shuts out the keyboard.
  if (_endCall) _endCall->setEnabled(!farewell);
}

// Builds the farewell of a video call that has no last frame to show: avatar, name and caption,
// centred by a stretch above and below. Everything is read once here; updateView has nothing to
// refresh in this view.
void VideoRoomPage::buildFarewellScene() {
  const AppLocalizations t = textsFor(this);
  const CallSession& s = *_session;
  QString name = (s.shownName().isEmpty() ? s.initParams().peerName : s.shownName()).trimmed();
  const QString url = s.shownAvatarUrl().isEmpty() ? s.initParams().peerAvatarUrl : s.shownAvatarUrl();
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(24, 0, 24, 0);
  column->setSpacing(0);
  column->addStretch(1);
  // A name of blanks only counts as empty after the trim. The avatar then gets the "no name" text,
  // while the name label is left out.
  auto* avatar = new calls::CallAvatar(name.isEmpty() ? t.noName() : name, url, 120);
  avatar->setObjectName(QStringLiteral("FarewellAvatar"));
  column->addWidget(avatar, 0, Qt::AlignHCenter);
  if (!name.isEmpty()) {
    column->addSpacing(24);
    auto* label = whiteLabel(name, 26, 600, 0xFFFFFFFF, 1);
    label->setObjectName(QStringLiteral("FarewellName"));
    column->addWidget(label);
  }
  column->addSpacing(8);
  const kit::TextStyle body = kit::ThemeData::of(this).text.bodyMedium;
  auto* caption = whiteLabel(callEndedLabel(t, s), body.size, body.weight, kWhite70, 1);
  caption->setObjectName(QStringLiteral("CallEndedCaption"));
  column->addWidget(caption);
  column->addStretch(1);
}

// ---- actions ----

void VideoRoomPage::minimize() {
  // A port given to the page replaces the presenter, so the page can be used without it.
  if (_ports.minimize) _ports.minimize();
  else CallPresenter::minimize();
}

void VideoRoomPage::inviteContact() {
  const qint64 room = _session->controller()->roomNumber();
  auto build = _ports.inviteContacts ? _ports.inviteContacts : CallPresenter::views().inviteContacts;
  kit::Navigator* nav = kit::Navigator::maybeOf(this);
  // Does nothing if there is no view to build or the page is not under a navigator.
  if (!build || !nav) return;
  // The route keeps copies of the builder and the room number, not of the page, so it can still
  // build if this page is gone.
  nav->push(new kit::PageRoute([build, room](QWidget* parent) { return build(parent, room); }));
}

void VideoRoomPage::shareLink() {
  const qint64 room = _session->controller()->roomNumber();
  // The page's own port comes first, then the installed RoomLinks; with neither, the tap has no
  // effect.
  if (_ports.shareLink) {
    fireAndForget(_ports.shareLink(this, room), QStringLiteral("VideoRoomPage/shareLink"));
  } else if (RoomLinks* links = RoomLinks::installed()) {
    fireAndForget(links->shareRoomLink(this, room), QStringLiteral("VideoRoomPage/shareLink"));
  }
}

}  // namespace app
