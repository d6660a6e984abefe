// The receiving half of the video-room controller: one subscriber handle per
// remote publisher, the holder stream of its tracks, the video activity from
// decoded frames, departures with their delayed teardown, and the rule that
// ends the call when the last remote participant left.
#include "app_core_kit/preference_store.h"
#include "services/calls/call_diagnostics.h"
#include "services/calls/video_room_controller.h"
#include "services/calls/video_room_internal.h"
#include "services/webrtc/webrtc_track_safe.h"

namespace app {

using namespace video_room_detail;
using janus::JanusEvent;

// A linear search of a list kept in the order of subscription; null when the id has no feed, which
// callers treat as "already gone".
RemoteFeedPtr VideoRoomController::_feed(qint64 id) const {
  for (const auto& [feedId, feed] : _remoteFeedsById) {
    if (feedId == id) return feed;
  }
  return nullptr;
}

// Takes the feed out of the list and hands it to the caller, who then owns its teardown. The slot
// is the index before the removal: taking 12 from [11, 12, 13] gives slot 1 and leaves [11, 13].
// The slot stays untouched when the id is not found.
RemoteFeedPtr VideoRoomController::_takeFeed(qint64 id, int* slot) {
  for (auto it = _remoteFeedsById.begin(); it != _remoteFeedsById.end(); ++it) {
    if (it->first != id) continue;
    if (slot) *slot = int(it - _remoteFeedsById.begin());
    RemoteFeedPtr feed = it->second;
    _remoteFeedsById.erase(it);
    return feed;
  }
  return nullptr;
}

namespace {

// Without a resolver the feed gets the fixed name "stranger". An exception of the resolver passes
// through to the caller, and in _subscribeToFeed that fails the whole subscription.
QCoro::Task<FeedBrief> resolveBrief(FeedBriefResolver* service, std::optional<QString> display) {
  if (!service) co_return FeedBrief{QStringLiteral("stranger"), std::nullopt};
  QCoro::Task<FeedBrief> resolving = service->decodeUserBrief(std::move(display));
  FeedBrief brief = co_await std::move(resolving);
  co_return brief;
}

// For a handle that has no feed yet, so _detachRemote could not find it. Failures are only logged,
// so they never replace the error that led here. The handle is taken by value to stay alive during
// the wait.
QCoro::Task<> disposeQuietly(std::shared_ptr<janus::JanusPluginHandle> handle) {
  try {
    QCoro::Task<> disposing = handle->dispose();
    co_await std::move(disposing);
  } catch (...) {
    console(QStringLiteral("[VideoRoomController] subscriber dispose: ") + describeException(std::current_exception()));
  }
}

}  // namespace

// Builds a feed in a fixed order: attach a handle, resolve the name, put the feed in the list,
// connect its signals, and only then send "join". A failure before the feed is listed disposes the
// bare handle; a failed join removes the listed feed. Both are rethrown to the caller.
QCoro::Task<> VideoRoomController::_subscribeToFeed(qint64 feedId, std::optional<QString> display) {
  auto self = shared_from_this();
  // The id is reserved before the first wait: a second subscription of the
  // same feed that starts meanwhile (the "joined" list, then an event naming
  // the same publisher) is dropped instead of attaching a second handle.
  if (_feed(feedId) || _subscribing.contains(feedId)) co_return;
  _subscribing.insert(feedId);
  logWebrtc(QStringLiteral("subscribe"),
            QStringLiteral("feedId=%1 originalName=%2").arg(feedId).arg(display.value_or(QStringLiteral("null"))));
  std::shared_ptr<janus::JanusPluginHandle> handle;
  FeedBrief brief;
  try {
    QCoro::Task<std::shared_ptr<janus::JanusPluginHandle>> attaching = _session->attach(QString::fromLatin1(kPlugin));
    handle = co_await std::move(attaching);
    std::weak_ptr<VideoRoomController> weak = weak_from_this();
    // Connected before the name is resolved, so errors during that wait are reported too. The
    // handle is the context object, so the connection ends with it.
    QObject::connect(handle.get(), &janus::JanusPluginHandle::webrtcError, handle.get(),
                     [weak, feedId](const QString& operation, const QString& error) {
                       if (auto s = weak.lock()) s->_diagError(QStringLiteral("subscriber ") + operation, error, Json{{"feedId", feedId}});
                     });
    if (webrtc::PeerConnectionPtr pc = handle->peerConnection(); pc && _diagnostics) {
      _diagnostics->watchPeerConnection(pc, QStringLiteral("subscriber:%1").arg(feedId));
    }
    QCoro::Task<FeedBrief> resolving = resolveBrief(_deps.service, display);
    brief = co_await std::move(resolving);
  } catch (...) {
    _subscribing.remove(feedId);
    // A catch block may not contain co_await, so the disposal runs on its own while the error goes
    // to the caller at once.
    if (handle) fireAndForget(disposeQuietly(handle), QStringLiteral("[VideoRoomController] subscriber dispose"));
    throw;
  }
  _subscribing.remove(feedId);
  // Both waits above may have let a leave begin. The handle is known only to this coroutine at
  // this point, so it has to be disposed here.
  if (_leaving) {
    // The leave sequence has already detached the feeds it knew of.
    QCoro::Task<> disposing = disposeQuietly(handle);
    co_await std::move(disposing);
    co_return;
  }
  auto feed = std::make_shared<RemoteFeed>();
  feed->id = feedId;
  feed->handle = handle;
  feed->source = std::make_shared<RendererVideoSource>(_engine.createRenderer());
  // Not awaited: the join does not depend on the renderer being ready.
  fireAndForget(feed->source->renderer().initialize(), QStringLiteral("[VideoRoomController] remote renderer"));
  feed->display = display;
  feed->name = brief.name;
  feed->avatarUrl = brief.avatarUrl;
  // Listed before the join is sent, because _onRemoteTrack and _detachRemote find the feed only
  // through this list.
  _remoteFeedsById.emplace_back(feedId, feed);
  _hadRemoteFeed = true;
  // Each new feed arms the rule of _everyoneLeftCheck again, so a room that empties, fills and
  // empties once more is noticed both times.
  _everyoneLeftArmed = true;
  _startVideoStatsPolling();

  std::weak_ptr<VideoRoomController> weak = weak_from_this();
  // The feed owns the handle and the handle holds this connection, so a strong pointer in the
  // lambda would close a cycle and neither would be freed.
  std::weak_ptr<RemoteFeed> weakFeed = feed;
  QObject::connect(handle.get(), &janus::JanusPluginHandle::message, handle.get(), [weak, weakFeed](const JanusEvent& e) {
    auto s = weak.lock();
    auto f = weakFeed.lock();
    if (s && f) fireAndForget(s->_onSubscriberMessage(f, e), QStringLiteral("[VideoRoomController] subscriber event"));
  });
  // Captures the id and not the feed: a track event that comes after the feed was taken out of the
  // list finds nothing and is dropped with a warning.
  QObject::connect(handle.get(), &janus::JanusPluginHandle::remoteTrack, handle.get(),
                   [weak, feedId](const webrtc::TrackPtr& track, bool flowing) {
                     if (auto s = weak.lock()) {
                       fireAndForget(s->_onRemoteTrack(feedId, track, flowing), QStringLiteral("[VideoRoomController] remoteTrack"));
                     }
                   });
  logWebrtc(QStringLiteral("subscribe_join"), QStringLiteral("feedId=%1 room=%2").arg(feedId).arg(_roomNumber));
  Json body = Json::object();
  body["request"] = "join";
  body["room"] = _roomNumber;
  body["ptype"] = "subscriber";
  body["feed"] = feedId;
  if (_privateId) body["private_id"] = *_privateId;
  // The exception is carried out of the catch block because the detach below has to be awaited,
  // which a handler does not allow.
  std::exception_ptr failure;
  try {
    QCoro::Task<Json> sending = handle->send(std::move(body));
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A feed that could not join would stay without media: it goes again.
    QCoro::Task<> detaching = _detachRemote(feedId);
    co_await std::move(detaching);
    std::rethrow_exception(failure);
  }
  _updateState({});
}

// Feed and event are taken by value: the coroutine goes on after the signal that delivered them
// has returned, so a reference to the event would dangle.
QCoro::Task<> VideoRoomController::_onSubscriberMessage(RemoteFeedPtr feed, JanusEvent event) {
  auto self = shared_from_this();
  const Json& data = event.data;
  if (data.is_object()) {
    controllerLog().log(LogLevel::debug, QStringLiteral("JANUS %1 -> %2").arg(feed->id).arg(jsonText(data)));
    if (textOf(data, "videoroom") == QStringLiteral("attached")) {
      const std::optional<QString> display = textOf(data, "display");
      if (display != feed->display) {
        // Stored before the wait, so another "attached" with the same display does not start a
        // second lookup.
        feed->display = display;
        QCoro::Task<FeedBrief> resolving = resolveBrief(_deps.service, display);
        const FeedBrief brief = co_await std::move(resolving);
        feed->name = brief.name;
        feed->avatarUrl = brief.avatarUrl;
        _updateState({});
      }
    } else if (data.contains("error")) {
      const QString text = valueText(data, "error");
      const QString code = valueText(data, "error_code");
      appLogError(LogLabel::webrtc, QStringLiteral("subscriber"), text + QStringLiteral(" code=") + code);
      _diagError(QStringLiteral("subscriber"), text, Json{{"errorCode", data.value("error_code", Json())}, {"feedId", feed->id}});
      controllerLog().log(LogLevel::error, QStringLiteral("Subscriber error: %1 (code: %2)").arg(text, code));
    }
  }
  // Looked at whatever the data held, since a description may come with any message or with no
  // data. The order is fixed: the answer needs the offer applied first, and "start" carries that
  // answer to the gateway.
  if (!event.jsep) co_return;
  const webrtc::SessionDescription offer = *event.jsep;
  try {
    logWebrtc(QStringLiteral("handleRemoteJsep"), QStringLiteral("subscriber feedId=%1").arg(feed->id));
    QCoro::Task<> applying = feed->handle->handleRemoteJsep(offer);
    co_await std::move(applying);
    logWebrtc(QStringLiteral("handleRemoteJsep"), QStringLiteral("subscriber feedId=%1 ok").arg(feed->id));
    QCoro::Task<webrtc::SessionDescription> answering = feed->handle->createAnswer();
    const webrtc::SessionDescription answer = co_await std::move(answering);
    Json body = Json::object();
    body["request"] = "start";
    body["room"] = _roomNumber;
    QCoro::Task<Json> sending = feed->handle->send(std::move(body), answer);
    co_await std::move(sending);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logWebrtcError(QStringLiteral("handleRemoteJsep subscriber"), error);
    _diagError(QStringLiteral("handleRemoteJsep subscriber"), describeException(error),
               Json{{"feedId", feed->id}, {"sdpType", offer.type.toStdString()}});
    throw;
  }
}

// Keeps the feed's holder stream in step with its tracks. A flowing track is added or replaces the
// one of its kind; an ended one is removed, and the end of the last one detaches the whole feed.
// Errors are logged and reported here and do not reach the caller.
QCoro::Task<> VideoRoomController::_onRemoteTrack(qint64 feedId, webrtc::TrackPtr track, bool flowing) {
  auto self = shared_from_this();
  logWebrtc(QStringLiteral("remoteTrack"),
            QStringLiteral("feedId=%1 kind=%2 flowing=%3").arg(feedId).arg(track->kind(), flag(flowing)));
  try {
    const RemoteFeedPtr feed = _feed(feedId);
    if (!feed) {
      controllerLog().log(LogLevel::warning, QStringLiteral("Remote feed with id=%1 not found in subscriptions!").arg(feedId));
      co_return;
    }
    // Made with the first track event, so a feed without media has no stream.
    if (!feed->stream) feed->stream = _engine.createLocalMediaStream(QStringLiteral("remote_%1").arg(feedId));
    webrtc::VideoRenderer& renderer = feed->source->renderer();
    const bool isVideo = track->kind() == QLatin1String("video");
    if (flowing) {
      if (!_video && isVideo) {
        logWebrtc(QStringLiteral("remoteTrack"), QStringLiteral("feedId=%1 video skipped (audio-only caller)").arg(feedId));
      } else {
        // At most one track of each kind stays. If audio a1 is held and a2 arrives, a1 is removed
        // and a2 added; if a1 is announced again, it counts as present and is not added twice.
        bool present = false;
        for (const webrtc::TrackPtr& held : feed->stream->getTracks()) {
          if (held->kind() != track->kind()) continue;
          if (held->id() != track->id()) {
            feed->stream->removeTrack(held);
          } else {
            present = true;
          }
        }
        if (!present) feed->stream->addTrack(track);
      }
      // In a video call the renderer gets the stream with each video track, so a replaced track is
      // attached again. In an audio-only call the first event attaches it, and later ones find the
      // source already set.
      if (isVideo && _video) {
        logWebrtc(QStringLiteral("remoteTrack"), QStringLiteral("feedId=%1 videoTrack added").arg(feedId));
        renderer.setSrcObject(feed->stream);
        _updateState({});
      } else if (!_video && !renderer.srcObject()) {
        renderer.setSrcObject(feed->stream);
        _updateState({});
      }
      co_return;
    }
    feed->stream->removeTrack(track);
    // The other kind still flows, for example audio after the camera was switched off, so the feed
    // stays.
    if (!feed->stream->getTracks().isEmpty()) {
      _updateState({});
      co_return;
    }
    renderer.setSrcObject(nullptr);
    QCoro::Task<> detaching = _detachRemote(feedId);
    co_await std::move(detaching);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    appLogError(LogLabel::webrtc, QStringLiteral("remoteTrack"), error);
    _diagError(QStringLiteral("remoteTrack"), describeException(error), Json{{"feedId", feedId}});
    controllerLog().log(LogLevel::error, QStringLiteral("Error in remoteTrack listener: feedId=%1").arg(feedId));
  }
}

// ---- video activity ----

void VideoRoomController::_startVideoStatsPolling() {
  // A non-zero _statsTimer means that polling already runs, so every subscription may call this
  // without starting a second chain.
  if (!_video || _statsTimer || _leaving) return;
  _armStatsTimer();
}

void VideoRoomController::_armStatsTimer() {
  std::weak_ptr<VideoRoomController> weak = weak_from_this();
  // A one-shot timer that arms its successor. The id is cleared first, so when a leave stops the
  // chain no stale id is left behind. The weak pointer lets the controller go while a timer is
  // pending.
  _statsTimer = _clock.startTimer(kStatsInterval, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->_statsTimer = 0;
    if (self->_leaving) return;
    self->_armStatsTimer();
    fireAndForget(self->_pollVideoStats(), QStringLiteral("[VideoRoomController] video stats"));
  });
}

namespace {

// Only the first inbound video report decides: its frame count may be a number or a numeric
// string, and anything else gives no value. "mediaType" is read when a report has no "kind".
std::optional<qint64> framesDecodedOf(const QList<webrtc::StatsReport>& reports) {
  for (const webrtc::StatsReport& report : reports) {
    if (report.type != QLatin1String("inbound-rtp")) continue;
    const Json& values = report.values;
    const Json kind = values.contains("kind") ? values["kind"] : values.value("mediaType", Json());
    if (kind != "video") continue;
    const Json frames = values.value("framesDecoded", Json());
    if (frames.is_number()) return qint64(frames.get<double>());
    if (frames.is_string()) {
      bool ok = false;
      const qint64 parsed = QString::fromStdString(frames.get<std::string>()).toLongLong(&ok);
      if (ok) return parsed;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Turns frame counts into videoActive. With counts 50, 80, 80, 80 on a new feed, 50 is only the
// baseline, 80 switches it on, the first repeat is tolerated and the second switches it off. One
// stalled poll therefore does not make the picture flicker.
QCoro::Task<> VideoRoomController::_pollVideoStats() {
  auto self = shared_from_this();
  if (_leaving || _remoteFeedsById.empty()) co_return;
  // The loop walks its own list, because feeds may join or leave during each wait for statistics.
  const QList<RemoteFeedPtr> feeds = remoteFeeds();
  for (const RemoteFeedPtr& feed : feeds) {
    const webrtc::PeerConnectionPtr pc = feed->handle ? feed->handle->peerConnection() : nullptr;
    if (!pc) continue;
    std::optional<qint64> frames;
    try {
      QCoro::Task<QList<webrtc::StatsReport>> reading = pc->getStats();
      const QList<webrtc::StatsReport> reports = co_await std::move(reading);
      frames = framesDecodedOf(reports);
    } catch (...) {
      // A failed reading leaves the counters as they were; it does not count as a stall.
      continue;
    }
    if (!frames) continue;
    const qint64 previous = feed->lastFramesDecoded;
    feed->lastFramesDecoded = *frames;
    // A negative count marks a feed without a reading yet, so there is nothing to compare with.
    if (previous < 0) continue;
    bool changed = false;
    if (*frames > previous) {
      feed->stalledPolls = 0;
      if (!feed->videoActive) {
        feed->videoActive = true;
        changed = true;
      }
    } else {
      ++feed->stalledPolls;
      if (feed->videoActive && feed->stalledPolls >= 2) {
        feed->videoActive = false;
        changed = true;
      }
    }
    if (changed && onStateChanged) onStateChanged({});
  }
}

// ---- departures ----

QCoro::Task<> VideoRoomController::_departRemote(qint64 feedId) {
  auto self = shared_from_this();
  if (_leaving) {
    QCoro::Task<> detaching = _detachRemote(feedId);
    co_await std::move(detaching);
    co_return;
  }
  int slot = 0;
  const RemoteFeedPtr feed = _takeFeed(feedId, &slot);
  if (!feed) co_return;
  const webrtc::VideoRenderer& renderer = feed->source->renderer();
  const webrtc::FrameValue frame = renderer.currentFrame();
  const bool render = renderer.textureId().has_value() && renderer.srcObject();
  // The last frame counts as a picture only if video was active, the renderer has a texture and a
  // source, and the size is not zero. Otherwise the departure gets no frame. All of it is read
  // before the feed is handed over.
  const bool hadVideo = feed->videoActive && render && frame.width > 0 && frame.height > 0;
  logWebrtc(QStringLiteral("departRemote"), QStringLiteral("feedId=%1 video=%2 active=%3 render=%4 frame=%5x%6 frames=%7")
                                                .arg(feedId)
                                                .arg(flag(hadVideo), flag(feed->videoActive), flag(render))
                                                .arg(frame.width)
                                                .arg(frame.height)
                                                .arg(feed->lastFramesDecoded));
  QCoro::Task<> adding =
      _feedDepartures().add(feed, hadVideo ? std::optional<webrtc::FrameValue>(frame) : std::nullopt, slot);
  co_await std::move(adding);
}

// Takes the feed out before the first wait, so a second call for the same id finds nothing and the
// teardown runs once.
QCoro::Task<> VideoRoomController::_detachRemote(qint64 feedId) {
  auto self = shared_from_this();
  const RemoteFeedPtr feed = _takeFeed(feedId);
  if (!feed) co_return;
  logWebrtc(QStringLiteral("detachRemote"), QStringLiteral("feedId=%1").arg(feedId));
  QCoro::Task<> tearing = _teardownRemote(feed);
  co_await std::move(tearing);
  _updateState({});
}

namespace {

void teardownStepFailed(const char* step, std::exception_ptr error) {
  console(QStringLiteral("[VideoRoomController] _detachRemote ") + QLatin1String(step) + QStringLiteral(": ") +
          describeException(error));
}

}  // namespace

// Each step has its own try block, so a gateway that no longer answers "leave" cannot keep the
// stream, the handle or the renderer from being released.
QCoro::Task<> VideoRoomController::_teardownRemote(RemoteFeedPtr feed) {
  auto self = shared_from_this();
  const std::shared_ptr<janus::JanusPluginHandle> handle = feed->handle;
  try {
    QCoro::Task<Json> sending = handle->send(Json{{"request", "leave"}});
    co_await std::move(sending);
  } catch (...) {
    teardownStepFailed("send", std::current_exception());
  }
  try {
    // The renderer lets go of the stream before the stream is disposed, and the exchange leaves
    // the feed without a pointer to a disposed stream.
    feed->source->renderer().setSrcObject(nullptr);
    if (webrtc::StreamPtr stream = std::exchange(feed->stream, nullptr)) stream->dispose();
  } catch (...) {
    teardownStepFailed("holder stream", std::current_exception());
  }
  try {
    QCoro::Task<> hanging = handle->hangup();
    co_await std::move(hanging);
  } catch (...) {
    teardownStepFailed("hangup/dispose", std::current_exception());
  }
  try {
    QCoro::Task<> disposing = handle->dispose();
    co_await std::move(disposing);
  } catch (...) {
    teardownStepFailed("hangup/dispose", std::current_exception());
  }
  try {
    // Last, after the stream and the handle that fed it are gone.
    feed->source->renderer().dispose();
  } catch (...) {
    teardownStepFailed("renderer", std::current_exception());
  }
  logWebrtc(QStringLiteral("teardownRemote"), QStringLiteral("feedId=%1 done").arg(feed->id));
}

// Ends the call once the feed list is empty. _hadRemoteFeed keeps a caller who is still waiting
// alone in the room from being ended. The two values serve only the log line.
void VideoRoomController::_everyoneLeftCheck(const Json& leavingValue, const Json& unpublishedValue) {
  // "unpublished" and then "leaving" come for one participant who leaves: the
  // rule fires once for each time the feed list became empty.
  if (!_joined || _leaving || !_hadRemoteFeed || !_remoteFeedsById.empty() || !_everyoneLeftArmed) return;
  _everyoneLeftArmed = false;
  logWebrtc(QStringLiteral("event"), QStringLiteral("[#75655] last remote peer left (leaving=%1 unpublished=%2) -> onEveryoneLeft")
                                         .arg(leavingValue.is_null() ? QStringLiteral("null") : jsonText(leavingValue),
                                              unpublishedValue.is_null() ? QStringLiteral("null") : jsonText(unpublishedValue)));
  // Set before the callback, so code that runs from it already finds the reason.
  _endReason = QStringLiteral("everyoneLeft");
  if (onEveryoneLeft) onEveryoneLeft();
}

}  // namespace app
