/*
 * Runs one member's side of a Janus video room, from opening the session to tearing it down.
 * joinRoom() connects, attaches a publisher handle, opens microphone and camera and sends the join
 * request; the rest follows from gateway events, which _onPublisherMessage() turns into
 * publishing, subscribing to the listed feeds, dropping departed ones or leaving. Work happens in
 * coroutines that hold a shared_ptr to the controller and test _leaving again after many of their
 * suspensions, since a leave can start during any wait. leaveRoom(), dispose() and a destroyed
 * room all end in _leaveRoom(), which runs its steps once and in a fixed order. Flags such as
 * _connected and _joined change through _updateState(), so that an observer can wrap the change.
 */
#include "services/calls/video_room_controller.h"

#include <QRandomGenerator>
#include <QUrl>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "services/calls/call_diagnostics.h"
#include "services/calls/video_room_internal.h"
#include "services/gst/completion.h"
#include "services/webrtc/webrtc_track_safe.h"

namespace app {

using namespace video_room_detail;
using janus::JanusEvent;

namespace {

// The join of the own feed as a publisher of the room.
Json publisherJoin(qint64 room, qint64 feedId, const QString& display) {
  Json join = Json::object();
  join["request"] = "join";
  join["ptype"] = "publisher";
  join["room"] = room;
  join["id"] = feedId;
  // toStdString() yields UTF-8, the encoding the JSON library expects; a Latin-1 conversion would
  // lose names in other scripts.
  join["display"] = display.toStdString();
  return join;
}

// Shared by the waiting coroutine and the wrapped task. It lives on the heap because after a
// time-out the task may finish long after the waiter has gone.
struct LimitState {
  Completion<int> done{2};  // 0 ended, 1 time-out
  // Must be stored before done completes, because the waiter reads it as soon as it resumes.
  std::exception_ptr failure;
};

// Turns the end of a task, good or bad, into a value in the shared state. An exception is stored
// and not passed on, so the waiter decides what to do with it. The state comes by value so that
// this coroutine owns a share of it.
QCoro::Task<> runInto(QCoro::Task<> task, std::shared_ptr<LimitState> state) {
  try {
    co_await std::move(task);
  } catch (...) {
    state->failure = std::current_exception();
  }
  // Reached after success and after failure alike; without it on the failing path the waiter would
  // sit until the limit and report a time-out instead of the real error.
  state->done.complete(0);
}

}  // namespace

// Races a task against a timer; the first to complete done decides the result. With a limit of 5
// s, a task that ends after 3 s gives 0 and returns or rethrows its own error, while one still
// running at 5 s gives 1 and throws JanusTimeoutError. The time-out does not cancel the task: it
// goes on detached, and whatever it does later still takes effect.
QCoro::Task<> runWithLimit(Clock& clock, QCoro::Task<> task, std::chrono::milliseconds limit, QString message) {
  auto state = std::make_shared<LimitState>();
  std::weak_ptr<LimitState> weak = state;
  // The timer holds the state weakly, so a pending timer does not prolong its life; if it is gone,
  // the callback does nothing.
  const TimerId timer = clock.startTimer(limit, [weak] {
    if (auto s = weak.lock()) s->done.complete(1);
  });
  fireAndForget(runInto(std::move(task), state), QStringLiteral("[VideoRoomController] limited step"));
  Completion<int>::Awaiter waiting = state->done.operator co_await();
  const int result = co_await waiting;
  // Needed on both outcomes: after a normal end the timer is still pending. The time-out is tested
  // next, before the stored failure, so an error that arrives after the limit does not replace it.
  clock.cancelTimer(timer);
  if (result == 1) throw janus::JanusTimeoutError(message);
  if (state->failure) std::rethrow_exception(state->failure);
}

// The clock and engine are bound from the member _deps, because the parameter has been moved from
// by then; both pointers must be set. The local renderer is created here but initialized in
// joinRoom(), as that step has to be awaited.
VideoRoomController::VideoRoomController(VideoRoomControllerDeps deps, bool video, QString display, qint64 roomNumber,
                                         QString wssUrl, std::optional<QString> token,
                                         QList<TurnServerInfoModel> iceServers)
    : _deps(std::move(deps)),
      _clock(*_deps.clock),
      _engine(*_deps.engine),
      _wssUrl(std::move(wssUrl)),
      _roomNumber(roomNumber),
      _display(std::move(display)),
      _token(std::move(token)),
      _iceServers(std::move(iceServers)),
      _video(video),
      _localSource(std::make_shared<RendererVideoSource>(_engine.createRenderer())) {}

// Cancels timers and nothing else; the room, session and tracks are released by _leaveRoom(). It
// cannot run while one of the coroutines is suspended, since each holds a shared_ptr to the
// controller.
VideoRoomController::~VideoRoomController() {
  if (_statsTimer) _clock.cancelTimer(_statsTimer);
  if (_watchdogTimer) _clock.cancelTimer(_watchdogTimer);
}

// ---- small steps ----

void VideoRoomController::_updateState(std::function<void()> action) {
  // With an observer set, running the action is the observer's duty. One that dropped it would
  // leave _connected false, and _joinRoom() would give up right after a good connect. An empty
  // action just signals that something visible changed.
  if (onStateChanged) {
    onStateChanged(std::move(action));
  } else if (action) {
    action();
  }
}

void VideoRoomController::_sendMessage(const QString& text, bool important) {
  if (important && onMessage) onMessage(text);
}

void VideoRoomController::_diagError(const QString& operation, const QString& error, nlohmann::ordered_json extra) {
  // Reports are dropped before a session is started and after _leaveRoom() has taken it away.
  if (!_diagnostics) return;
  // Only a null string becomes "unknown"; an empty but non-null one is passed on as it is.
  // Anything but an object in extra is replaced with an empty object.
  _diagnostics->reportError(operation, error.isNull() ? QStringLiteral("unknown") : error,
                            extra.is_object() ? extra : nlohmann::ordered_json::object());
}

FeedDepartures<RemoteFeedPtr>& VideoRoomController::_feedDepartures() {
  // Created on first use because weak_from_this() gives nothing inside the constructor, before a
  // shared_ptr owns the controller. The callbacks capture it weakly: the controller owns this
  // object, so a strong capture would be a cycle that keeps both alive.
  if (!_departures) {
    std::weak_ptr<VideoRoomController> weak = weak_from_this();
    _departures = std::make_unique<FeedDepartures<RemoteFeedPtr>>(
        _clock,
        [weak] {
          if (auto self = weak.lock()) self->_updateState({});
        },
        [weak](RemoteFeedPtr feed) -> QCoro::Task<> {
          auto self = weak.lock();
          if (!self) return nothingToDo();
          return self->_teardownRemote(std::move(feed));
        });
  }
  return *_departures;
}

// Null until _joinRoom() has attached the publisher, and again once _leaveRoom() has reset it, so
// callers have to test it.
webrtc::StreamPtr VideoRoomController::localStream() const { return _publisher ? _publisher->localStream() : nullptr; }

bool VideoRoomController::isCameraEnabled() const {
  const webrtc::StreamPtr stream = localStream();
  return stream && webrtc::anyVideoEnabledSafe(*stream);
}

bool VideoRoomController::isMicrophoneEnabled() const {
  const webrtc::StreamPtr stream = localStream();
  return stream && webrtc::anyAudioEnabledSafe(*stream);
}

QList<RemoteFeedPtr> VideoRoomController::remoteFeeds() const {
  QList<RemoteFeedPtr> out;
  for (const auto& [id, feed] : _remoteFeedsById) out << feed;
  return out;
}

QList<DepartingFeed<RemoteFeedPtr>> VideoRoomController::departingFeeds() const {
  // Reads the member and not _feedDepartures(), so a mere query does not create the object.
  return _departures ? _departures->feeds() : QList<DepartingFeed<RemoteFeedPtr>>{};
}

// ---- joining ----

QCoro::Task<> VideoRoomController::joinRoom() {
  // Keeps the controller alive across the suspensions, as in the other coroutines here. It
  // requires that a shared_ptr already owns the controller; otherwise shared_from_this() throws.
  auto self = shared_from_this();
  try {
    QCoro::Task<> initializing = _localSource->renderer().initialize();
    co_await std::move(initializing);
  } catch (...) {
    // A renderer that fails to initialize costs the preview but not the call, so joining goes on.
    logWebrtcError(QStringLiteral("joinRoom local renderer"), std::current_exception());
  }
  // Tested after the wait, since the room may have been left while the renderer was initializing.
  if (_joined || _leaving) co_return;
  QCoro::Task<> joining = _joinRoom();
  co_await std::move(joining);
}

// Opens the client and its session. Errors do not leave this method: they are logged, reported and
// shown, and the caller learns the outcome from _connected.
QCoro::Task<> VideoRoomController::_connect() {
  auto self = shared_from_this();
  // Only the host: the piece writes no full transfer addresses.
  logWebrtc(QStringLiteral("connect"), QStringLiteral("url=") + QUrl(_wssUrl).host());
  try {
    janus::JanusClientOptions options = _deps.clientDefaults;
    options.url = QUrl(_wssUrl);
    options.token = _token;
    // Replaces any servers in the copied defaults with the ones passed to the constructor; with an
    // empty list the client gets none.
    options.iceServers.clear();
    for (const TurnServerInfoModel& server : _iceServers) {
      options.iceServers << webrtc::IceServer{server.url, server.username, server.credential};
    }
    _client = std::make_shared<janus::JanusClient>(_clock, _engine, options);
    QCoro::Task<std::shared_ptr<janus::JanusSession>> creating = _client->createSession(kSessionLimit);
    std::shared_ptr<janus::JanusSession> session = co_await std::move(creating);
    _session = session;
    logWebrtc(QStringLiteral("connect"), QStringLiteral("ok sessionId=%1").arg(_session->id()));
    // Set only once _session holds a session, because _joinRoom() dereferences _session on the
    // strength of this flag.
    _updateState([this] { _connected = true; });
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    const QString text = describeException(error);
    logWebrtcError(QStringLiteral("connect"), error);
    _diagError(QStringLiteral("connect"), text);
    controllerLog().log(LogLevel::error, QStringLiteral("Connect error!"), {.errorObject = text});
    _sendMessage(QStringLiteral("Connect error: ") + text, true);
  }
}

// Takes the join as far as the accepted request. The own media is not offered here but in
// _onPublisherMessage(), when the gateway's "joined" event arrives. Errors after the connect end
// in the catch block and are not thrown to the caller.
QCoro::Task<> VideoRoomController::_joinRoom() {
  auto self = shared_from_this();
  logWebrtc(QStringLiteral("SESSION_START"));
  logWebrtc(QStringLiteral("joinRoom"), QStringLiteral("room=%1 initiator=true").arg(_roomNumber));
  if (!_diagnostics && _deps.diagnostics) _diagnostics = _deps.diagnostics->startSession(_roomNumber);
  if (!_connected) {
    QCoro::Task<> connecting = _connect();
    co_await std::move(connecting);
    // Covers a failed connect, which _connect() has already reported, as well as a leave that
    // began while connecting.
    if (!_connected || _leaving) co_return;
  }
  try {
    // Microseconds become milliseconds: 1700000000123456 gives the feed id 1700000000123. Two
    // members can therefore ask for the same id, which _onPublisherMessage() resolves with a
    // retry.
    _myFeedId = _clock.nowMicros() / 1000;
    logWebrtc(QStringLiteral("attach"), QStringLiteral("plugin=videoRoom"));
    QCoro::Task<std::shared_ptr<janus::JanusPluginHandle>> attaching = _session->attach(QString::fromLatin1(kPlugin));
    std::shared_ptr<janus::JanusPluginHandle> publisher = co_await std::move(attaching);
    // Stored before the media is opened, because localStream() and the camera methods reach the
    // stream through this member.
    _publisher = publisher;
    std::weak_ptr<VideoRoomController> weak = weak_from_this();
    // The handle is the context object too, so the connection ends with it. The weak capture keeps
    // the handle, which the controller owns, from owning the controller in turn.
    QObject::connect(publisher.get(), &janus::JanusPluginHandle::webrtcError, publisher.get(),
                     [weak](const QString& operation, const QString& error) {
                       if (auto s = weak.lock()) s->_diagError(QStringLiteral("publisher ") + operation, error);
                     });
    if (webrtc::PeerConnectionPtr pc = publisher->peerConnection()) {
      if (_diagnostics) _diagnostics->watchPeerConnection(pc, QStringLiteral("publisher"));
      // Logs the candidate's length and not its text, with -1 for a null candidate to tell it from
      // an empty one (0).
      publisher->setLocalCandidateObserver([](const webrtc::IceCandidate& c) {
        logWebrtc(QStringLiteral("iceCandidate_local"),
                  QStringLiteral("mid=%1 mLine=%2 midNull=%3 candNull=%4 candLen=%5")
                      .arg(c.sdpMid)
                      .arg(c.sdpMLineIndex)
                      .arg(flag(c.sdpMid.isNull()), flag(c.candidate.isNull()))
                      .arg(c.candidate.isNull() ? -1 : c.candidate.size()));
      });
    }
    // Connected before the join request is sent; the "joined" event that starts publishing could
    // otherwise be missed. The slot only launches a coroutine, so handlers of successive events
    // can interleave where they suspend.
    QObject::connect(publisher.get(), &janus::JanusPluginHandle::message, publisher.get(), [weak](const JanusEvent& e) {
      if (auto s = weak.lock()) fireAndForget(s->_onPublisherMessage(e), QStringLiteral("[VideoRoomController] publisher event"));
    });
    logWebrtc(QStringLiteral("initializeMediaDevices"), QStringLiteral("enableVideo=%1").arg(flag(_video)));
    logWebrtc(QStringLiteral("attach_plugin_ok"), QStringLiteral("myId=%1").arg(*_myFeedId));

    webrtc::MediaConstraints constraints;
    // Audio is requested in every call; video is added only for a video call, so an audio call
    // does not open the camera.
    constraints.audio = true;
    if (_video) {
      QCoro::Task<webrtc::VideoConstraints> building = _buildVideoConstraints();
      constraints.video = co_await std::move(building);
    }
    // Opening devices can wait on the system or the user for an unbounded time. Past kMediaLimit
    // the time-out error goes to the catch block below and the join is abandoned.
    QCoro::Task<> media = runWithLimit(_clock, publisher->initializeMediaDevices(constraints), kMediaLimit,
                                       QStringLiteral("initializeMediaDevices timeout"));
    co_await std::move(media);
    // A leave may have run during the media request; going on would send a join for a room that is
    // being left.
    if (_leaving) co_return;
    const webrtc::StreamPtr stream = publisher->localStream();
    webrtc::setSrcObjectSafe(_localSource->renderer(), stream);

    QStringList enabled;
    const QList<webrtc::TrackPtr> audio = stream ? stream->getAudioTracks() : QList<webrtc::TrackPtr>{};
    for (const webrtc::TrackPtr& track : audio) enabled << flag(webrtc::enabledSafe(*track));
    logWebrtc(QStringLiteral("localAudioTrack"),
              QStringLiteral("streamNull=%1 count=%2 enabled=[%3] initiator=true enableVideo=%4")
                  .arg(flag(!stream))
                  .arg(audio.size())
                  .arg(enabled.join(QStringLiteral(", ")), flag(_video)));
    if (_video && stream) {
      for (const webrtc::TrackPtr& track : stream->getVideoTracks()) {
        const webrtc::MediaTrackSettings s = track->settings();
        const QString details = QStringLiteral("width=%1 height=%2 frameRate=%3").arg(s.width).arg(s.height).arg(s.frameRate);
        logWebrtc(QStringLiteral("localVideoTrack"), details);
        console(QStringLiteral("[VideoRoom] localVideoTrack: ") + details);
      }
    }
    // Lets an observer show the local picture now, before the gateway has answered the join.
    _updateState({});
    _startLocalVideoWatchdog();

    logWebrtc(QStringLiteral("joinPublisher"), QStringLiteral("room=%1 id=%2").arg(_roomNumber).arg(*_myFeedId));
    QCoro::Task<Json> sending = publisher->send(publisherJoin(_roomNumber, *_myFeedId, _display));
    co_await std::move(sending);
    logWebrtc(QStringLiteral("joinPublisher"), QStringLiteral("ok"));
    if (_leaving) co_return;
    // From here leaveRoom() acts and a further joinRoom() returns early. It marks an answered join
    // request, not media that is already flowing.
    _updateState([this] { _joined = true; });
  } catch (...) {
    // The session is kept after a failed join: _connected stays true, so another joinRoom()
    // attaches again without reconnecting.
    const std::exception_ptr error = std::current_exception();
    const QString text = describeException(error);
    logWebrtcError(QStringLiteral("joinRoom"), error);
    _diagError(QStringLiteral("joinRoom"), text);
    controllerLog().log(LogLevel::error, QStringLiteral("Join error!"), {.errorObject = text});
    _sendMessage(QStringLiteral("Join error: ") + text, true);
  }
}

// ---- the publisher's events ----

QCoro::Task<> VideoRoomController::_joinUnderAnotherId() {
  // Repeats the join with a new id. The caller has checked that _myFeedId is set. A failing send
  // is not caught here and passes to the caller.
  auto self = shared_from_this();
  std::shared_ptr<janus::JanusPluginHandle> publisher = _publisher;
  if (!publisher || _leaving) co_return;
  // bounded(1000) yields 0 to 999, so the id grows by 1 to 1000 and never stays the same:
  // 1700000000123 becomes something from 1700000000124 to 1700000001123. The random part makes it
  // unlikely that two refused members collide again. The member is updated before sending, as
  // _subscribeListed() uses it to skip the own feed.
  _myFeedId = *_myFeedId + 1 + QRandomGenerator::global()->bounded(1000);
  logWebrtc(QStringLiteral("joinPublisher"), QStringLiteral("room=%1 id=%2 (the first id was taken)").arg(_roomNumber).arg(*_myFeedId));
  QCoro::Task<Json> sending = publisher->send(publisherJoin(_roomNumber, *_myFeedId, _display));
  co_await std::move(sending);
}

// Sorts one gateway event by its "videoroom" field, then applies a session description if the
// event carries one. The event is taken by value because the signal's reference is gone once this
// coroutine suspends.
QCoro::Task<> VideoRoomController::_onPublisherMessage(JanusEvent event) {
  auto self = shared_from_this();
  if (_leaving) co_return;
  const Json& data = event.data;
  if (data.is_object()) {
    controllerLog().log(LogLevel::debug, QStringLiteral("JANUS MY -> ") + jsonText(data));
    const QString kind = textOf(data, "videoroom").value_or(QString());
    const Json publishers = data.value("publishers", Json::array());
    // A "publishers" value that is no array counts as 0 here, and _subscribeListed() ignores it
    // too.
    const int count = publishers.is_array() ? int(publishers.size()) : 0;
    // This gateway sends a plug-in error as an "event" that carries the error.
    const bool error = kind == QLatin1String("error") || (kind == QLatin1String("event") && data.contains("error"));
    if (kind == QLatin1String("joined")) {
      logWebrtc(QStringLiteral("janus_joined"),
                QStringLiteral("private_id=%1 publishers=%2").arg(valueText(data, "private_id")).arg(count));
      // Besides holding the id, this marks the join as accepted: the retry for a taken id below
      // applies only while it is empty.
      _privateId = integerOf(data, "private_id");
      // The own media goes out first. _publishOwnMedia() keeps its errors to itself, so a failed
      // offer still lets the member see and hear the others.
      QCoro::Task<> publishing = _publishOwnMedia();
      co_await std::move(publishing);
      QCoro::Task<> subscribing = _subscribeListed(publishers, QStringLiteral("publisher"));
      co_await std::move(subscribing);
    } else if (error && data.value("error_code", Json()) == Json(kPublisherIdTaken) && !_privateId && _myFeedId &&
               _takenIdRetries < kTakenIdRetries) {
      // Two members that start joining in the same millisecond ask for the
      // same id; the one refused joins again under another.
      ++_takenIdRetries;
      // The counter was raised before this send, so the retries stay bounded even if each one is
      // refused. Once kTakenIdRetries is used up, the same error falls to the next branch and is
      // shown to the user.
      QCoro::Task<> rejoining = _joinUnderAnotherId();
      co_await std::move(rejoining);
    } else if (error) {
      const QString text = valueText(data, "error");
      const QString code = valueText(data, "error_code");
      appLogError(LogLabel::webrtc, QStringLiteral("janus_plugin"), text + QStringLiteral(" code=") + code);
      // The code is passed on as raw JSON, so a missing one is reported as null and a number keeps
      // its type.
      _diagError(QStringLiteral("janus_plugin"), text, Json{{"errorCode", data.value("error_code", Json())}});
      const QString line = QStringLiteral("Plugin error: %1 (code: %2)").arg(text, code);
      controllerLog().log(LogLevel::warning, line);
      _sendMessage(line, true);
    } else if (kind == QLatin1String("event")) {
      const Json leavingValue = data.value("leaving", Json());
      const Json unpublishedValue = data.value("unpublished", Json());
      logWebrtc(QStringLiteral("janus_event"), QStringLiteral("publishers=%1 leaving=%2 unpublished=%3")
                                                   .arg(count)
                                                   .arg(valueText(data, "leaving"), valueText(data, "unpublished")));
      QCoro::Task<> subscribing = _subscribeListed(publishers, QStringLiteral("event_publisher"));
      co_await std::move(subscribing);
      // Only an integer names a remote feed. Janus confirms the member's own leave or unpublish
      // with the text "ok" in the same field, and that must not be taken for a departure.
      if (leavingValue.is_number_integer()) {
        QCoro::Task<> departing = _departRemote(leavingValue.get<qint64>());
        co_await std::move(departing);
      }
      // A feed that stops publishing is handled like one that leaves, since there is nothing left
      // to show for it.
      if (unpublishedValue.is_number_integer()) {
        QCoro::Task<> departing = _departRemote(unpublishedValue.get<qint64>());
        co_await std::move(departing);
      }
      if (leavingValue.is_number_integer() || unpublishedValue.is_number_integer()) {
        _everyoneLeftCheck(leavingValue, unpublishedValue);
      }
    } else if (kind == QLatin1String("destroyed")) {
      // Set before the leave, because _leaveRoom() hands this reason to the diagnostics session
      // when it closes it. The internal method is called directly, so this works even if _joined
      // is not set yet.
      _endReason = QStringLiteral("roomDestroyed");
      QCoro::Task<> leaving = _leaveRoom();
      co_await std::move(leaving);
    }
  }
  // The answer to the offer sent by _publishOwnMedia() comes in this way. _leaving is tested again
  // because the branches above may have suspended or left the room themselves.
  if (event.jsep && !_leaving) {
    QCoro::Task<> applying = _handlePublisherJsep(*event.jsep);
    co_await std::move(applying);
  }
}

QCoro::Task<> VideoRoomController::_handlePublisherJsep(webrtc::SessionDescription jsep) {
  auto self = shared_from_this();
  logWebrtc(QStringLiteral("handleRemoteJsep_in"), QStringLiteral("type=%1 sdpNull=%2 sdpLen=%3")
                                                       .arg(jsep.type.isEmpty() ? QStringLiteral("null") : jsep.type)
                                                       .arg(flag(jsep.sdp.isEmpty()))
                                                       .arg(jsep.sdp.isEmpty() ? -1 : jsep.sdp.size()));
  // isEmpty() is true for null and for empty text, so both are refused here and not handed to the
  // peer connection, where they could not be applied.
  if (jsep.sdp.isEmpty() || jsep.type.isEmpty()) {
    appLogError(LogLabel::webrtc, QStringLiteral("handleRemoteJsep"), QStringLiteral("remote JSEP has null sdp/type — skip"));
    _diagError(QStringLiteral("handleRemoteJsep publisher"), QStringLiteral("null sdp/type"),
               Json{{"sdpType", jsep.type.isEmpty() ? Json() : Json(jsep.type.toStdString())}});
    controllerLog().log(LogLevel::warning, QStringLiteral("remote JSEP null sdp/type — skip"));
    co_return;
  }
  try {
    logWebrtc(QStringLiteral("handleRemoteJsep"), QStringLiteral("publisher"));
    // The caller tested _leaving just before, with no suspension in between, and _leaveRoom() sets
    // that flag well before it resets _publisher.
    QCoro::Task<> applying = _publisher->handleRemoteJsep(jsep);
    co_await std::move(applying);
    logWebrtc(QStringLiteral("handleRemoteJsep"), QStringLiteral("publisher ok"));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logWebrtcError(QStringLiteral("handleRemoteJsep publisher"), error);
    _diagError(QStringLiteral("handleRemoteJsep publisher"), describeException(error), Json{{"sdpType", jsep.type.toStdString()}});
    controllerLog().log(LogLevel::warning, QStringLiteral("handleRemoteJsep error (publisher): ") + describeException(error) +
                                               QLatin1Char('\n') + currentStackTrace());
  }
}

// Subscribes to the feeds one after another, each awaited before the next. For a list with the own
// id, 5 and 7, the own one is skipped, and if 5 fails, 7 is still tried. The list is a copy, as
// the loop suspends while walking through it.
QCoro::Task<> VideoRoomController::_subscribeListed(Json publishers, QString title) {
  auto self = shared_from_this();
  if (!publishers.is_array()) co_return;
  for (const Json& entry : publishers) {
    // Tested for each entry: a leave during one subscription must keep the rest from opening new
    // feeds.
    if (_leaving) co_return;
    const Json display = entry.is_object() ? entry.value("display", Json()) : Json();
    logWebrtc(title, QStringLiteral("id=%1 idType=%2 display=%3 displayNull=%4 displayType=%5 raw=%6")
                         .arg(valueText(entry, "id"),
                              QString::fromLatin1(entry.is_object() ? entry.value("id", Json()).type_name() : "null"),
                              valueText(entry, "display"), flag(display.is_null()),
                              QString::fromLatin1(display.type_name()), jsonText(entry)));
    const std::optional<qint64> id = integerOf(entry, "id");
    // Entries without an integer id are skipped. If _myFeedId is empty, after a leave for
    // instance, the comparison is false and no entry counts as the own feed.
    if (!id || id == _myFeedId) continue;
    try {
      QCoro::Task<> subscribing = _subscribeToFeed(*id, textOf(entry, "display"));
      co_await std::move(subscribing);
    } catch (...) {
      // The next publishers of the list are still subscribed.
      logWebrtcError(QStringLiteral("subscribe"), std::current_exception());
    }
  }
}

// Creates the offer and sends it with a "configure" request. Errors are logged and not rethrown,
// and _joined is left alone, so the member stays in the room without sending media.
QCoro::Task<> VideoRoomController::_publishOwnMedia() {
  auto self = shared_from_this();
  try {
    logWebrtc(QStringLiteral("createOffer"));
    QCoro::Task<webrtc::SessionDescription> offering = _publisher->createOffer(webrtc::OfferOptions{false, false});
    const webrtc::SessionDescription offer = co_await std::move(offering);
    logWebrtc(QStringLiteral("createOffer_out"), QStringLiteral("type=%1 sdpNull=%2 sdpLen=%3")
                                                     .arg(offer.type.isEmpty() ? QStringLiteral("null") : offer.type)
                                                     .arg(flag(offer.sdp.isEmpty()))
                                                     .arg(offer.sdp.isEmpty() ? -1 : offer.sdp.size()));
    // An offer without text or type cannot be negotiated, so nothing is sent and the user is told.
    if (offer.sdp.isEmpty() || offer.type.isEmpty()) {
      appLogError(LogLabel::webrtc, QStringLiteral("createOffer"), QStringLiteral("empty SDP/type — abort publish"));
      _diagError(QStringLiteral("createOffer"), QStringLiteral("empty SDP/type"));
      controllerLog().log(LogLevel::error, QStringLiteral("createOffer returned empty SDP/type"));
      _sendMessage(QStringLiteral("Publish error: empty offer"), true);
      co_return;
    }
    logWebrtc(QStringLiteral("configure"), QStringLiteral("sdpType=%1 enableVideo=%2").arg(offer.type, flag(_video)));
    Json body = Json::object();
    body["request"] = "configure";
    body["bitrate"] = kPublishBitrate;
    // The offer travels with the request; the gateway's answer is applied in
    // _handlePublisherJsep().
    QCoro::Task<Json> sending = _publisher->send(std::move(body), offer);
    co_await std::move(sending);
    logWebrtc(QStringLiteral("configure"), QStringLiteral("ok"));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logWebrtcError(QStringLiteral("publishOwnMedia"), error);
    _diagError(QStringLiteral("publishOwnMedia"), describeException(error));
    controllerLog().log(LogLevel::error, QStringLiteral("Publish error!"), {.errorObject = describeException(error)});
  }
}

// ---- the camera ----

QCoro::Task<webrtc::VideoConstraints> VideoRoomController::_buildVideoConstraints() {
  // Starts from the defaults and names a camera only if the stored one is listed right now. A
  // missing store, an empty value, an unplugged camera or a failed listing all end in the
  // defaults, so a stale choice cannot block the call.
  auto self = shared_from_this();
  webrtc::VideoConstraints constraints;  // "user", 1280x720 at 30
  try {
    const std::optional<QString> saved =
        _deps.preferences ? _deps.preferences->getString(QString::fromLatin1(kCameraPreference)) : std::nullopt;
    if (!saved || saved->isEmpty()) co_return constraints;
    QCoro::Task<QList<webrtc::MediaDeviceInfo>> listing = _engine.mediaDevices().enumerateDevices();
    const QList<webrtc::MediaDeviceInfo> devices = co_await std::move(listing);
    bool connected = false;
    for (const webrtc::MediaDeviceInfo& device : devices) {
      if (device.kind == QLatin1String("videoinput") && device.deviceId == *saved) connected = true;
    }
    if (!connected) {
      logWebrtc(QStringLiteral("videoConstraints"), QStringLiteral("saved camera %1 not connected — using default").arg(*saved));
      co_return constraints;
    }
    logWebrtc(QStringLiteral("videoConstraints"), QStringLiteral("saved camera %1").arg(*saved));
    // The last step that can change the result, so after an exception further up the constraints
    // are still the plain defaults.
    constraints.sourceId = *saved;
  } catch (...) {
    console(QStringLiteral("[VideoRoomController] _buildVideoConstraints: ") + describeException(std::current_exception()));
  }
  co_return constraints;
}

// Swaps the camera track inside the existing stream. The new track is opened and given to the
// sender before the old one is touched, so a camera that cannot be opened leaves the old track in
// place and the error goes to the caller.
QCoro::Task<> VideoRoomController::_replaceLocalVideoTrack(webrtc::StreamPtr stream, webrtc::TrackPtr oldTrack,
                                                           std::optional<QString> deviceId) {
  auto self = shared_from_this();
  webrtc::VideoConstraints video;
  // Clears the default "user" facing mode, which could otherwise compete with the device asked for
  // by id.
  video.facingMode = QString();
  if (deviceId) video.sourceId = *deviceId;
  // Requests video alone; the audio track of the stream is not touched by a camera change.
  QCoro::Task<webrtc::StreamPtr> asking = _engine.mediaDevices().getUserMedia(webrtc::MediaConstraints{false, video});
  const webrtc::StreamPtr fresh = co_await std::move(asking);
  const QList<webrtc::TrackPtr> videos = fresh->getVideoTracks();
  if (videos.isEmpty()) throw webrtc::EngineError(QStringLiteral("the new stream has no video track"));
  const webrtc::TrackPtr track = videos.first();
  const webrtc::PeerConnectionPtr pc = _publisher ? _publisher->peerConnection() : nullptr;
  // replaceTrack() swaps the source without a new offer. The first sender with a video track is
  // enough, hence the break. Without a peer connection the loop has nothing to visit and only the
  // local stream changes.
  for (const webrtc::SenderPtr& sender : pc ? pc->getSenders() : QList<webrtc::SenderPtr>{}) {
    if (sender && sender->track() && sender->track()->kind() == QLatin1String("video")) {
      QCoro::Task<> replacing = sender->replaceTrack(track);
      co_await std::move(replacing);
      break;
    }
  }
  if (oldTrack) {
    stream->removeTrack(oldTrack);
    try {
      // A failing stop() is only printed, because the old track has already left the stream and
      // the new one must still be added.
      oldTrack->stop();
    } catch (...) {
      console(QStringLiteral("[VideoRoomController] replaceLocalVideoTrack stop old: ") +
              describeException(std::current_exception()));
    }
  }
  stream->addTrack(track);
  // The renderer follows the stream's first video track.
  webrtc::setSrcObjectSafe(_localSource->renderer(), nullptr);
  webrtc::setSrcObjectSafe(_localSource->renderer(), stream);
}

QCoro::Task<> VideoRoomController::switchCamera() {
  auto self = shared_from_this();
  // Guards the whole switch, which suspends several times: a second call in that time would work
  // on a track that the first is replacing. Every path below clears the flag again; one that did
  // not would block switching for good.
  if (_switchingCamera) co_return;
  _switchingCamera = true;
  const webrtc::StreamPtr stream = localStream();
  if (!stream) {
    controllerLog().log(LogLevel::warning, QStringLiteral("No local stream to switch camera!"));
    _sendMessage(QStringLiteral("No local stream to switch camera"), true);
    _switchingCamera = false;
    co_return;
  }
  try {
    QCoro::Task<> switching = _switchCameraDesktop(stream);
    co_await std::move(switching);
  } catch (...) {
    controllerLog().log(LogLevel::warning, QStringLiteral("Switch camera error!"));
    _sendMessage(QStringLiteral("Switch camera error: ") + describeException(std::current_exception()), true);
  }
  _switchingCamera = false;
}

QCoro::Task<> VideoRoomController::_switchCameraDesktop(webrtc::StreamPtr stream) {
  auto self = shared_from_this();
  QCoro::Task<QList<webrtc::MediaDeviceInfo>> listing = _engine.mediaDevices().enumerateDevices();
  const QList<webrtc::MediaDeviceInfo> devices = co_await std::move(listing);
  QList<webrtc::MediaDeviceInfo> cameras;
  for (const webrtc::MediaDeviceInfo& device : devices) {
    if (device.kind == QLatin1String("videoinput")) cameras << device;
  }
  // With one camera or none there is nothing to change to, and the call ends without a message.
  if (cameras.size() <= 1) co_return;
  const QList<webrtc::TrackPtr> videos = stream->getVideoTracks();
  if (videos.isEmpty()) {
    _sendMessage(QStringLiteral("No local video track to switch camera"), true);
    co_return;
  }
  std::optional<QString> current;
  try {
    current = videos.first()->settings().deviceId;
  } catch (...) {
    console(QStringLiteral("[VideoRoomController] switchCamera getSettings: ") + describeException(std::current_exception()));
  }
  // Picks the next camera in a ring. With cameras A, B and C and C in use, position is 2 and (2 +
  // 1) % 3 is 0, so A follows. If the current device is unknown or not listed, position stays 0
  // and B is chosen.
  int position = 0;
  for (int i = 0; i < cameras.size(); ++i) {
    if (current && cameras[i].deviceId == *current) position = i;
  }
  const webrtc::MediaDeviceInfo next = cameras[(position + 1) % cameras.size()];
  logWebrtc(QStringLiteral("switchCameraDesktop"),
            QStringLiteral("from=%1 to=%2 (%3)").arg(current.value_or(QStringLiteral("null")), next.deviceId, next.label));
  QCoro::Task<> replacing = _replaceLocalVideoTrack(stream, videos.first(), next.deviceId);
  co_await std::move(replacing);
  if (_deps.preferences) {
    // Saved only after the replacement succeeded, so a camera that failed to open is not
    // remembered. _buildVideoConstraints() reads the value for a later join. The write is not
    // awaited.
    fireAndForget(_deps.preferences->setString(QString::fromLatin1(kCameraPreference), next.deviceId),
                  QStringLiteral("[VideoRoomController] _saveDesktopCameraId"));
  }
  _updateState({});
}

// Turns one kind of media on or off in three places: the local tracks, the transceiver direction
// and the gateway. kind is "audio" or "video" and serves both to match tracks and as the key in
// the request, so switching the camera off sends "video": false.
QCoro::Task<> VideoRoomController::_setTracksEnabled(QString kind, bool on) {
  auto self = shared_from_this();
  const webrtc::StreamPtr stream = localStream();
  if (stream) {
    for (const webrtc::TrackPtr& track : stream->getTracks()) {
      if (track->kind() == kind) track->setEnabled(on);
    }
  }
  const webrtc::PeerConnectionPtr pc = _publisher ? _publisher->peerConnection() : nullptr;
  for (const webrtc::TransceiverPtr& transceiver : pc ? pc->getTransceivers() : QList<webrtc::TransceiverPtr>{}) {
    const webrtc::SenderPtr sender = transceiver->sender();
    if (sender && sender->track() && sender->track()->kind() == kind) {
      // The sender keeps its track, so turning the media on again finds the same transceiver and
      // needs no new device request.
      transceiver->setDirection(on ? QStringLiteral("sendonly") : QStringLiteral("inactive"));
    }
  }
  // Without a publisher localStream() and the peer connection are null as well, so both loops were
  // skipped and nothing has changed when this throws. A send that fails later does leave the local
  // changes in place.
  if (!_publisher) throw janus::JanusError(QStringLiteral("not joined"));
  Json body = Json::object();
  body["request"] = "configure";
  body[kind.toStdString()] = on;
  QCoro::Task<Json> sending = _publisher->send(std::move(body));
  co_await std::move(sending);
  _updateState({});
}

// Ends the errors of _setTracksEnabled() here, as a log entry and a message to the user; the
// caller sees a normal return either way.
QCoro::Task<> VideoRoomController::setCameraEnabled(bool video) {
  auto self = shared_from_this();
  try {
    QCoro::Task<> toggling = _setTracksEnabled(QStringLiteral("video"), video);
    co_await std::move(toggling);
  } catch (...) {
    const QString text = describeException(std::current_exception());
    controllerLog().log(LogLevel::error, QStringLiteral("Camera toggle error!"), {.errorObject = text});
    _sendMessage(QStringLiteral("Camera toggle error: ") + text, true);
  }
}

QCoro::Task<> VideoRoomController::setMicrophoneEnabled(bool audio) {
  auto self = shared_from_this();
  try {
    QCoro::Task<> toggling = _setTracksEnabled(QStringLiteral("audio"), audio);
    co_await std::move(toggling);
  } catch (...) {
    const QString text = describeException(std::current_exception());
    controllerLog().log(LogLevel::error, QStringLiteral("Microphone toggle error!"), {.errorObject = text});
    _sendMessage(QStringLiteral("Microphone toggle error: ") + text, true);
  }
}

// ---- the local video watchdog ----

void VideoRoomController::_startLocalVideoWatchdog() {
  // Arms a single check after kWatchdogDelay. An audio call has no picture to watch. A pending
  // timer is cancelled first, so that two checks never wait side by side.
  if (!_video) return;
  if (_watchdogTimer) _clock.cancelTimer(_watchdogTimer);
  std::weak_ptr<VideoRoomController> weak = weak_from_this();
  _watchdogTimer = _clock.startTimer(kWatchdogDelay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Zero means that no timer is pending; this one has fired, and its old id must not be
    // cancelled later.
    self->_watchdogTimer = 0;
    fireAndForget(self->_checkLocalVideoAlive(), QStringLiteral("[VideoRoomController] localVideoWatchdog"));
  });
}

// Looks whether the camera has delivered a picture and reopens it if not. It ends without a new
// check if the room is being left, is not joined yet or has no stream.
QCoro::Task<> VideoRoomController::_checkLocalVideoAlive() {
  auto self = shared_from_this();
  const webrtc::StreamPtr stream = localStream();
  if (_leaving || !_joined || !stream) co_return;
  QList<webrtc::TrackPtr> videos;
  try {
    videos = stream->getVideoTracks();
  } catch (...) {
    co_return;
  }
  // A camera that the user turned off delivers no picture by intent and must not be reopened.
  if (videos.isEmpty() || !webrtc::enabledSafe(*videos.first())) co_return;
  const webrtc::FrameValue frame = _localSource->renderer().currentFrame();
  const int width = int(frame.width);
  const int height = int(frame.height);
  // A size of 0 in either direction means that the renderer holds no frame; 1280x720, for example,
  // counts as alive.
  const bool alive = width >= 1 && height >= 1;
  logWebrtc(QStringLiteral("localVideoWatchdog"),
            QStringLiteral("alive=%1 reacquires=%2 size=%3x%4").arg(flag(alive)).arg(_reacquireCount).arg(width).arg(height));
  if (alive) co_return;
  // Each round spends one attempt, whether it succeeds or not. If kMaxReacquires were 2, the first
  // and second empty checks would reopen the camera and the third would give up.
  if (_reacquireCount < kMaxReacquires) {
    ++_reacquireCount;
    std::optional<QString> deviceId;
    try {
      // Asks the silent track for its device so that the same camera is reopened. If that fails,
      // the id stays empty and the request names no device.
      deviceId = videos.first()->settings().deviceId;
    } catch (...) {
    }
    controllerLog().log(LogLevel::warning,
                        QStringLiteral("Local video produced no frames — reacquiring camera (attempt %1, deviceId=%2)")
                            .arg(_reacquireCount)
                            .arg(deviceId.value_or(QStringLiteral("null"))));
    try {
      QCoro::Task<> replacing = _replaceLocalVideoTrack(stream, videos.first(), deviceId);
      co_await std::move(replacing);
      _updateState({});
    } catch (...) {
      logWebrtcError(QStringLiteral("localVideoWatchdog reacquire"), std::current_exception());
    }
    // Armed after a failed attempt too, so the next check can try again. During the replacement a
    // leave may already have cancelled the timers, and a new one must not follow it.
    if (!_leaving) _startLocalVideoWatchdog();
    co_return;
  }
  logWebrtc(QStringLiteral("localVideoWatchdog"), QStringLiteral("no frames after %1 reacquires — giving up").arg(_reacquireCount));
  // Reached when the attempts are spent. No further timer is set, so the checks end with this
  // notice.
  if (onLocalVideoStalled) onLocalVideoStalled();
}

// ---- leaving ----

QCoro::Task<> VideoRoomController::leaveRoom() {
  auto self = shared_from_this();
  controllerLog().log(LogLevel::info,
                      QStringLiteral("[#75655] leaveRoom() called (joined=%1 isLeaving=%2)").arg(flag(_joined), flag(_leaving)),
                      {.appendStackTrace = true});
  // Acts only on a joined room. dispose() and the "destroyed" event reach _leaveRoom() without
  // this test, so they also clean up a join that stopped halfway.
  if (!_joined) co_return;
  QCoro::Task<> leaving = _leaveRoom();
  co_await std::move(leaving);
}

// Returns before the clean-up is finished. The rest runs in _cleanupAll(), whose shared_ptr keeps
// the controller alive until it ends, even if the caller drops its own.
void VideoRoomController::dispose() {
  logWebrtc(QStringLiteral("dispose"), QStringLiteral("enter"));
  if (_departures) _departures->dispose();
  fireAndForget(_cleanupAll(), QStringLiteral("[VideoRoomController] cleanupAll"));
  logWebrtc(QStringLiteral("dispose"), QStringLiteral("done"));
}

namespace {

// One isolated step of the leave: a failure is logged and printed, and the sequence goes on.
void leaveStepFailed(const QString& title, const QString& step, std::exception_ptr error) {
  logWebrtcError(title, error);
  console(QStringLiteral("[VideoRoomController] _leaveRoom ") + step + QStringLiteral(": ") + describeException(error));
}

}  // namespace

// Takes the call down from the outside in: requests to the gateway first, then tracks, remote
// feeds, the publisher and at last the session that carries them. Steps that talk to the gateway
// or the engine have their own try block, so a dead connection does not keep the camera open.
QCoro::Task<> VideoRoomController::_leaveRoom() {
  auto self = shared_from_this();
  if (_leaving) {
    logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("skip already leaving"));
    co_return;
  }
  // Set before the first suspension, so a second caller returns at once. It is not cleared at the
  // end, so joinRoom() stays closed on this controller.
  _leaving = true;
  logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("enter joined=%1 connected=%2 subs=%3")
                                             .arg(flag(_joined), flag(_connected))
                                             .arg(_remoteFeedsById.size()));
  if (_statsTimer) _clock.cancelTimer(std::exchange(_statsTimer, 0));
  // The member is emptied first, so errors during the leave are no longer reported to a session
  // that is closing. Its end is not awaited and cannot delay the leave.
  if (std::shared_ptr<CallDiagnosticsSession> diagnostics = std::exchange(_diagnostics, nullptr)) {
    fireAndForget(diagnostics->dispose(_endReason), QStringLiteral("[VideoRoomController] diagnostics end"));
  }
  if (_watchdogTimer) _clock.cancelTimer(std::exchange(_watchdogTimer, 0));
  if (!_remoteFeedsById.empty() && _departures) _departures->flush();

  const std::shared_ptr<janus::JanusPluginHandle> publisher = _publisher;
  try {
    // Throwing sends a missing handle, as after a failed attach, down the same logging path as a
    // failed request.
    if (!publisher) throw janus::JanusError(QStringLiteral("no publisher handle"));
    QCoro::Task<Json> unpublishing = publisher->send(Json{{"request", "unpublish"}});
    const Json reply = co_await std::move(unpublishing);
    logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("unpublish result=") + jsonText(reply));
  } catch (...) {
    leaveStepFailed(QStringLiteral("leaveRoom unpublish"), QStringLiteral("unpublish"), std::current_exception());
  }
  try {
    if (!publisher) throw janus::JanusError(QStringLiteral("no publisher handle"));
    QCoro::Task<Json> sendingLeave = publisher->send(Json{{"request", "leave"}});
    const Json reply = co_await std::move(sendingLeave);
    logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("leave result=") + jsonText(reply));
  } catch (...) {
    leaveStepFailed(QStringLiteral("leaveRoom send leave"), QStringLiteral("send leave"), std::current_exception());
  }
  try {
    // Stopping the tracks releases the camera and microphone. They are reached through the
    // renderer, so this must come before _cleanupAll() disposes it.
    if (const webrtc::StreamPtr shown = _localSource->renderer().srcObject()) {
      for (const webrtc::TrackPtr& track : shown->getTracks()) track->stop();
    }
    logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("tracks stopped"));
  } catch (...) {
    leaveStepFailed(QStringLiteral("leaveRoom stop tracks"), QStringLiteral("stop tracks"), std::current_exception());
  }
  // The ids are copied first because the loop below suspends, and the map may change while it
  // does.
  std::vector<qint64> ids;
  for (const auto& [id, feed] : _remoteFeedsById) ids.push_back(id);
  for (qint64 id : ids) {
    QCoro::Task<> detaching = _detachRemote(id);
    co_await std::move(detaching);
  }
  logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("remotes detached count=%1").arg(ids.size()));
  // Done once the remote feeds are detached. From here leaveRoom() returns early, and the feed and
  // private ids no longer describe a membership.
  _updateState([this] {
    _connected = false;
    _joined = false;
    _myFeedId.reset();
    _privateId.reset();
  });
  if (_departures) {
    // Waits for feeds whose departure is still in progress, so that their teardown does not
    // outlast the session disposed below.
    QCoro::Task<> settling = _departures->settled();
    co_await std::move(settling);
  }
  logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("departures settled"));
  try {
    if (publisher) {
      QCoro::Task<> disposing = publisher->dispose();
      co_await std::move(disposing);
    }
    logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("plugin disposed"));
  } catch (...) {
    leaveStepFailed(QStringLiteral("leaveRoom plugin dispose"), QStringLiteral("plugin dispose"), std::current_exception());
  }
  _publisher.reset();
  try {
    // If the connect failed before a session existed, there is none to dispose and the bare client
    // is closed instead.
    if (const std::shared_ptr<janus::JanusSession> session = _session) {
      QCoro::Task<> disposing = session->dispose();
      co_await std::move(disposing);
    } else if (_client) {
      _client->close();
    }
    logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("session disposed"));
  } catch (...) {
    leaveStepFailed(QStringLiteral("leaveRoom session dispose"), QStringLiteral("session dispose"), std::current_exception());
  }
  _session.reset();
  _client.reset();
  logWebrtc(QStringLiteral("leaveRoom"), QStringLiteral("done"));
}

// The renderer goes last, because _leaveRoom() still asks it for the stream whose tracks have to
// be stopped.
QCoro::Task<> VideoRoomController::_cleanupAll() {
  auto self = shared_from_this();
  logWebrtc(QStringLiteral("cleanupAll"), QStringLiteral("enter"));
  QCoro::Task<> leaving = _leaveRoom();
  co_await std::move(leaving);
  try {
    _localSource->renderer().dispose();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logWebrtcError(QStringLiteral("cleanupAll local renderer"), error);
    console(QStringLiteral("[VideoRoomController] _cleanupAll local renderer: ") + describeException(error));
  }
  logWebrtc(QStringLiteral("cleanupAll"), QStringLiteral("done"));
}

}  // namespace app
