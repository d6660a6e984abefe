#include "ui/people/invite_link_fetch.h"

#include "app_core_kit/fire_and_forget.h"
#include "errors/api_error.h"
#include "vc_app_api/vc_app_api.h"

namespace app::people {

namespace {

const QString kCreateRoom = QStringLiteral("CreateRoom");
const QString kGetLink = QStringLiteral("GetLinkToRoomWithInvite");

}  // namespace

InviteLinkRequest inviteLinkRequest(const AppLocalizations& t, QString transport, QString address, QString name,
                                    std::optional<QString> roomId) {
  InviteLinkRequest request;
  request.roomId = std::move(roomId);
  request.transport = std::move(transport);
  request.address = std::move(address);
  request.name = std::move(name);
  request.defaults = InviteTexts{t.inviteSubject(), t.inviteBody()};
  request.roomFailed = t.roomCreateFailed();
  request.linkFailed = t.linkFailed();
  return request;
}

QCoro::Task<QString> refusalText(std::function<QCoro::Task<QString>(int)> errorText, qint64 code, QString fallback) {
  QString text;
  if (code != 0 && errorText) {
    auto describing = errorText(int(code));
    text = co_await describing;
  }
  co_return text.trimmed().isEmpty() ? fallback : text;
}

QCoro::Task<InviteLinkResult> fetchInviteLink(vcapp::VcAppApi* api, std::function<QCoro::Task<QString>(int code)> errorText,
                                              InviteLinkRequest request) {
  InviteLinkResult out;
  QString step = kCreateRoom;
  // The service client raises a refusing code as BusinessApiError: it names its step as a reply's code would.
  std::optional<QString> refusedMessage;
  try {
    std::optional<QString> roomId = request.roomId;
    if (!roomId && request.createRoom) {
      auto creating = api->createRoom();
      const vcapp::CreateRoomResponse room = co_await creating;
      if (room.result != 0 || room.roomId.value_or(QString()).trimmed().isEmpty()) {
        auto describing = refusalText(errorText, room.result, request.roomFailed);
        out.message = co_await describing;
        out.failedOperation = kCreateRoom;
        co_return out;
      }
      roomId = room.roomId;
    }
    step = kGetLink;
    auto linking = api->getLinkToRoomWithInvite(roomId, request.transport, request.address, request.name);
    const vcapp::GetLinkToRoomWithInviteResponse link = co_await linking;
    if (link.result != 0) {
      auto describing = refusalText(errorText, link.result, request.linkFailed);
      out.message = co_await describing;
      out.failedOperation = kGetLink;
      co_return out;
    }
    out.texts = invitationTexts(link, request.defaults.subject, request.defaults.body);
  } catch (const BusinessApiError& error) {
    refusedMessage = error.message();
  } catch (...) {
    out.failedOperation = kCreateRoom + u'/' + kGetLink;
    out.message = describeException(std::current_exception());
  }
  if (refusedMessage) {
    out.failedOperation = step;
    const QString fallback = step == kCreateRoom ? request.roomFailed : request.linkFailed;
    out.message = refusedMessage->trimmed().isEmpty() ? fallback : *refusedMessage;
  }
  co_return out;
}

}  // namespace app::people
