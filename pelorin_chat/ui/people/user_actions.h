#pragma once
// The operations on another person that the user sheet and other screens
// start. Each reports server failures in the common error sheet titled with
// the operation and local outcomes in a transient bar; after every wait it
// checks that its screen is still there.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/contacts.h"
#include "models/date_time.h"
#include "vc_app_api/vc_app_people_records.h"

namespace app::vcapp {
class VcAppApi;
}

namespace app::people {

struct PeopleContext;

// Opens the one-to-one chat, creating it on the server when needed; with
// popCurrentRoute the caller's route (the sheet) closes first.
QCoro::Task<> openChatWithUser(QWidget* context, QString userId, bool popCurrentRoute = true);

// What the server knows of an id: GetContact, then, when that gives no
// contact, FindUser (only a reply about that id counts). The service client
// throws for refusing codes too; each failure is only logged, as the prefix
// followed by "getContact error: " or "findUser error: " and the error.
struct ServerUserLookup {
  std::optional<vcapp::ContactInfo> contact;
  std::optional<vcapp::UserInfo> user;
};
QCoro::Task<ServerUserLookup> lookUpUserById(vcapp::VcAppApi* api, QString id, QString logPrefix);
// A contact record for a user found by FindUser: the name, else the id.
PelorinContact pelorinFromUserInfo(const vcapp::UserInfo& user, const QString& id, DateTime now);

struct AddUserOptions {
  std::optional<vcapp::UserInfo> knownUser;
  std::function<void()> onAdded;            // none: "Contact added"
  std::function<void()> onUserWithoutApp;   // none: the error sheet
};
// Asks for the contact name and adds the user (AddContact), then reloads the contacts.
QCoro::Task<> addUserToContacts(QWidget* context, QString userId, AddUserOptions options = {});

QCoro::Task<> togglePelorinFavorite(QWidget* context, QString userId, bool isFavorite);
QCoro::Task<> renamePelorinContact(QWidget* context, PelorinContact contact);
// The yes/no first; on yes the sheet closes before the server answers.
QCoro::Task<> confirmDeleteContact(QWidget* context, QString userId);
QCoro::Task<> confirmBlockUser(QWidget* context, QString userId);
QCoro::Task<> unblockUser(QWidget* context, QString userId);
QCoro::Task<> reportUser(QWidget* context, QString userId);
// Permission, the local call-log entry, then the call screen (after closing
// the caller's route when closeFirst).
QCoro::Task<> callAppContact(QWidget* context, PelorinContact contact, bool audioOnly, bool closeFirst);
QCoro::Task<> startCallPelorin(QWidget* context, PelorinContact contact, bool audioOnly);
QCoro::Task<> startCallRemoteUser(QWidget* context, vcapp::UserInfo user, QString sheetId, bool audioOnly);

// Hooks of screens this library does not hold: the QR sheet of a calling
// card and the blocked users screen (filled where they are built).
struct UserActionHooks {
  std::function<void(QWidget* context, QString name, QString userId)> showContactQr;
  std::function<void(QWidget* context)> openBlockedUsers;
};
UserActionHooks& userActionHooks();

// A yes/no sheet with the destructive red as the confirm colour; true for yes.
QCoro::Task<std::optional<bool>> askYesNo(QWidget* context, QString title, QString message);

// The context that outlives a closing sheet: the root navigator's top view,
// else the context's navigator's.
QWidget* rootContextFor(QWidget* context);

}  // namespace app::people
