#pragma once
// The media engine of one call: opens a session on the Janus video-room
// gateway, publishes the microphone (and in video calls the camera), follows
// every other publisher of the room with a subscriber handle of its own
// (`RemoteFeed`, with the delayed teardown of FeedDepartures), switches and
// toggles the local media, watches the own camera for frames, and leaves in a
// fixed order with every step isolated. One controller serves one call and
// never joins again once it started to leave. UI thread only; all timers
// through the Clock. Made with std::make_shared: its coroutines keep it alive.

#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "services/calls/feed_departures.h"
#include "services/calls/video_room_records.h"
#include "services/calls/janus/janus_client.h"
#include "services/webrtc/webrtc_engine.h"

namespace app {

class PreferenceStore;
class CallDiagnostics;
class CallDiagnosticsSession;

// A remote publisher's display (the account id) as a name and an avatar.
struct FeedBrief {
  QString name;
  std::optional<QString> avatarUrl;
};

// Turns a publisher's display into a name and an avatar (the video-room service does it).
class FeedBriefResolver {
 public:
  virtual ~FeedBriefResolver() = default;
  virtual QCoro::Task<FeedBrief> decodeUserBrief(std::optional<QString> display) = 0;
};

// One video renderer of the engine, drawn by the video views.
class RendererVideoSource {
 public:
  explicit RendererVideoSource(webrtc::RendererPtr renderer) : _renderer(std::move(renderer)) {}
  webrtc::VideoRenderer& renderer() const { return *_renderer; }
  const webrtc::RendererPtr& rendererPtr() const { return _renderer; }

 private:
  webrtc::RendererPtr _renderer;
};

class IRemoteFeed {
 public:
  virtual ~IRemoteFeed() = default;
  virtual qint64 feedId() const = 0;
  virtual QString feedName() const = 0;
  virtual bool isVideoActive() const = 0;
};

struct RemoteFeed : IRemoteFeed {
  qint64 id = 0;
  std::shared_ptr<janus::JanusPluginHandle> handle;
  std::shared_ptr<RendererVideoSource> source;
  webrtc::StreamPtr stream;
  std::optional<QString> display;
  QString name;
  std::optional<QString> avatarUrl;
  bool videoActive = true;
  qint64 lastFramesDecoded = -1;
  qint64 stalledPolls = 0;

  qint64 feedId() const override { return id; }
  QString feedName() const override { return name; }
  bool isVideoActive() const override { return videoActive; }
};
using RemoteFeedPtr = std::shared_ptr<RemoteFeed>;

class IVideoRoomController {
 public:
  virtual ~IVideoRoomController() = default;
  virtual QCoro::Task<> joinRoom() = 0;
  // The gateway confirmed the join.
  virtual bool joined() const = 0;
  virtual QCoro::Task<> leaveRoom() = 0;
  virtual void dispose() = 0;
  virtual QCoro::Task<> switchCamera() = 0;
  virtual QCoro::Task<> setCameraEnabled(bool video) = 0;
  virtual QCoro::Task<> setMicrophoneEnabled(bool audio) = 0;
  virtual bool isCameraEnabled() const = 0;
  virtual bool isMicrophoneEnabled() const = 0;
  virtual QList<RemoteFeedPtr> remoteFeeds() const = 0;
  virtual QList<DepartingFeed<RemoteFeedPtr>> departingFeeds() const = 0;
  virtual qint64 roomNumber() const = 0;
  // The own camera's renderer (none while the room has none) and whether the
  // views draw it mirrored.
  virtual std::shared_ptr<RendererVideoSource> localVideoSource() const { return nullptr; }
  virtual bool mirrorLocal() const { return true; }

  // Set by the call session: a state change to run (may be empty), a message
  // for the user, the last remote participant gone, the own camera silent.
  std::function<void(std::function<void()>)> onStateChanged;
  std::function<void(const QString&)> onMessage;
  std::function<void()> onEveryoneLeft;
  std::function<void()> onLocalVideoStalled;
};

struct VideoRoomControllerDeps {
  Clock* clock = nullptr;
  webrtc::Engine* engine = nullptr;
  PreferenceStore* preferences = nullptr;
  FeedBriefResolver* service = nullptr;
  // None: the call keeps no diagnostics session.
  CallDiagnostics* diagnostics = nullptr;
  // The gateway client's settings other than the address, the token and the ICE servers.
  janus::JanusClientOptions clientDefaults = {};
};

class VideoRoomController : public IVideoRoomController, public std::enable_shared_from_this<VideoRoomController> {
 public:
  static constexpr const char* kPlugin = "janus.plugin.videoroom";
  static constexpr const char* kCameraPreference = "desktop_selected_camera_id";
  static constexpr std::chrono::milliseconds kSessionLimit{15000};
  static constexpr std::chrono::milliseconds kMediaLimit{15000};
  // The video-room plug-in's "User ID already exists", and how often a join tries another id.
  static constexpr int kPublisherIdTaken = 436;
  static constexpr int kTakenIdRetries = 3;
  static constexpr std::chrono::milliseconds kWatchdogDelay{6000};
  static constexpr std::chrono::milliseconds kStatsInterval{750};
  static constexpr int kMaxReacquires = 2;
  static constexpr int kPublishBitrate = 1500000;

  // `video` is the call parameters' video flag (false: an audio-only call).
  VideoRoomController(VideoRoomControllerDeps deps, bool video, QString display, qint64 roomNumber, QString wssUrl,
                      std::optional<QString> token, QList<TurnServerInfoModel> iceServers);
  ~VideoRoomController() override;

  QCoro::Task<> joinRoom() override;
  QCoro::Task<> leaveRoom() override;
  void dispose() override;
  QCoro::Task<> switchCamera() override;
  QCoro::Task<> setCameraEnabled(bool video) override;
  QCoro::Task<> setMicrophoneEnabled(bool audio) override;
  bool isCameraEnabled() const override;
  bool isMicrophoneEnabled() const override;
  QList<RemoteFeedPtr> remoteFeeds() const override;
  QList<DepartingFeed<RemoteFeedPtr>> departingFeeds() const override;

  bool joined() const override { return _joined; }
  bool connected() const { return _connected; }
  bool leaving() const { return _leaving; }
  qint64 roomNumber() const override { return _roomNumber; }
  std::optional<qint64> myFeedId() const { return _myFeedId; }
  const std::shared_ptr<RendererVideoSource>& localSource() const { return _localSource; }
  std::shared_ptr<RendererVideoSource> localVideoSource() const override { return _localSource; }
  bool mirrorLocal() const override { return true; }
  const QString& endReason() const { return _endReason; }
  webrtc::StreamPtr localStream() const;
  webrtc::PeerConnectionPtr publisherConnection() const { return _publisher ? _publisher->peerConnection() : nullptr; }
  bool statsPolling() const { return _statsTimer != 0; }
  bool watchdogRunning() const { return _watchdogTimer != 0; }

 private:
  void _updateState(std::function<void()> action);
  void _sendMessage(const QString& text, bool important = false);
  void _diagError(const QString& operation, const QString& error, nlohmann::ordered_json extra = nullptr);
  FeedDepartures<RemoteFeedPtr>& _feedDepartures();

  QCoro::Task<> _connect();
  QCoro::Task<> _joinRoom();
  QCoro::Task<> _onPublisherMessage(janus::JanusEvent event);
  // The publisher's join again under another id (the gateway refused the first as taken).
  QCoro::Task<> _joinUnderAnotherId();
  QCoro::Task<> _handlePublisherJsep(webrtc::SessionDescription jsep);
  QCoro::Task<> _subscribeListed(nlohmann::ordered_json publishers, QString title);
  QCoro::Task<> _publishOwnMedia();
  QCoro::Task<webrtc::VideoConstraints> _buildVideoConstraints();
  QCoro::Task<> _replaceLocalVideoTrack(webrtc::StreamPtr stream, webrtc::TrackPtr oldTrack,
                                        std::optional<QString> deviceId);
  QCoro::Task<> _switchCameraDesktop(webrtc::StreamPtr stream);
  QCoro::Task<> _setTracksEnabled(QString kind, bool on);
  void _startLocalVideoWatchdog();
  QCoro::Task<> _checkLocalVideoAlive();
  QCoro::Task<> _leaveRoom();
  QCoro::Task<> _cleanupAll();

  // Remote feeds (remote_feeds.cpp).
  QCoro::Task<> _subscribeToFeed(qint64 feedId, std::optional<QString> display);
  QCoro::Task<> _onSubscriberMessage(RemoteFeedPtr feed, janus::JanusEvent event);
  QCoro::Task<> _onRemoteTrack(qint64 feedId, webrtc::TrackPtr track, bool flowing);
  QCoro::Task<> _departRemote(qint64 feedId);
  QCoro::Task<> _detachRemote(qint64 feedId);
  QCoro::Task<> _teardownRemote(RemoteFeedPtr feed);
  void _startVideoStatsPolling();
  void _armStatsTimer();
  QCoro::Task<> _pollVideoStats();
  void _everyoneLeftCheck(const nlohmann::ordered_json& leavingValue, const nlohmann::ordered_json& unpublishedValue);
  RemoteFeedPtr _feed(qint64 id) const;
  RemoteFeedPtr _takeFeed(qint64 id, int* slot = nullptr);

  VideoRoomControllerDeps _deps;
  Clock& _clock;
  webrtc::Engine& _engine;
  QString _wssUrl;
  qint64 _roomNumber;
  QString _display;
  std::optional<QString> _token;
  QList<TurnServerInfoModel> _iceServers;
  bool _video;
  std::shared_ptr<janus::JanusClient> _client;
  std::shared_ptr<janus::JanusSession> _session;
  std::shared_ptr<janus::JanusPluginHandle> _publisher;
  std::optional<qint64> _myFeedId;
  std::optional<qint64> _privateId;
  int _takenIdRetries = 0;
  std::shared_ptr<RendererVideoSource> _localSource;
  std::vector<std::pair<qint64, RemoteFeedPtr>> _remoteFeedsById;
  // Feed ids whose subscription has started but whose feed is not in the map yet.
  QSet<qint64> _subscribing;
  std::unique_ptr<FeedDepartures<RemoteFeedPtr>> _departures;
  bool _connected = false;
  bool _joined = false;
  bool _leaving = false;
  bool _switchingCamera = false;
  TimerId _statsTimer = 0;
  std::shared_ptr<CallDiagnosticsSession> _diagnostics;
  QString _endReason = QStringLiteral("hangup");
  TimerId _watchdogTimer = 0;
  int _reacquireCount = 0;
  bool _hadRemoteFeed = false;
  // Set while feeds exist since everyone-left last fired.
  bool _everyoneLeftArmed = false;
};

// Runs the task with a time limit on the clock; past it fails with JanusTimeoutError(message).
QCoro::Task<> runWithLimit(Clock& clock, QCoro::Task<> task, std::chrono::milliseconds limit, QString message);

}  // namespace app
