// What the views read of a call session, and the audio output of audio-only
// calls (the router's list, the current output, a switch after 300 ms).
#include <QStringList>
#include <algorithm>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_log.h"
#include "ui/video_chat/call_session.h"

namespace app {

namespace {

void outputLog(const QString& text) { appLog(LogLabel::audioRoute, text); }

QString labelOf(const std::optional<CallAudioDevice>& device) {
  return device ? device->logLabel() : QStringLiteral("null");
}

}  // namespace

// All three conditions must hold: the call began by waiting for the peer, no remote feed exists,
// and the wait has not been ended. The first feed to arrive therefore turns this false even if
// _waitingEnded was not set.
bool CallSession::waitingForAnswer() const {
  return _initParams.waitingForPeer && _controller->remoteFeeds().isEmpty() && !_waitingEnded;
}

// Zero until the call connects. Once _endedAt is set the value stands still, so a call connected
// at 10:00:00 and ended at 10:01:30 keeps giving 90000 ms however late it is read.
std::chrono::milliseconds CallSession::callDuration() const {
  if (!_connectedAt) return std::chrono::milliseconds(0);
  const QDateTime until = _endedAt ? *_endedAt : clock().now();
  return std::chrono::milliseconds(_connectedAt->msecsTo(until));
}

// Exactly one feed with a non-blank name counts as the peer's identity. With no feed, with two or
// more, or with a blank name the callers fall back to the names given at the start of the call.
std::optional<RemoteFeedPtr> CallSession::_singleResolvedFeed() const {
  const QList<RemoteFeedPtr> feeds = _controller->remoteFeeds();
  if (feeds.size() != 1 || feeds.first()->name.trimmed().isEmpty()) return std::nullopt;
  return feeds.first();
}

QString CallSession::displayName() const {
  if (const std::optional<RemoteFeedPtr> feed = _singleResolvedFeed()) return (*feed)->name.trimmed();
  return _initParams.peerName;
}

// Once the feed's name is accepted its avatar is used too, even when that is empty. Falling back
// to peerAvatarUrl there could put one identity's picture beside another's name.
QString CallSession::displayAvatarUrl() const {
  if (const std::optional<RemoteFeedPtr> feed = _singleResolvedFeed()) return (*feed)->avatarUrl.value_or(QString()).trimmed();
  return _initParams.peerAvatarUrl;
}

bool CallSession::usesFeedIdentity() const { return _singleResolvedFeed().has_value(); }

// The list kept for the farewell wins over the controller's, so the fading tiles do not depend on
// what the controller still holds by then.
QList<DepartingFeed<RemoteFeedPtr>> CallSession::departures() const {
  if (_farewellDepartures) return *_farewellDepartures;
  return _controller->departingFeeds();
}

QList<RemoteFeedPtr> CallSession::tileFeeds() const {
  QList<RemoteFeedPtr> tiles = _controller->remoteFeeds();
  const QList<DepartingFeed<RemoteFeedPtr>> leaving = departures();
  // A leaving feed keeps its place while it fades.
  for (auto it = leaving.crbegin(); it != leaving.crend(); ++it) {
    // The clamp keeps the index valid when fewer feeds remain than the slot counted on: slot 3
    // with one tile left becomes 1, the end. Going backwards keeps the order of equal slots: X and
    // Y both at 0 before A insert Y, then X, giving X, Y, A.
    tiles.insert(std::clamp(it->slot, 0, int(tiles.size())), it->feed);
  }
  return tiles;
}

std::optional<DepartingFeed<RemoteFeedPtr>> CallSession::departureOf(const RemoteFeedPtr& feed) const {
  for (const DepartingFeed<RemoteFeedPtr>& d : departures()) {
    if (d.feed == feed) return d;
  }
  return std::nullopt;
}

// Searches from the newest departure back and takes the first that has a last frame, so a later
// feed without a picture does not hide an earlier one with it. Outside the farewell there is none.
std::optional<DepartingFeed<RemoteFeedPtr>> CallSession::farewellVideo() const {
  if (!_inFarewell) return std::nullopt;
  const QList<DepartingFeed<RemoteFeedPtr>> all = departures();
  for (auto it = all.crbegin(); it != all.crend(); ++it) {
    if (it->lastFrame) return *it;
  }
  return std::nullopt;
}

// A toggle needs both a speaker and an earpiece in the list, and is refused while a Bluetooth or
// wired output is active, since flipping would take the sound away from the headset.
bool CallSession::canToggleSpeaker() const {
  if (_activeOutput && (_activeOutput->kind == CallAudioKind::bluetooth || _activeOutput->kind == CallAudioKind::wired)) {
    return false;
  }
  const auto has = [this](CallAudioKind kind) {
    return std::any_of(_outputs.begin(), _outputs.end(), [kind](const CallAudioDevice& d) { return d.kind == kind; });
  };
  return has(CallAudioKind::speaker) && has(CallAudioKind::earpiece);
}

// ---- audio outputs ----

QCoro::Task<> CallSession::_refreshAudioOutputs(std::optional<CallAudioDevice> device) {
  std::shared_ptr<CallAudioRouter> router = _audioRouter;
  if (!router) co_return;
  // The local copies of the router and the session keep both alive while the coroutine is
  // suspended.
  std::shared_ptr<CallSession> self = shared_from_this();
  QCoro::Task<QList<CallAudioDevice>> listing = router->listOutputs();
  const QList<CallAudioDevice> list = co_await std::move(listing);
  // The router is asked only when the caller brings no device. After a route change its answer is
  // passed in and saves this second query.
  if (!device) {
    QCoro::Task<CallAudioDevice> asking = router->currentOutput();
    const CallAudioDevice current = co_await std::move(asking);
    device = current;
  }
  QStringList labels;
  for (const CallAudioDevice& d : list) labels << d.logLabel();
  outputLog(QStringLiteral("refresh: outputs=[") + labels.join(QStringLiteral(", ")) + QStringLiteral("] current=") +
            labelOf(device));
  // The session may have been disposed during the awaits above. Then the fields stay untouched and
  // nobody is notified.
  if (_disposed) co_return;
  _outputs = list;
  _activeOutput = device ? device : (list.isEmpty() ? std::nullopt : std::optional(list.first()));
  _notify();
}

QCoro::Task<> CallSession::_initAudioRoute() {
  std::shared_ptr<CallAudioRouter> router = _audioRouter;
  if (!router) co_return;
  std::shared_ptr<CallSession> self = shared_from_this();
  QCoro::Task<std::optional<CallAudioDevice>> applying = router->applyInitialRoute();
  const std::optional<CallAudioDevice> device = co_await std::move(applying);
  QCoro::Task<> refreshing = _refreshAudioOutputs(device);
  co_await std::move(refreshing);
}

QCoro::Task<> CallSession::_onAudioDevicesChanged() {
  std::shared_ptr<CallAudioRouter> router = _audioRouter;
  if (!router) co_return;
  std::shared_ptr<CallSession> self = shared_from_this();
  QCoro::Task<std::optional<CallAudioDevice>> asking = router->onDevicesChanged(_activeOutput);
  const std::optional<CallAudioDevice> device = co_await std::move(asking);
  QCoro::Task<> refreshing = _refreshAudioOutputs(device);
  co_await std::move(refreshing);
}

// Ignored while a switch is pending, so quick taps do not queue up. The earpiece is the target
// only when the speaker is active; with no known output the target is the speaker.
QCoro::Task<> CallSession::toggleSpeaker() {
  if (!canToggleSpeaker() || _pendingOutput) co_return;
  const CallAudioKind target =
      _activeOutput && _activeOutput->kind == CallAudioKind::speaker ? CallAudioKind::earpiece : CallAudioKind::speaker;
  const auto found = std::find_if(_outputs.begin(), _outputs.end(), [target](const CallAudioDevice& d) { return d.kind == target; });
  if (found == _outputs.end()) co_return;
  QCoro::Task<> selecting = selectOutput(*found);
  co_await std::move(selecting);
}

QCoro::Task<> CallSession::pickAudioOutput(QWidget* context) {
  if (!_platform.showAudioOutputSheet) co_return;
  std::shared_ptr<CallSession> self = shared_from_this();
  QCoro::Task<std::optional<CallAudioDevice>> showing = _platform.showAudioOutputSheet(context, _outputs, _activeOutput);
  const std::optional<CallAudioDevice> picked = co_await std::move(showing);
  outputLog(QStringLiteral("picked output: ") + (picked ? picked->logLabel() + QLatin1Char('#') + picked->id : QStringLiteral("null")));
  if (!picked) co_return;
  QCoro::Task<> selecting = selectOutput(*picked);
  co_await std::move(selecting);
}

QCoro::Task<> CallSession::selectOutput(CallAudioDevice device) {
  std::shared_ptr<CallSession> self = shared_from_this();
  std::shared_ptr<CallAudioRouter> router = _audioRouter;
  if (!_disposed) {
    // Set and announced before the delay, so the views can show the choice at once and
    // toggleSpeaker refuses another tap meanwhile.
    _pendingOutput = device;
    _notify();
  }
  try {
    co_await clock().sleep(kSwitchDelay);
    if (router) {
      QCoro::Task<std::optional<CallAudioDevice>> selecting = router->select(device);
      const std::optional<CallAudioDevice> effective = co_await std::move(selecting);
      // When the router reports no effective device, the requested one is taken as current.
      QCoro::Task<> refreshing = _refreshAudioOutputs(effective ? effective : std::optional(device));
      co_await std::move(refreshing);
      outputLog(QStringLiteral("pick done, effective=") + (effective ? effective->text() : QStringLiteral("null")) +
                QStringLiteral(" disposed=") + (_disposed ? QStringLiteral("true") : QStringLiteral("false")));
    }
  } catch (...) {
    outputLog(QStringLiteral("_pickAudioOutput ERROR: ") + describeException(std::current_exception()) + QLatin1Char('\n') +
              currentStackTrace());
  }
  // Reached after success and failure alike, because the catch above swallows the error. Without
  // it a failed switch would leave _pendingOutput set and block toggleSpeaker.
  if (!_disposed) {
    _pendingOutput.reset();
    _notify();
  }
}

}  // namespace app
