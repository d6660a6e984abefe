#pragma once
// The calls that start from a link or a notification rather than a call
// push: an application link the server interprets (a call invitation joins
// its room, a user link opens that user, anything else may come back as a
// message), the live room's link that a participant hands out, and the
// call-back of a user from a missed-call notification.
//
// A room that an invitation link resolves to is joined only after the user
// confirms it (a web page can open such a link). The join shares the
// bookkeeping's environment (account, clock, join ports) with the join flow
// of the call pushes, but takes its connection from the link's answer.

#include <QRect>
#include <QUrl>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_ui_kit/feedback.h"
#include "vc_app_api/vc_app_people_records.h"
#include "ui/people/invite_sheets.h"
#include "ui/use_cases/call_bookkeeping.h"

class QWidget;

namespace app {

class Clock;
class VideoRoomRepositoryImpl;
namespace vcapp {
class VcAppApi;
}

// The outgoing call that a call-back places.
struct CallBackRequest {
  QStringList memberIds;
  QString title;
  QString avatarUrl;
  bool audioOnly = false;
};

struct RoomLinkPorts {
  Clock* clock = nullptr;
  vcapp::VcAppApi* api = nullptr;  // FindUser, GetLinkToRoom
  VideoRoomRepositoryImpl* repository = nullptr;  // ProcessApplicationLink
  // The root navigator's current context; none while there is none.
  std::function<QWidget*()> navigatorContext;
  std::function<QCoro::Task<>(QWidget* context)> waitUntilUnlocked;
  // The signed-in account id (none or empty: not signed in).
  std::function<std::optional<QString>()> accountId;
  std::function<bool(const QString& userId)> isMe;
  // The join's audio, set-up, overlay, permission dialog, History refresh,
  // room page and time-out text, as the join flow of the pushes has them.
  VideoRoomJoinPorts join;
  // The call audio released after a failed join (no room id).
  std::function<QCoro::Task<>(std::optional<QString> room)> releaseCallAudio;

  // A call is presented, and bringing it forward.
  std::function<bool()> callPresented;
  std::function<void()> expandCall;
  // Asks the user; true to join.
  std::function<QCoro::Task<bool>(QWidget* context, qint64 room)> confirmJoinRoom;
  std::function<QCoro::Task<>(QWidget* context)> ensureNotificationPermission;
  // The camera and microphone consents.
  std::function<kit::MediaPermissionResult()> checkMediaPermission;

  std::function<void(QWidget* context)> showOwnAccountSheet;
  std::function<QCoro::Task<>(QWidget* context, QString userId)> showContactDetails;
  std::function<void(QWidget* context, QString text)> showSnack;
  std::function<QCoro::Task<>(QWidget* context, vcapp::ResultMessage message)> showResultMessage;
  std::function<QCoro::Task<>(QWidget* context, kit::ApiErrorSheetRequest request)> showApiError;
  std::function<QCoro::Task<std::optional<people::InviteLinkShareAction>>(QWidget* context)> chooseShareOrCopy;
  std::function<void(const QString& text, const QRect& origin)> share;
  std::function<QRect(QWidget* context)> shareOrigin;
  std::function<QCoro::Task<>(QWidget* context, QString text, QString toast)> copyWithToast;
  std::function<std::optional<QString>(const QString& userId)> avatarUrlOf;
  // The outgoing-call screen; completes when that attempt is over.
  std::function<QCoro::Task<>(QWidget* context, CallBackRequest call)> presentOutgoing;
};

class RoomLinks {
 public:
  explicit RoomLinks(RoomLinkPorts ports) : _ports(std::move(ports)) {}

  QCoro::Task<> processInviteLink(QString link);
  QCoro::Task<> shareRoomLink(QWidget* context, qint64 roomId);
  QCoro::Task<> callBack(QString partnerId, QString partnerName);

  // The program's instance (none before the call stack exists).
  static RoomLinks*& installed();

 private:
  QCoro::Task<> _handleJoinRoom(QWidget* context, vcapp::ApplicationLinkAction action);
  QCoro::Task<> _handleShowUser(QWidget* context, QString userId);
  // The root navigator's context, looked for every 100 ms for 5 s.
  QCoro::Task<QWidget*> _waitForNavigator();
  QCoro::Task<> _showError(QWidget* context, QString method, std::exception_ptr error, QString stack);

  RoomLinkPorts _ports;
};

// The server's message in a sheet: its icon, title and text, a closing button
// and, with an info URL, "Details" that opens it outside the application when
// it is an http or https URL (anything else stays unopened). openOutside: none
// opens through the desktop.
QCoro::Task<> showResultMessageSheet(QWidget* context, vcapp::ResultMessage message,
                                     std::function<void(const QUrl&)> openOutside = {});
// The info URL that Details may open: http or https with a host; none otherwise.
std::optional<QUrl> resultInfoUrl(const QString& text);

}  // namespace app
