/*
 * Carries out what an application link asks for: joining a room, showing a user or showing a
 * message. It also shares a room's link and calls a partner back. processInviteLink waits for a
 * navigator and the unlock, has the repository resolve the link, and hands the answer to the
 * handler for its kind. Dialogs, calls and permissions are reached through _ports, where many
 * entries may be empty and are tested first. Widgets are held in QPointers and tested again after
 * waits, since the page may close meanwhile.
 */
#include "ui/use_cases/room_links.h"

#include <QPointer>
#include <QWidget>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_core_kit/text_exception.h"
#include "app_log_kit/app_log.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/video_room_repository.h"
#include "ui/use_cases/join_helpers.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// A task with nothing to do, so that abandon() can be awaited even when no setup was made.
QCoro::Task<> nothing() { co_return; }

void clearLinkRoom() {
  // The id is reset before the sync, so that the sync runs with no active room.
  videoRoomState().activeRoomId.reset();
  VideoRoomBookkeeping::syncCallInProgress();
}

// The room id of a link's answer, a decimal integer.
std::optional<qint64> linkRoomId(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  // Base 10 is fixed, so " 42 " gives 42, while "0x10", an empty text or a number beyond 64 bits
  // gives none.
  const qint64 id = text->trimmed().toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

// Returns a reference to the static pointer, so the same function serves to read and to set it. It
// is null until set, and nothing here deletes the object.
RoomLinks*& RoomLinks::installed() {
  static RoomLinks* instance = nullptr;
  return instance;
}

// Polls 50 times with 100 ms between, about 5 seconds, then looks once more after the last sleep.
// A context that is already there is returned without sleeping; null means that none appeared.
QCoro::Task<QWidget*> RoomLinks::_waitForNavigator() {
  for (int i = 0; i < 50; ++i) {
    if (QWidget* context = _ports.navigatorContext ? _ports.navigatorContext() : nullptr) co_return context;
    auto sleeping = _ports.clock->sleep(100ms);
    co_await std::move(sleeping);
  }
  co_return _ports.navigatorContext ? _ports.navigatorContext() : nullptr;
}

// Without a widget or an error port the error is dropped here, so callers that need a trace of it
// write the log first.
QCoro::Task<> RoomLinks::_showError(QWidget* context, QString method, std::exception_ptr error, QString stack) {
  if (!context || !_ports.showApiError) co_return;
  QCoro::Task<> showing = _ports.showApiError(
      context, kit::ApiErrorSheetRequest{.message = describeException(error), .methodName = method, .stackTrace = stack});
  co_await std::move(showing);
}

QCoro::Task<> RoomLinks::processInviteLink(QString link) {
  QCoro::Task<QWidget*> finding = _waitForNavigator();
  QPointer<QWidget> context = co_await std::move(finding);
  if (!context) co_return;
  if (_ports.waitUntilUnlocked) {
    QCoro::Task<> unlocking = _ports.waitUntilUnlocked(context);
    co_await std::move(unlocking);
  }
  // Fetched anew, because the navigator may have been replaced while the lock was up.
  context = _ports.navigatorContext ? _ports.navigatorContext() : nullptr;
  if (!context) co_return;
  // Refers into _ports, so this object must outlive the coroutine and its waits.
  const VideoRoomJoinPorts& join = _ports.join;
  if (join.showLoadingOverlay) join.showLoadingOverlay(context);
  const auto hideOverlay = [&join] {
    if (join.hideLoadingOverlay) join.hideLoadingOverlay();
  };

  std::optional<vcapp::ApplicationLinkAction> action;
  // Kept for after the try block, because co_await is not allowed inside a catch handler and the
  // error sheet has to be awaited.
  std::exception_ptr failure;
  QString stack;
  try {
    QCoro::Task<std::optional<vcapp::ApplicationLinkAction>> asking = _ports.repository->processApplicationLink(link);
    action = co_await std::move(asking);
  } catch (...) {
    failure = std::current_exception();
    stack = currentStackTrace();
  }
  // Hidden on success and failure alike, before another sheet opens and even when the context is
  // gone.
  hideOverlay();
  if (failure) {
    appLogError(LogLabel::push, QStringLiteral("processInviteLink_ERROR"), failure, stack);
    QCoro::Task<> telling = _showError(context, QStringLiteral("ProcessApplicationLink"), failure, stack);
    co_await std::move(telling);
    co_return;
  }
  if (!context || !action) co_return;
  switch (action->kind) {
    case vcapp::ApplicationLinkKind::joinRoom: {
      QCoro::Task<> joining = _handleJoinRoom(context, *action);
      co_await std::move(joining);
      break;
    }
    case vcapp::ApplicationLinkKind::showUser:
      if (action->userId && !action->userId->isEmpty()) {
        QCoro::Task<> showing = _handleShowUser(context, *action->userId);
        co_await std::move(showing);
      }
      break;
    case vcapp::ApplicationLinkKind::showMessage:
      if (action->message && _ports.showResultMessage) {
        QCoro::Task<> showing = _ports.showResultMessage(context, *action->message);
        co_await std::move(showing);
      }
      break;
    case vcapp::ApplicationLinkKind::unknown:
      break;
  }
}

// Joins the link's room in a fixed order: live call, confirmation, notification permission, camera
// and microphone, audio, then the setup under the loading overlay. Nothing is connected before the
// user has agreed, and the page opens only after the controller has joined.
QCoro::Task<> RoomLinks::_handleJoinRoom(QWidget* contextIn, vcapp::ApplicationLinkAction action) {
  QPointer<QWidget> context(contextIn);
  const VideoRoomJoinPorts& join = _ports.join;
  const auto hideOverlay = [&join] {
    if (join.hideLoadingOverlay) join.hideLoadingOverlay();
  };
  // A live call is only brought forward; the link's room is not joined.
  if (_ports.callPresented && _ports.callPresented()) {
    if (_ports.expandCall) _ports.expandCall();
    co_return;
  }
  // An unreadable id is not refused here: it skips the question and ends in the error thrown at
  // the start of the try block, before a setup is made.
  const std::optional<qint64> room = linkRoomId(action.roomId);
  // The one confirmation of an invitation link: a web page can open it, and
  // the join turns the camera and microphone on.
  if (room) {
    // With no way to ask, the room is not joined at all.
    if (!_ports.confirmJoinRoom) co_return;
    QCoro::Task<bool> asking = _ports.confirmJoinRoom(context, *room);
    const bool yes = co_await std::move(asking);
    if (!yes || !context) co_return;
  }
  if (_ports.ensureNotificationPermission) {
    QCoro::Task<> asking = _ports.ensureNotificationPermission(context);
    co_await std::move(asking);
    if (!context) co_return;
  }
  const kit::MediaPermissionResult permission =
      _ports.checkMediaPermission ? _ports.checkMediaPermission() : kit::MediaPermissionResult::granted;
  if (permission != kit::MediaPermissionResult::granted) {
    if (join.showPermissionDenied) {
      QCoro::Task<> telling = join.showPermissionDenied(context, permission);
      co_await std::move(telling);
    }
    co_return;
  }
  if (join.prepareCallAudio) {
    QCoro::Task<> preparing = join.prepareCallAudio(false, false);
    co_await std::move(preparing);
    if (!context) co_return;
  }
  if (join.showLoadingOverlay) join.showLoadingOverlay(context);

  std::unique_ptr<VideoRoomSetup> setup;
  std::exception_ptr failure;
  QString stack;
  // Every exit below that gives the join up releases the controller it made.
  const auto abandon = [&setup]() -> QCoro::Task<> {
    // Empty when the failure came before newSetup, for instance when there was no active account.
    if (!setup) return nothing();
    return setup->abandon();
  };
  try {
    // Thrown into this function's own catch, so these cases share the clean-up and error sheet of
    // a failed join.
    if (!room || !action.options) throw TextError(QStringLiteral("The link's room cannot be joined"));
    const QString account = _ports.accountId ? _ports.accountId().value_or(QString()) : QString();
    if (account.isEmpty()) throw TextError(QStringLiteral("No active account"));
    const QString roomText = action.roomId->trimmed();
    setup = join.newSetup(account, roomText, ExtendedRoomInfoModel{roomText, toModel(*action.options)}, VideoRoomInitParams{});
    QCoro::Task<VideoRoomSetupResult> settingUp = setup->setupVideoRoom();
    const VideoRoomSetupResult result = co_await std::move(settingUp);
    // A refused permission takes precedence over an error text. The branch without a refusal can
    // therefore dereference result.error: it was entered because that is set.
    if (!result.permissionGranted || result.error) {
      hideOverlay();
      QCoro::Task<> abandoning = abandon();
      co_await std::move(abandoning);
      if (!context) co_return;
      if (!result.permissionGranted) {
        if (result.permissionResult && join.showPermissionDenied) {
          QCoro::Task<> telling = join.showPermissionDenied(context, *result.permissionResult);
          co_await std::move(telling);
        }
      } else if (_ports.showApiError) {
        QCoro::Task<> telling = _ports.showApiError(
            context, kit::ApiErrorSheetRequest{.message = *result.error, .methodName = QStringLiteral("ProcessApplicationLink")});
        co_await std::move(telling);
      }
      co_return;
    }
    // Uses the monotonic clock, so a change of the system time does not shorten or lengthen the 30
    // seconds. Starting at 1000 ms, the wait gives up at the first check at or after 31000.
    const qint64 deadline = _ports.clock->monotonicMs() + 30000;
    // The join is tested before the deadline, so a controller that joined during the last sleep
    // still counts.
    while (!setup->controllerJoined()) {
      if (_ports.clock->monotonicMs() >= deadline) {
        throw TextError(join.joinTimeoutText ? join.joinTimeoutText() : QStringLiteral("Room join timed out"));
      }
      auto sleeping = _ports.clock->sleep(100ms);
      co_await std::move(sleeping);
    }
    // Marked only once the controller has joined, so the failure path has no active room to clear
    // for a join that timed out.
    VideoRoomBookkeeping::markActiveRoom(*room);
  } catch (...) {
    failure = std::current_exception();
    stack = currentStackTrace();
  }
  if (failure) {
    appLogError(LogLabel::push, QStringLiteral("processInviteLink_JoinRoom_ERROR"), failure, stack);
    joinLine(QStringLiteral("processInviteLink JoinRoom error! ") + describeException(failure));
    // The overlay, the controller and the audio are let go before the error is shown, so none of
    // them is held while the user reads it.
    hideOverlay();
    QCoro::Task<> abandoning = abandon();
    co_await std::move(abandoning);
    if (_ports.releaseCallAudio) {
      QCoro::Task<> releasing = _ports.releaseCallAudio(std::nullopt);
      co_await std::move(releasing);
    }
    QCoro::Task<> telling = _showError(context, QStringLiteral("ProcessApplicationLink"), failure, stack);
    co_await std::move(telling);
    co_return;
  }
  // Runs with the overlay still up. The context can vanish during this wait, which is why it is
  // tested again afterwards.
  if (context && setup->hasController() && join.refreshHistory) {
    QCoro::Task<> refreshing = refreshHistoryQuietly(join.refreshHistory);
    co_await std::move(refreshing);
  }
  hideOverlay();
  if (!context) {
    // Joined, but nothing is left to present it: leave rather than keep the
    // camera and microphone of a call no page shows.
    clearLinkRoom();
    QCoro::Task<> abandoning = abandon();
    co_await std::move(abandoning);
    co_return;
  }
  if (setup->hasController() && join.showRoom) {
    // The setup stays owned by this coroutine until the presentation completes; the active room is
    // cleared after that.
    QCoro::Task<> presenting = join.showRoom(context, *setup, VideoRoomInitParams{}, false, nullptr);
    co_await std::move(presenting);
  }
  clearLinkRoom();
}

// The own id is tested twice: as given in the link, which saves a look-up, and again after the
// server has answered, since its id may differ from the link's. If the link's "a1" resolves to "
// u7 ", "u7" is used from then on.
QCoro::Task<> RoomLinks::_handleShowUser(QWidget* contextIn, QString userId) {
  QPointer<QWidget> context(contextIn);
  const auto isMe = [this](const QString& id) { return _ports.isMe && _ports.isMe(id); };
  const auto openOwn = [this, &context] {
    if (context && _ports.showOwnAccountSheet) _ports.showOwnAccountSheet(context);
  };
  if (isMe(userId)) {
    openOwn();
    co_return;
  }
  // Turns false only when the server answers without a user. A failed request leaves it true, so
  // the contact sheet still opens with the link's id.
  bool found = true;
  try {
    QCoro::Task<vcapp::FindUserResponse> finding = _ports.api->findUser(userId);
    const vcapp::FindUserResponse reply = co_await std::move(finding);
    if (reply.info) {
      const QString id = reply.info->id.value_or(QString()).trimmed();
      if (!id.isEmpty()) userId = id;
    } else {
      found = false;
    }
  } catch (...) {
    // A failed look-up keeps the link's id.
  }
  if (!found) {
    if (context && _ports.showSnack) _ports.showSnack(context, textsFor(context).userNotFound());
    co_return;
  }
  if (isMe(userId)) {
    openOwn();
    co_return;
  }
  if (context && _ports.showContactDetails) {
    QCoro::Task<> showing = _ports.showContactDetails(context, userId);
    co_await std::move(showing);
  }
}

QCoro::Task<> RoomLinks::shareRoomLink(QWidget* contextIn, qint64 roomId) {
  QPointer<QWidget> context(contextIn);
  std::exception_ptr failure;
  QString stack;
  try {
    QCoro::Task<vcapp::GetLinkToRoomResponse> asking = _ports.api->getLinkToRoom(QString::number(roomId));
    const vcapp::GetLinkToRoomResponse reply = co_await std::move(asking);
    if (!context) co_return;
    const QString link = reply.link.value_or(QString()).trimmed();
    if (link.isEmpty()) {
      if (_ports.showSnack) _ports.showSnack(context, textsFor(context).linkFailed());
      co_return;
    }
    const QString body = reply.body.value_or(QString()).trimmed();
    // The server's ready-made text goes out in place of the bare link; the link is used when that
    // text is missing or blank.
    const QString text = body.isEmpty() ? link : body;
    if (!_ports.chooseShareOrCopy) co_return;
    QCoro::Task<std::optional<people::InviteLinkShareAction>> choosing = _ports.chooseShareOrCopy(context);
    const std::optional<people::InviteLinkShareAction> choice = co_await std::move(choosing);
    // A dismissed choice ends the flow without a message.
    if (!choice || !context) co_return;
    if (*choice == people::InviteLinkShareAction::share) {
      // Without an origin port an empty rectangle is passed.
      if (_ports.share) _ports.share(text, _ports.shareOrigin ? _ports.shareOrigin(context) : QRect());
    } else if (_ports.copyWithToast) {
      QCoro::Task<> copying = _ports.copyWithToast(context, text, textsFor(context).linkCopied());
      co_await std::move(copying);
    }
  } catch (...) {
    failure = std::current_exception();
    stack = currentStackTrace();
  }
  // Covers failures of the request and of the choice, share and copy steps; _showError drops them
  // when the widget has gone.
  if (failure) {
    QCoro::Task<> telling = _showError(context, QStringLiteral("GetLinkToRoom"), failure, stack);
    co_await std::move(telling);
  }
}

QCoro::Task<> RoomLinks::callBack(QString partnerId, QString partnerName) {
  QCoro::Task<QWidget*> finding = _waitForNavigator();
  QPointer<QWidget> context = co_await std::move(finding);
  if (!context) co_return;
  const std::optional<QString> account = _ports.accountId ? _ports.accountId() : std::nullopt;
  // Without an active account there is nobody to call as, and the request ends silently.
  if (!account || account->isEmpty()) co_return;
  if (_ports.ensureNotificationPermission) {
    QCoro::Task<> asking = _ports.ensureNotificationPermission(context);
    co_await std::move(asking);
  }
  // The permission request returns no answer, so the call goes ahead either way; only the widget
  // is tested again after the wait.
  if (!context || !_ports.presentOutgoing) co_return;
  const std::optional<QString> avatar = _ports.avatarUrlOf ? _ports.avatarUrlOf(partnerId) : std::nullopt;
  // The partner is passed as a list of one, and an unknown avatar becomes an empty string.
  QCoro::Task<> presenting =
      _ports.presentOutgoing(context, CallBackRequest{{partnerId}, partnerName, avatar.value_or(QString()), false});
  co_await std::move(presenting);
}

}  // namespace app
