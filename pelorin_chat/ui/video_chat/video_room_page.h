#pragma once
// The full-screen page of a joined call room. It owns no call state: it shows
// its CallSession (and the session's room controller) and redraws on every
// notification of the session, choosing one view: the progress box while
// not joined or after an end, the video tiles, the caller's waiting view, the
// own camera full screen, the audio view, or the farewell. Every action goes
// to the session, the presenter or the link flows. A back action minimises
// the call instead of leaving; the presenter ends the call when the page goes
// any other way.
//
// Remote video views are kept per feed id and departing tiles per departure,
// so a feed arriving or leaving moves the other views instead of making them
// again. The farewell's puff and smoke are shown in their still forms (the
// tile as it is, the plain avatar).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <qcorotask.h>

#include "services/calls/video_room_controller.h"

class QScrollArea;
class QVariantAnimation;

namespace app {

class CallSession;

namespace calls {
class AudioCallControlsList;
class SmallVideo;
class VideoRoomBottomControls;
class WaitingCallAvatar;
}  // namespace calls

// What the page reaches outside its session; empty members take the program's.
struct VideoRoomPagePorts {
  std::function<QCoro::Task<>(QWidget* context, qint64 room)> shareLink;  // none: the link flows' shareRoomLink
  std::function<QWidget*(QWidget* parent, qint64 room)> inviteContacts;   // none: the presenter's invite screen
  std::function<void()> minimize;                                         // none: CallPresenter::minimize
  std::function<QString()> myAvatarUrl;
  std::function<QCoro::Task<int>()> countCameras;  // none: one camera
};

class RoomTiles;

class VideoRoomPage : public QWidget {
  Q_OBJECT
 public:
  enum class View { progress, tiles, waiting, ownCamera, audio, videoFarewell, farewellScene };
  static constexpr int kFarewellFadeMs = 200;
  static constexpr qreal kFarewellOpacity = 0.35;

  VideoRoomPage(std::shared_ptr<CallSession> session, VideoRoomPagePorts ports = {}, QWidget* parent = nullptr);
  ~VideoRoomPage() override;

  // The view the session's state chooses now.
  static View viewFor(const CallSession& session);
  View view() const { return _view; }
  QWidget* body() const { return _body; }
  // The tile grid of the tile and video-farewell views, and of the audio view's participants.
  RoomTiles* tiles() const { return _tiles; }
  QWidget* minimizeButton() const { return _minimize; }
  calls::VideoRoomBottomControls* bottomControls() const { return _controls; }
  calls::SmallVideo* selfView() const { return _selfView; }
  calls::WaitingCallAvatar* waitingAvatar() const { return _waitingAvatar; }
  calls::AudioCallControlsList* audioControls() const { return _audioControls; }
  QWidget* cancelButton() const { return _cancel; }
  QWidget* endCallButton() const { return _endCall; }
  // The opacity the audio view's controls are drawn at (dimmed during the farewell).
  qreal controlsOpacity() const { return _controlsOpacity; }
  qreal previewReserveNow() const { return _reserve; }
  // Remote video views made by this page so far.
  int videoViewsMade() const { return _videoViewsMade; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  friend class RoomTiles;
  void refresh();
  void clearView();
  void buildView();
  void updateView();
  void place();
  void placeOverlays();
  QWidget* makeMinimizeButton(QPointF origin);
  calls::VideoRoomBottomControls* makeBottomControls();
  calls::SmallVideo* makeSelfView(bool reportsMinimised);
  calls::AudioCallControlsList* makeAudioControls();
  void buildWaiting();
  void buildAudio();
  void buildFarewellScene();
  void updateWaiting();
  void updateAudio();
  void placeWaiting();
  void setControlsDimmed(bool dimmed);
  void minimize();
  void inviteContact();
  void shareLink();

  std::shared_ptr<CallSession> _session;
  VideoRoomPagePorts _ports;
  View _view = View::progress;
  bool _built = false;
  QWidget* _body = nullptr;
  RoomTiles* _tiles = nullptr;
  QWidget* _minimize = nullptr;
  QPointF _minimizeOrigin;
  calls::VideoRoomBottomControls* _controls = nullptr;
  calls::SmallVideo* _selfView = nullptr;
  bool _selfViewMinimised = false;
  qreal _reserve = 0;
  // The waiting view's parts.
  QScrollArea* _waitingScroll = nullptr;
  QWidget* _waitingContent = nullptr;
  QWidget* _waitingBottom = nullptr;
  calls::WaitingCallAvatar* _waitingAvatar = nullptr;
  QWidget* _cancel = nullptr;
  QPointer<QVariantAnimation> _wave;
  // The audio view's parts.
  QWidget* _status = nullptr;
  QWidget* _name = nullptr;
  QWidget* _subtitle = nullptr;
  QWidget* _participants = nullptr;
  QWidget* _audioBottom = nullptr;
  calls::AudioCallControlsList* _audioControls = nullptr;
  QWidget* _endCall = nullptr;
  qreal _controlsOpacity = 1;
  QPointer<QVariantAnimation> _dim;
  QWidget* _caption = nullptr;
  int _videoViewsMade = 0;
};

// The tiles of the room: one widget per tile feed (a remote video tile, or
// an audio tile), kept by feed id and form, laid out by roomTileLayout, in a
// vertical scroll area from seven tiles on.
class RoomTiles : public QWidget {
  Q_OBJECT
 public:
  RoomTiles(VideoRoomPage* page, bool audioTiles, QWidget* parent = nullptr);
  void sync();
  // The tile widgets in tileFeeds order.
  QList<QWidget*> tileWidgets() const;
  QScrollArea* scrollArea() const { return _scroll; }
  QWidget* content() const { return _content; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void layoutTiles();
  VideoRoomPage* _page;
  bool _audio;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  // Feed id and form ("video", "audio", "departed", "farewell") to the tile.
  std::map<std::pair<qint64, int>, QPointer<QWidget>> _byKey;
  QList<QPointer<QWidget>> _order;
};

}  // namespace app
