#include "services/calls/video_room_service.h"

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "errors/api_error.h"
#include "services/calls/video_room_controller.h"

namespace app {

namespace {

const QString kStranger = QStringLiteral("stranger");

std::optional<QString> nonEmpty(const std::optional<QString>& text) {
  return text && !text->isEmpty() ? text : std::nullopt;
}

void serviceLine(const QString& text) { printConsoleLine(QStringLiteral("[VideoRoomService] ") + text); }

}  // namespace

QCoro::Task<VideoRoomServiceImpl::UserBrief> VideoRoomServiceImpl::resolveUserBrief(QString userId, bool withAvatar) {
  if (userId.isEmpty()) co_return UserBrief{std::nullopt, kStranger};
  std::optional<QString> name;
  for (auto it = _nameCache.constBegin(); it != _nameCache.constEnd() && !name; ++it) {
    if (it.key().compare(userId, Qt::CaseInsensitive) == 0) name = it.value();
  }
  std::optional<QString> avatar;
  if (withAvatar && _avatarCache.contains(userId)) avatar = _avatarCache.value(userId);
  if (!name && _deps.contactName) {
    if ((name = nonEmpty(_deps.contactName(userId)))) _nameCache.insert(userId, *name);
  }
  if (withAvatar && !nonEmpty(avatar) && _deps.contactAvatar) {
    if ((avatar = nonEmpty(_deps.contactAvatar(userId)))) _avatarCache.insert(userId, *avatar);
  }
  if ((!name || (withAvatar && !nonEmpty(avatar))) && _deps.repository) {
    std::pair<std::optional<QString>, std::optional<QString>> server;
    try {
      server = co_await _deps.repository->decodeUserBrief(userId);
    } catch (...) {
      server = {};  // no answer
    }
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
  co_return co_await resolveUserBrief(userId, true);
}

QCoro::Task<QString> VideoRoomServiceImpl::decodeName(QString userId) {
  const UserBrief brief = co_await resolveUserBrief(userId, false);
  co_return brief.name;
}

QCoro::Task<QString> VideoRoomServiceImpl::incomingCallerName(QString callerId, QString title) {
  if (!title.trimmed().isEmpty()) co_return title.trimmed();
  if (callerId.isEmpty()) co_return QStringLiteral("[имя указано]");
  if (_deps.contactName) {
    if (const auto name = nonEmpty(_deps.contactName(callerId))) co_return *name;
  }
  std::optional<QString> name;
  bool failed = false;
  try {
    if (_deps.repository) name = nonEmpty(co_await _deps.repository->getContactName(callerId));
    if (!name) name = co_await decodeName(callerId);
  } catch (...) {
    failed = true;
  }
  if (failed) {
    appLog(LogLabel::push, QStringLiteral("VideoRoomService"), QStringLiteral("handleIncomingCall name resolve failed"));
    co_return callerId;
  }
  co_return *name;
}

QCoro::Task<> VideoRoomServiceImpl::showIncomingCall(VideoRoomIncomingCall call, QString media, QString title) {
  const bool audioOnly = media.trimmed().toLower() == QLatin1String("audio");
  const QString log = QStringLiteral("_handleIncomingCall");
  appLog(LogLabel::push, log, QStringLiteral("start refNo=%1 media=%2 audioOnly=%3").arg(call.refNo, media, audioOnly ? QStringLiteral("true") : QStringLiteral("false")));
  const QString name = co_await incomingCallerName(call.fxidFrom, title);
  std::optional<QString> avatar = _deps.contactAvatar ? nonEmpty(_deps.contactAvatar(call.fxidFrom)) : std::nullopt;
  if (!avatar && !call.icon.isEmpty()) avatar = call.icon;
  const QString avatarUrl = avatar.value_or(QStringLiteral("assets/default_avatar.png"));
  appLog(LogLabel::push, log, QStringLiteral("Windows: showing IncomingCallScreen refNo=%1 name=%2").arg(call.refNo, name));
  try {
    if (_deps.bringWindowToFront) _deps.bringWindowToFront();
  } catch (...) {
    serviceLine(QStringLiteral("windowManager bring to front: ") + describeException(std::current_exception()));
  }
  QWidget* context = _deps.navigatorContext ? _deps.navigatorContext() : nullptr;
  if (!context || !_deps.showIncoming) {
    appLog(LogLabel::push, log, QStringLiteral("Windows: appNavigatorKey.currentContext is null, cannot show IncomingCallScreen"));
    co_return;
  }
  // The presentation runs on; always-on-top goes off when it ends, whatever its outcome.
  const auto resetOnTop = _deps.resetAlwaysOnTop;
  fireAndForget([](QCoro::Task<> presenting, std::function<void()> reset) -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      co_await std::move(presenting);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      if (reset) reset();
    } catch (...) {
      serviceLine(QStringLiteral("reset alwaysOnTop: ") + describeException(std::current_exception()));
    }
    if (failure) std::rethrow_exception(failure);
  }(_deps.showIncoming(context, audioOnly, avatarUrl, name, call.refNo), resetOnTop), QStringLiteral("CallPresenter.showIncoming"));
}

QCoro::Task<> VideoRoomServiceImpl::handleIncomingCall(VideoRoomIncomingCall call, QString media, QString subtitle, QString title) {
  Q_UNUSED(subtitle);
  // One at a time: wait for the call being shown (and any that got in first).
  while (_incomingCallGate.pending()) {
    try {
      co_await _incomingCallGate.run([]() -> QCoro::Task<bool> { co_return true; });
    } catch (...) {
      // That call's failure went to its own caller.
    }
  }
  co_await _incomingCallGate.run([this, call, media, title]() -> QCoro::Task<bool> {
    co_await showIncomingCall(call, media, title);
    co_return true;
  });
}

QCoro::Task<> VideoRoomServiceImpl::reportBusyInvite(QString roomId) {
  serviceLine(QStringLiteral("reportBusyInvite roomId=") + roomId);
  if (_deps.wasBusyRejected && _deps.wasBusyRejected(roomId)) {
    serviceLine(QStringLiteral("reportBusyInvite skip: roomId=%1 already reported").arg(roomId));
    co_return;
  }
  if (_deps.markBusyRejected) _deps.markBusyRejected(roomId);
  bool numeric = false;
  const qint64 room = roomId.toLongLong(&numeric, 10);
  if (numeric && _deps.clearPendingForRoom) co_await _deps.clearPendingForRoom(room);
  if (_deps.clearPendingBusy) co_await _deps.clearPendingBusy();
  std::exception_ptr failure;
  try {
    if (_deps.apiReady && !_deps.apiReady() && _deps.ensureApiAccess) {
      const bool ready = co_await _deps.ensureApiAccess();
      appLog(LogLabel::push, QStringLiteral("CallKit"), QStringLiteral("background API access ready=%1").arg(ready ? QStringLiteral("true") : QStringLiteral("false")));
    }
    co_await _deps.repository->busyInvite(roomId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) serviceLine(QStringLiteral("busyInvite error! ") + describeException(failure));
}

QCoro::Task<> VideoRoomServiceImpl::exit(QString roomId) {
  std::exception_ptr failure;
  try {
    co_await _deps.repository->exitRoom(roomId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) serviceLine(QStringLiteral("exit room -> error ") + describeException(failure));
}

kit::MediaPermissionResult VideoRoomServiceImpl::checkAndRequestPermission(bool requireCamera) const {
  const auto refused = [this](const char* capability) {
    return _deps.consent && _deps.consent(QString::fromLatin1(capability)) == Consent::denied;
  };
  const bool microphoneRefused = refused("microphone");
  const bool cameraRefused = requireCamera && refused("webcam");
  if (microphoneRefused && cameraRefused) return kit::MediaPermissionResult::bothDenied;
  if (cameraRefused) return kit::MediaPermissionResult::cameraDenied;
  if (microphoneRefused) return kit::MediaPermissionResult::microphoneDenied;
  return kit::MediaPermissionResult::granted;
}

QCoro::Task<std::shared_ptr<IVideoRoomController>> VideoRoomServiceImpl::setupVideoRoomController(
    std::optional<VideoRoomInitParams> initParams, QString display, QString roomId, std::optional<ExtendedRoomInfoModel> roomInfo) {
  const bool audioOnly = initParams && !initParams->video;
  appLog(LogLabel::webrtc, QStringLiteral("setupVideoRoomController"),
         QStringLiteral("enter inviteFxId=false roomId=%1 roomInfo=%2 initiator=true audioOnly=%3")
             .arg(roomId, roomInfo ? QStringLiteral("true") : QStringLiteral("false"), audioOnly ? QStringLiteral("true") : QStringLiteral("false")));
  const QString numberText = roomInfo ? roomInfo->roomId : roomId;
  bool numeric = false;
  const qint64 roomNumber = numberText.toLongLong(&numeric, 10);
  if (!numeric) throw FormatError(QStringLiteral("room id is not a number: \"%1\"").arg(numberText));
  ConnectionConfigModel connection;
  QString route;
  if (roomInfo) {
    connection = roomInfo->config;
    route = QStringLiteral("roomInfo");
  } else {
    connection = co_await _deps.repository->acceptInvite(roomId);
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

bool VideoRoomControllerProvider::controllerJoined() const { return _controller && _controller->joined(); }

QCoro::Task<VideoRoomSetupResult> VideoRoomControllerProvider::setupVideoRoom() {
  if (!_permissionGranted) {
    const bool requireCamera = !_initParams || _initParams->video;
    const kit::MediaPermissionResult permission = co_await _permission.run([this, requireCamera]() -> QCoro::Task<kit::MediaPermissionResult> {
      co_return _service.checkAndRequestPermission(requireCamera);
    });
    if (permission != kit::MediaPermissionResult::granted) co_return VideoRoomSetupResult{false, false, std::nullopt, permission};
    _permissionGranted = true;
  }
  if (_setupResult) co_return *_setupResult;
  const VideoRoomSetupResult result = co_await _setup.run([this] { return runSetup(); });
  _setupResult = result;
  co_return result;
}

QCoro::Task<VideoRoomSetupResult> VideoRoomControllerProvider::runSetup() {
  std::exception_ptr failure;
  try {
    _controller = co_await _service.setupVideoRoomController(_initParams, _display, _roomId, _roomInfo);
    _enteredRoom = true;
    co_await _controller->joinRoom();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_return VideoRoomSetupResult{true, false, describeException(failure), std::nullopt};
  co_return VideoRoomSetupResult{true, true, std::nullopt, std::nullopt};
}

QCoro::Task<> VideoRoomControllerProvider::abandon() {
  if (std::shared_ptr<IVideoRoomController> controller = std::exchange(_controller, nullptr)) controller->dispose();
  if (!std::exchange(_enteredRoom, false)) co_return;
  co_await _service.exit(_roomId);
}

}  // namespace app
