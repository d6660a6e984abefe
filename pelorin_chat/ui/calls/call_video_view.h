#pragma once
// The views that draw call video: one picture of a renderer (the own camera
// or one remote feed) with the states shown until its first frame, when the
// video is disabled and when it never loads, the optional name pill and the
// full-screen viewer; the box rule that gives a video box the video's own
// aspect; and the dark raised surface of the floating call views.
//
// A view never owns its renderer or stream (the room's controller and its
// feeds do). It paints the renderer's frames itself, so moving a view to a
// new place in a layout keeps its renderer as it is. Timers run on the kit
// clock.

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app_core_kit/clock.h"
#include "app_ui_kit/theme.h"
#include "services/calls/video_room_controller.h"

class QVariantAnimation;

namespace app::calls {

class ClientNamePill;

// How the frame fills the box: `automatic` contains a frame whose orientation
// differs from the box's and covers otherwise (re-evaluated for every frame);
// `cover` always fills the box and crops the overflow.
enum class VideoViewFit { automatic, cover };

// Whether the frame is shown whole (letterboxed) in a box of that size.
bool videoShownWhole(QSizeF box, const webrtc::FrameValue& frame, VideoViewFit fit);

// Paints the image into the box, cover or contain, turned by the rotation and
// mirrored when asked, without smoothing.
void paintVideoFrame(QPainter& p, const QRectF& box, const QImage& image, int rotation, bool mirror, bool whole);

struct VideoViewOptions {
  std::optional<QString> displayName;  // given: the cornered name pill
  VideoViewFit fit = VideoViewFit::cover;
  int nameLeading = 0;  // extra left offset of the pill
};

class VideoView : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kSizeWatch{250};
  static constexpr std::chrono::milliseconds kLoadTimeout{15000};

  using Options = VideoViewOptions;

  // The box that gives a video the frame's aspect: width over height (swapped
  // for a rotation of 90 or 270; 9:16 when unknown or empty); landscape is
  // (short side × aspect) × short side, portrait short side × (short side / aspect).
  static QSizeF boxFor(const std::optional<webrtc::FrameValue>& frame, qreal shortSide);

  // The own camera of the room: its local renderer, mirrored as the
  // controller says, no stream, no full screen.
  static VideoView* local(std::shared_ptr<IVideoRoomController> controller, Options options = {}, QWidget* parent = nullptr);
  // A remote feed: its renderer and stream (read again at every check, so a
  // stream that arrives late is bound), never mirrored; keyed by the feed id.
  static VideoView* remote(RemoteFeedPtr feed, bool enableFullscreen, Options options = {}, QWidget* parent = nullptr);

  ~VideoView() override;

  // Reads the source again: a different renderer starts over (spinner, watcher,
  // time-out); then repaints (the stream's enabled state may have changed).
  void sync();
  void setOptions(Options options);
  void dispose();

  // The feed id of a remote view (none for the own camera).
  std::optional<qint64> feedId() const { return _feed ? std::optional<qint64>(_feed->id) : std::nullopt; }
  const RemoteFeedPtr& feed() const { return _feed; }
  const Options& options() const { return _o; }
  bool mirrored() const { return _mirror; }
  bool fullscreenEnabled() const { return _fullscreen; }

  // What the view shows now.
  bool attached() const { return _renderer != nullptr; }
  bool ready() const { return _ready; }
  bool timedOut() const { return _timedOut; }
  bool videoDisabled() const;
  // The black layer with the spinner over a renderer without a frame yet.
  bool showsLoadingLayer() const { return attached() && !videoDisabled() && !_ready && !_timedOut; }
  bool showsNotLoading() const { return _timedOut && !videoDisabled(); }
  bool watching() const { return _watch != 0; }
  // Contain (true) or cover for the renderer's current frame.
  bool showsWhole() const;
  ClientNamePill* namePill() const { return _pill; }
  // The full-screen viewer while it is open.
  QWidget* fullscreenViewer() const { return _viewer; }
  void showFullscreen();

 signals:
  void readyChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  VideoView(std::function<std::shared_ptr<RendererVideoSource>()> source, RemoteFeedPtr feed, bool mirror,
            bool enableFullscreen, Options options, QWidget* parent);
  void initRenderer();
  void resetState();
  bool hasRenderableFrame();
  void watchTick();
  void onTimeout();
  void updateSpinner();
  void placePill();

  std::function<std::shared_ptr<RendererVideoSource>()> _source;
  RemoteFeedPtr _feed;
  bool _mirror = false;
  bool _fullscreen = false;
  Options _o;
  std::shared_ptr<RendererVideoSource> _sourceShown;
  webrtc::RendererPtr _renderer;
  QMetaObject::Connection _frames;
  TimerId _watch = 0;
  TimerId _timeout = 0;
  bool _ready = false;
  bool _timedOut = false;
  bool _disposed = false;
  qreal _phase = 0;
  QPointer<QVariantAnimation> _spinner;
  ClientNamePill* _pill = nullptr;
  QPointer<QWidget> _viewer;
};

// The dark raised surface of the floating call views: 0xFF1F2227 with a
// 1-point white border at 12 %, shaped by the corner radius (the content is
// clipped to it). Its content always takes the dark scheme, keeping the
// application theme's primary and on-primary colours.
class CallSurface : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kColor = 0xFF1F2227;
  static constexpr int kElevation = 12;
  // The dark theme with the primary colours of the theme at the context.
  static kit::ThemeData schemeFor(const QWidget* context);

  CallSurface(qreal radius, QWidget* parent = nullptr);
  qreal radius() const { return _radius; }
  // The child fills the surface (inside the padding).
  void setContent(QWidget* content, QMargins padding = {});
  QWidget* content() const { return _content; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;

 private:
  void applyScheme();
  qreal _radius;
  QMargins _padding;
  QPointer<QWidget> _content;
  QWidget* _border = nullptr;
};

}  // namespace app::calls
