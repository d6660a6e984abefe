/*
 * Serves the call screens: it finds names and avatars for account ids, presents incoming calls one
 * after another, reports busy and left rooms, and builds the controller of a room. Names and
 * avatars come from the caches first, then the contacts, then the repository, and what is found is
 * cached. The provider at the end drives one room's set-up in a fixed order: media permission,
 * then the controller, then its join. It keeps the controller and the outcome between calls, and
 * abandon releases the controller and leaves the room. Failures in the side steps, such as raising
 * the window or telling the server about an exit, are printed and go no further.
 */
#include "services/calls/video_room_service.h"

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "errors/api_error.h"
#include "services/calls/video_room_controller.h"

namespace app {

namespace {

const QString kStranger = QStringLiteral("stranger");

// Makes an empty text equal to an absent one, so that the lookups move on to the next source. It
// does not trim: a text of spaces passes.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  return text && !text->isEmpty() ? text : std::nullopt;
}

void serviceLine(const QString& text) { printConsoleLine(QStringLiteral("[VideoRoomService] ") + text); }

// A failing reset is only printed. If it threw, presentThenResetOnTop would lose the
// presentation's own failure, which it rethrows after this call.
void resetAlwaysOnTop(const std::function<void()>& reset) {
  try {
    if (reset) reset();
  } catch (...) {
    serviceLine(QStringLiteral("reset alwaysOnTop: ") + describeException(std::current_exception()));
  }
}

}  // namespace

// Each source fills only what the earlier ones left open. If the contacts know the name but no
// avatar, the repository is asked and only its avatar is used. With withAvatar false the avatar
// plays no part, so a known name is enough to spare the server request.
QCoro::Task<VideoRoomServiceImpl::UserBrief> VideoRoomServiceImpl::resolveUserBrief(QString userId, bool withAvatar) {
  if (userId.isEmpty()) co_return UserBrief{std::nullopt, kStranger};
  std::optional<QString> name;
  // Walks the cache instead of looking up the key so that the case of the id does not matter: an
  // entry under "ab12" also serves "AB12".
  for (auto it = _nameCache.constBegin(); it != _nameCache.constEnd() && !name; ++it) {
    if (it.key().compare(userId, Qt::CaseInsensitive) == 0) name = it.value();
  }
  std::optional<QString> avatar;
  if (withAvatar && _avatarCache.contains(userId)) avatar = _avatarCache.value(userId);
  if (!name && _deps.contactName) {
    // Only a name that was found is cached; a miss is looked up again the next time.
    if ((name = nonEmpty(_deps.contactName(userId)))) _nameCache.insert(userId, *name);
  }
  if (withAvatar && !nonEmpty(avatar) && _deps.contactAvatar) {
    if ((avatar = nonEmpty(_deps.contactAvatar(userId)))) _avatarCache.insert(userId, *avatar);
  }
  // One missing piece is enough to ask the server. As misses are not cached, a user without an
  // avatar leads here on each call that wants one.
  if ((!name || (withAvatar && !nonEmpty(avatar))) && _deps.repository) {
    std::pair<std::optional<QString>, std::optional<QString>> server;
    try {
      QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> asking = _deps.repository->decodeUserBrief(userId);
      server = co_await std::move(asking);
    } catch (...) {
      // The caller still gets whatever the caches and contacts gave, with the stranger name if
      // that was nothing.
      server = {};  // no answer
    }
    // The repository's pair is (avatar, name), so the name is the second part.
    const std::optional<QString> serverName = nonEmpty(server.second ? std::optional(server.second->trimmed()) : std::nullopt);
    const std::optional<QString> serverAvatar = nonEmpty(server.first ? std::optional(server.first->trimmed()) : std::nullopt);
    if (!name && serverName) {
      name = serverName;
      _nameCache.insert(userId, *name);
    }
    if (withAvatar && !nonEmpty(avatar) && serverAvatar) {
      avatar = serverAvatar;
      _avatarCache.insert(userId, *avatar);
    }
  }
  co_return UserBrief{nonEmpty(avatar), name.value_or(kStranger)};
}

QCoro::Task<VideoRoomServiceImpl::UserBrief> VideoRoomServiceImpl::decodeUserBrief(QString userId) {
  QCoro::Task<UserBrief> resolving = resolveUserBrief(userId, true);
  UserBrief brief = co_await std::move(resolving);
  co_return brief;
}

QCoro::Task<QString> VideoRoomServiceImpl::decodeName(QString userId) {
  QCoro::Task<UserBrief> resolving = resolveUserBrief(userId, false);
  const UserBrief brief = co_await std::move(resolving);
  co_return brief.name;
}

// Tries the title sent with the call, the contacts, the server's contact entry and at last
// decodeName. A caller nobody knows ends up as "stranger", while a failed server lookup gives the
// bare caller id, so the call can still be shown.
QCoro::Task<QString> VideoRoomServiceImpl::incomingCallerName(QString callerId, QString title) {
  if (!title.trimmed().isEmpty()) co_return title.trimmed();
  if (callerId.isEmpty()) co_return QStringLiteral("[имя указано]");
  if (_deps.contactName) {
    if (const auto name = nonEmpty(_deps.contactName(callerId))) co_return *name;
  }
  std::optional<QString> name;
  bool failed = false;
  try {
    if (_deps.repository) {
      QCoro::Task<std::optional<QString>> asking = _deps.repository->getContactName(callerId);
      name = nonEmpty(co_await std::move(asking));
    }
    if (!name) {
      QCoro::Task<QString> decoding = decodeName(callerId);
      name = co_await std::move(decoding);
    }
  } catch (...) {
    failed = true;
  }
  if (failed) {
    appLog(LogLabel::push, QStringLiteral("VideoRoomService"), QStringLiteral("handleIncomingCall name resolve failed"));
    co_return callerId;
  }
  // The name is set on this path: decodeName returns a text even for an unknown user.
  co_return *name;
}

namespace {

// Runs the presentation on; always-on-top goes off when it ends, whatever its outcome.
QCoro::Task<> presentThenResetOnTop(QCoro::Task<> presenting, std::function<void()> reset) {
  std::exception_ptr failure;
  try {
    co_await std::move(presenting);
  } catch (...) {
    // Held until the reset has run, then rethrown, so that both outcomes take the window off the
    // top.
    failure = std::current_exception();
  }
  resetAlwaysOnTop(reset);
  if (failure) std::rethrow_exception(failure);
}

// Work that does nothing. handleIncomingCall hands it to the gate merely to have something to
// await while another call is pending.
QCoro::Task<bool> alreadyDone() { co_return true; }

}  // namespace

// Collects name and avatar, raises the window and starts the incoming-call screen without waiting
// for it to close. The result is true even when no screen could be shown.
QCoro::Task<bool> VideoRoomServiceImpl::showIncomingCall(VideoRoomIncomingCall call, QString media, QString title) {
  // Only "audio" makes an audio call, whatever its case and outer spaces: " Audio " does, while an
  // empty or unknown media text means video.
  const bool audioOnly = media.trimmed().toLower() == QLatin1String("audio");
  const QString log = QStringLiteral("_handleIncomingCall");
  appLog(LogLabel::push, log, QStringLiteral("start refNo=%1 media=%2 audioOnly=%3").arg(call.refNo, media, audioOnly ? QStringLiteral("true") : QStringLiteral("false")));
  QCoro::Task<QString> naming = incomingCallerName(call.fxidFrom, title);
  const QString name = co_await std::move(naming);
  // The contact's avatar wins over the icon sent with the call; the bundled picture is the last
  // resort.
  std::optional<QString> avatar = _deps.contactAvatar ? nonEmpty(_deps.contactAvatar(call.fxidFrom)) : std::nullopt;
  if (!avatar && !call.icon.isEmpty()) avatar = call.icon;
  const QString avatarUrl = avatar.value_or(QStringLiteral("assets/default_avatar.png"));
  appLog(LogLabel::push, log, QStringLiteral("Windows: showing IncomingCallScreen refNo=%1 name=%2").arg(call.refNo, name));
  // A window that cannot be raised must not keep the call from being shown, so the failure is only
  // printed.
  try {
    if (_deps.bringWindowToFront) _deps.bringWindowToFront();
  } catch (...) {
    serviceLine(QStringLiteral("windowManager bring to front: ") + describeException(std::current_exception()));
  }
  // Read after the name lookup, which may have waited for the server, so that the screen gets the
  // context valid now.
  QWidget* context = _deps.navigatorContext ? _deps.navigatorContext() : nullptr;
  if (!context || !_deps.showIncoming) {
    appLog(LogLabel::push, log,
           context ? QStringLiteral("Windows: no IncomingCallScreen to show")
                   : QStringLiteral("Windows: appNavigatorKey.currentContext is null, cannot show IncomingCallScreen"));
    // Nothing is shown, so nothing would take the window off the top later.
    resetAlwaysOnTop(_deps.resetAlwaysOnTop);
    co_return true;
  }
  // Not awaited, so the gate in handleIncomingCall opens once the screen has been started, not
  // when the user has answered.
  fireAndForget(presentThenResetOnTop(_deps.showIncoming(context, audioOnly, avatarUrl, name, call.refNo), _deps.resetAlwaysOnTop),
                QStringLiteral("CallPresenter.showIncoming"));
  co_return true;
}

QCoro::Task<> VideoRoomServiceImpl::handleIncomingCall(VideoRoomIncomingCall call, QString media, QString subtitle, QString title) {
  Q_UNUSED(subtitle);
  // One at a time: wait for the call being shown (and any that got in first).
  while (_incomingCallGate.pending()) {
    try {
      QCoro::Task<bool> waiting = _incomingCallGate.run(alreadyDone);
      co_await std::move(waiting);
    } catch (...) {
      // That call's failure went to its own caller.
    }
  }
  // Nothing suspends between the last pending() test and this call, so no other caller on the same
  // thread can get in between. The lambda holds its own copies of the texts, but the service
  // itself must outlive the run.
  QCoro::Task<bool> showing = _incomingCallGate.run([this, call, media, title] { return showIncomingCall(call, media, title); });
  co_await std::move(showing);
}

QCoro::Task<> VideoRoomServiceImpl::reportBusyInvite(QString roomId) {
  serviceLine(QStringLiteral("reportBusyInvite roomId=") + roomId);
  if (_deps.wasBusyRejected && _deps.wasBusyRejected(roomId)) {
    serviceLine(QStringLiteral("reportBusyInvite skip: roomId=%1 already reported").arg(roomId));
    co_return;
  }
  // Marked before the first co_await, so that a second report for the same room that arrives while
  // this one waits is skipped above.
  if (_deps.markBusyRejected) _deps.markBusyRejected(roomId);
  bool numeric = false;
  // The pending entry of a room is cleared by number. An id such as "12a" skips that step only;
  // the report below still goes out with the text as given.
  const qint64 room = roomId.toLongLong(&numeric, 10);
  if (numeric && _deps.clearPendingForRoom) {
    QCoro::Task<> clearing = _deps.clearPendingForRoom(room);
    co_await std::move(clearing);
  }
  if (_deps.clearPendingBusy) {
    QCoro::Task<> clearing = _deps.clearPendingBusy();
    co_await std::move(clearing);
  }
  std::exception_ptr failure;
  try {
    // Access is requested only when the API says it is not ready. The answer is just logged, and
    // the busy report is sent either way.
    if (_deps.apiReady && !_deps.apiReady() && _deps.ensureApiAccess) {
      QCoro::Task<bool> ensuring = _deps.ensureApiAccess();
      const bool ready = co_await std::move(ensuring);
      appLog(LogLabel::push, QStringLiteral("CallKit"), QStringLiteral("background API access ready=%1").arg(ready ? QStringLiteral("true") : QStringLiteral("false")));
    }
    QCoro::Task<> sending = _deps.repository->busyInvite(roomId);
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) serviceLine(QStringLiteral("busyInvite error! ") + describeException(failure));
}

// Ends normally even when the server call fails, so abandon can await it as its last step without
// handling errors.
QCoro::Task<> VideoRoomServiceImpl::exit(QString roomId) {
  std::exception_ptr failure;
  try {
    QCoro::Task<> exiting = _deps.repository->exitRoom(roomId);
    co_await std::move(exiting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) serviceLine(QStringLiteral("exit room -> error ") + describeException(failure));
}

// Only an explicit denial refuses a device; any other answer, or no consent callback at all,
// counts as granted. The webcam is not asked about when no camera is needed, so an audio call with
// both devices denied yields microphoneDenied.
kit::MediaPermissionResult VideoRoomServiceImpl::checkAndRequestPermission(bool requireCamera) const {
  const auto refused = [this](const char* capability) {
    return _deps.consent && _deps.consent(QString::fromLatin1(capability)) == Consent::denied;
  };
  const bool microphoneRefused = refused("microphone");
  const bool cameraRefused = requireCamera && refused("webcam");
  // Tested first, because either of the single checks below would hide the other denial.
  if (microphoneRefused && cameraRefused) return kit::MediaPermissionResult::bothDenied;
  if (cameraRefused) return kit::MediaPermissionResult::cameraDenied;
  if (microphoneRefused) return kit::MediaPermissionResult::microphoneDenied;
  return kit::MediaPermissionResult::granted;
}

// Makes the controller but does not join; runSetup does that next. Given room info already carries
// a connection and is used as it is, otherwise the invite is accepted to obtain one.
QCoro::Task<std::shared_ptr<IVideoRoomController>> VideoRoomServiceImpl::setupVideoRoomController(
    std::optional<VideoRoomInitParams> initParams, QString display, QString roomId, std::optional<ExtendedRoomInfoModel> roomInfo) {
  const bool audioOnly = initParams && !initParams->video;
  appLog(LogLabel::webrtc, QStringLiteral("setupVideoRoomController"),
         QStringLiteral("enter inviteFxId=false roomId=%1 roomInfo=%2 initiator=true audioOnly=%3")
             .arg(roomId, roomInfo ? QStringLiteral("true") : QStringLiteral("false"), audioOnly ? QStringLiteral("true") : QStringLiteral("false")));
  const QString numberText = roomInfo ? roomInfo->roomId : roomId;
  bool numeric = false;
  const qint64 roomNumber = numberText.toLongLong(&numeric, 10);
  // Checked before acceptInvite, so an id like "12x" fails without the server having been told of
  // an acceptance. runSetup turns the exception into the result's error text.
  if (!numeric) throw FormatError(QStringLiteral("room id is not a number: \"%1\"").arg(numberText));
  ConnectionConfigModel connection;
  QString route;
  if (roomInfo) {
    connection = roomInfo->config;
    route = QStringLiteral("roomInfo");
  } else {
    QCoro::Task<ConnectionConfigModel> accepting = _deps.repository->acceptInvite(roomId);
    connection = co_await std::move(accepting);
    route = QStringLiteral("acceptInvite");
  }
  appLog(LogLabel::webrtc, QStringLiteral("setupVideoRoomController"), QStringLiteral("route=%1 roomNumber=%2").arg(route).arg(roomNumber));
  std::shared_ptr<IVideoRoomController> controller = _deps.newController(initParams.value_or(VideoRoomInitParams{}), display, roomNumber, connection);
  appLog(LogLabel::webrtc, QStringLiteral("setupVideoRoomController"), QStringLiteral("exit ok roomNumber=%1 route=%2").arg(roomNumber).arg(route));
  co_return controller;
}

}  // namespace app

namespace app {

VideoRoomControllerProvider::VideoRoomControllerProvider(VideoRoomServiceImpl& service, QString display, QString roomId,
                                                         std::optional<ExtendedRoomInfoModel> roomInfo,
                                                         std::optional<VideoRoomInitParams> initParams)
    : _service(service),
      _display(std::move(display)),
      _roomId(std::move(roomId)),
      _roomInfo(std::move(roomInfo)),
      _initParams(std::move(initParams)) {}

VideoRoomControllerProvider::~VideoRoomControllerProvider() = default;

// Asks the controller itself rather than the stored result, so it turns false once abandon has let
// the controller go.
bool VideoRoomControllerProvider::controllerJoined() const { return _controller && _controller->joined(); }

// A granted permission is remembered, a denial is not: the next call checks again. The set-up's
// outcome is kept whether the join worked or failed, and later calls get it back instead of making
// a second controller.
QCoro::Task<VideoRoomSetupResult> VideoRoomControllerProvider::setupVideoRoom() {
  if (!_permissionGranted) {
    // Missing parameters count as a video call, as they do in setupVideoRoomController, so the
    // camera is needed too.
    const bool requireCamera = !_initParams || _initParams->video;
    QCoro::Task<kit::MediaPermissionResult> checking = _permission.run([this, requireCamera] { return checkPermission(requireCamera); });
    const kit::MediaPermissionResult permission = co_await std::move(checking);
    if (permission != kit::MediaPermissionResult::granted) co_return VideoRoomSetupResult{false, false, std::nullopt, permission};
    _permissionGranted = true;
  }
  if (_setupResult) co_return VideoRoomSetupResult(*_setupResult);
  QCoro::Task<VideoRoomSetupResult> settingUp = _setup.run([this] { return runSetup(); });
  const VideoRoomSetupResult result = co_await std::move(settingUp);
  _setupResult = result;
  co_return result;
}

QCoro::Task<VideoRoomSetupResult> VideoRoomControllerProvider::runSetup() {
  std::exception_ptr failure;
  try {
    QCoro::Task<std::shared_ptr<IVideoRoomController>> making = _service.setupVideoRoomController(_initParams, _display, _roomId, _roomInfo);
    _controller = co_await std::move(making);
    // Set before the join, so that abandon also leaves the server room when joinRoom fails or is
    // still running.
    _enteredRoom = true;
    // A reference of its own keeps the controller alive through the join even if abandon empties
    // _controller meanwhile.
    std::shared_ptr<IVideoRoomController> controller = _controller;
    QCoro::Task<> joining = controller->joinRoom();
    co_await std::move(joining);
  } catch (...) {
    failure = std::current_exception();
  }
  // Permission is reported as granted because setupVideoRoom gets here only after that check; the
  // failure is the join's or the controller set-up's.
  if (failure) co_return VideoRoomSetupResult{true, false, describeException(failure), std::nullopt};
  co_return VideoRoomSetupResult{true, true, std::nullopt, std::nullopt};
}

// Pointer and flag are both emptied before the first wait, so a repeated call neither disposes the
// controller nor leaves the room twice. The local media engine is disposed before the server is
// told.
QCoro::Task<> VideoRoomControllerProvider::abandon() {
  if (std::shared_ptr<IVideoRoomController> controller = std::exchange(_controller, nullptr)) controller->dispose();
  if (!std::exchange(_enteredRoom, false)) co_return;
  QCoro::Task<> exiting = _service.exit(_roomId);
  co_await std::move(exiting);
}

// The check itself does not wait; the coroutine gives it the task form that _permission.run is
// handed.
QCoro::Task<kit::MediaPermissionResult> VideoRoomControllerProvider::checkPermission(bool requireCamera) {
  co_return _service.checkAndRequestPermission(requireCamera);
}

}  // namespace app
