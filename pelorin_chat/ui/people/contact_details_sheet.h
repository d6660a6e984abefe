#pragma once
// The user details sheet: one person's name, last-seen line and avatar with
// the actions on them (calls, chat, share, favourite, rename, block or
// unblock, report, delete, add to contacts). It reads the contacts from the
// application state, looks users outside them up on the server (a FindUser
// reply counts only for the id asked for), and follows the blocked users; an
// unknown block status (the list failed to load) offers neither block nor
// unblock. One sheet per id at a time.

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "models/contacts.h"
#include "vc_app_api/vc_app_people_records.h"

class QVBoxLayout;

namespace app::people {

struct PeopleContext;

class ContactDetailsSheet : public QWidget {
  Q_OBJECT
 public:
  enum class Layout { loading, contact, remote, notFound };
  ContactDetailsSheet(QString userId, PeopleContext& context, QWidget* parent = nullptr);
  ~ContactDetailsSheet() override;

  const QString& userId() const { return _userId; }
  Layout layout() const;
  const std::optional<vcapp::UserInfo>& remoteUser() const { return _remote; }
  QString shownName() const;
  std::optional<QDateTime> lastSeen() const { return _lastSeen; }
  bool lastSeenLoading() const { return _lastSeenLoading; }
  // The names of the chips and buttons shown, in order ("audio", "video",
  // "chat", "money", "share", "more", "report", "unblock", "add", "invite").
  QStringList actionNames() const { return _actionNames; }
  // The items the actions menu would show now ("rename", "block", "unblock", "report", "delete").
  QStringList menuItems() const;
  std::optional<PelorinContact> appContact() const;
  std::optional<PhoneContact> phoneContact() const;

  // The steps after the first display (tests run them directly).
  QCoro::Task<> resolveUser();
  QCoro::Task<> fetchLastActivity();
  // The actions of the chips and the menu.
  QCoro::Task<> runMenuItem(QString item);
  QCoro::Task<> addRemoteUserToContacts();
  QCoro::Task<> startCall(bool audioOnly);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void rebuild();
  std::optional<bool> blockedState() const;
  PeopleContext& _context;
  QString _userId;
  std::optional<vcapp::UserInfo> _remote;
  std::optional<QDateTime> _lastSeen;
  bool _loading = true;
  bool _adding = false;
  bool _resolveStarted = false;
  bool _lastSeenLoading = false;
  QStringList _actionNames;
  QVBoxLayout* _column;
  QWidget* _body = nullptr;
  Observable<bool>* _callsAllowed = nullptr;
  int _callsAllowedListener = 0;
};

// The ids whose sheet is open.
QSet<QString>& openContactSheetIds();

// Shows the sheet for the id; completes when it closes, or at once while a
// sheet for that id is already open.
QCoro::Task<> showContactDetailsSheet(QWidget* context, QString userId);

struct OpenUserOptions {
  std::function<void()> onUserWithoutApp;  // none: "User not found"
};
// FindUser with the text, then the sheet of the found id (the account's own
// details for the own id).
QCoro::Task<> openUserSheet(QWidget* context, QString search, OpenUserOptions options = {});
QCoro::Task<> openUserSheetByInternalId(QWidget* context, qint64 internalId, OpenUserOptions options = {});
// An integer (decimal or 0x-hexadecimal) by internal id, anything else (and a
// number too large for 64 bits) as a search text.
QCoro::Task<> openUserSheetByAnyId(QWidget* context, QString text, OpenUserOptions options = {});

}  // namespace app::people
