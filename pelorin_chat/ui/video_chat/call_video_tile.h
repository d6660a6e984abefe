#pragma once
// The small floating video window of a minimised video call: the remote
// video (or the own camera, or an avatar) on the dark call surface at the
// video's own aspect, the calling chip while the peer is rung, and the status
// strip with the running timer, the own microphone and camera state and the
// end button. Its host floats it over the window and snaps it to a side.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "services/calls/video_room_controller.h"
#include "ui/video_chat/call_floating_host.h"

namespace app {
class CallSession;
}

namespace app::calls {

class CallTimerText;
class VideoRoomControlButton;

// The remote feed the tile shows: the first with video, else the first, else none.
RemoteFeedPtr callTilePickFeed(const QList<RemoteFeedPtr>& feeds);

// The duration, refreshed every second while it exists.
class CallTileTimer : public QWidget {
  Q_OBJECT
 public:
  explicit CallTileTimer(std::shared_ptr<CallSession> session, QWidget* parent = nullptr);
  ~CallTileTimer() override;
  CallTimerText* text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void tick();
  CallTimerText* _text;
  TimerId _timer = 0;
};

class CallVideoTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kShortSide = 160;
  static constexpr qreal kRadius = 14;

  enum class Content { puff, farewell, spinner, feedVideo, cameraOff, ownCamera, avatar };

  explicit CallVideoTile(std::shared_ptr<CallSession> session, QWidget* parent = nullptr);
  ~CallVideoTile() override;
  Content content() const { return _content; }
  QWidget* contentView() const { return _view; }
  bool showsCallingChip() const;
  QString callingChipText() const;
  bool showsTimer() const;
  CallTileTimer* timer() const { return _timer; }
  bool showsMicrophoneOff() const { return _micOff; }
  bool showsCameraOn() const { return _cameraOn; }
  VideoRoomControlButton* endButton() const { return _end; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  void follow(const webrtc::RendererPtr& renderer);
  void place();
  std::shared_ptr<CallSession> _session;
  QWidget* _surface;
  Content _content = Content::avatar;
  std::optional<qint64> _contentFeed;
  QPointer<QWidget> _view;
  QWidget* _chip;
  QWidget* _strip;
  QPointer<CallTileTimer> _timer;
  VideoRoomControlButton* _end;
  bool _micOff = false;
  bool _cameraOn = false;
  bool _built = false;
  webrtc::RendererPtr _sizeSource;
  QMetaObject::Connection _sizeWatch;
  std::optional<webrtc::FrameValue> _frame;
};

// The tile in a floating host that snaps to a side and keeps clear of the
// insets; a tap expands the call, or during the farewell closes it at once.
class CallVideoTileHost : public CallFloatingHost {
  Q_OBJECT
 public:
  CallVideoTileHost(std::shared_ptr<CallSession> session, std::shared_ptr<CallFloatingPlacement> placement,
                    QWidget* parent = nullptr);
  CallVideoTile* tile() const { return _tile; }

 private:
  CallVideoTile* _tile;
};

}  // namespace app::calls
