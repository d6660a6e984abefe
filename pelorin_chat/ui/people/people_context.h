#pragma once
// What the people screens reach: the controller for contact, chat and group
// operations, the service client for user look-ups, last activity, member
// resolution, history actions and invitations, the blocked users, and the
// calls subsystem behind OutgoingCalls. The program fills one context at
// start (app/people_screens.cpp); tests fill their own.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "services/share/share_source.h"

namespace app {
class AppController;
class Clock;
namespace vcapp {
class VcAppApi;
}
}  // namespace app

namespace app::people {

class BlockedUsersNotifier;

// The calls subsystem as these screens use it.
class OutgoingCalls {
 public:
  virtual ~OutgoingCalls() = default;
  // No call runs and no call card is shown.
  virtual bool callsAllowed() const = 0;
  // The same as a value the call buttons follow; none: read once.
  virtual Observable<bool>* callsAllowedChanges() { return nullptr; }
  // Brings the running call to the front.
  virtual void expandCurrentCall() = 0;
  virtual QCoro::Task<> ensureNotificationPermission() = 0;
  virtual QCoro::Task<> presentOutgoingCall(QWidget* context, QString avatarUrl, QString title, QStringList memberIds,
                                            bool audioOnly) = 0;
  virtual QCoro::Task<> answerToVideoCall(QWidget* context, qint64 roomId, bool join) = 0;
};

// Keeps a line per request (the program's calls until the call screens exist, and tests).
class RecordingCalls : public OutgoingCalls {
 public:
  Observable<bool> allowed{true};
  QStringList log;
  bool callsAllowed() const override { return allowed.value(); }
  Observable<bool>* callsAllowedChanges() override { return &allowed; }
  void expandCurrentCall() override;
  QCoro::Task<> ensureNotificationPermission() override;
  QCoro::Task<> presentOutgoingCall(QWidget* context, QString avatarUrl, QString title, QStringList memberIds,
                                    bool audioOnly) override;
  QCoro::Task<> answerToVideoCall(QWidget* context, qint64 roomId, bool join) override;
};

struct PeopleContext {
  AppController* controller = nullptr;
  vcapp::VcAppApi* api = nullptr;
  BlockedUsersNotifier* blocked = nullptr;
  OutgoingCalls* calls = nullptr;
  Clock* clock = nullptr;
  // The localized text of a refusing result code.
  std::function<QCoro::Task<QString>(int code)> errorTextForCode;
  // Other areas; none leaves the action out.
  std::function<void(QWidget* context, QString chatId)> openChatDetail;
  // Hands a mailto: or sms: address to the system; false when nothing took it.
  std::function<bool(const QString& uri)> openExternalUri;
  // Opens the chat screen with content shared into the program.
  std::function<void(QWidget* context, QString chatId, ShareSource share)> openChatWithShare;
  std::function<void(QWidget* context)> openAccountDetails;
  // The add-contact menu (an invitation, a QR code, the clipboard).
  std::function<void(QWidget* context)> showAddNewContact;
  std::function<void(QWidget* context)> openSettings;
  std::function<bool()> walletsAvailable;
  // The money menu for a user (send or request funds), without a chat.
  std::function<QCoro::Task<>(QWidget* context, QString avatarUrl, QString name, QString userId)> showMoneyActions;
  // The presence and last activity of a group's other members, asked anew
  // (the group sheet, once it is shown).
  std::function<QCoro::Task<>(QString chatId)> refreshGroupMembersPresence;
  // The user's online flag in every chat with them (the user sheet, after the
  // server answered for the user's last activity).
  std::function<QCoro::Task<>(QString userId, bool online)> updatePeerOnlineInChats;
};

PeopleContext& peopleContext();

}  // namespace app::people
