#pragma once
// Groups: the membership of a group chat (its members without the empty ids,
// who of them is online), the screen that picks members (to create a group,
// or to add members to one), and the group details sheet with the owner's
// rename, add, remove and delete, or leave for the other members.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/chat.h"
#include "models/contacts.h"

namespace kit {
class StyledLabel;
}

namespace app::people {

class PeopleListView;
struct PeopleContext;

struct GroupMembership {
  QStringList memberIds;  // non-empty participant ids, in the chat's order, without repeats
  QSet<QString> onlineIds;
  int onlineCount = 0;
};
GroupMembership computeGroupMembership(const Chat& chat, const QString& ownId);
// The owner is the chat's creator when it is set and equals the own id.
bool isGroupOwner(const Chat& chat, const QString& ownId);

class CreateGroupChatScreen : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QSet<QString> excludedUserIds;
    bool pickOnly = false;
    QString title;         // the search hint; empty: "Select members"
    QString confirmLabel;  // empty: "Continue"
  };
  CreateGroupChatScreen(Options options, PeopleContext& context, QWidget* parent = nullptr);

  QList<PelorinContact> offered() const;
  const QList<PelorinContact>& picked() const { return _picked; }
  int highlight() const { return _highlight; }
  QString bodyText() const;
  void setQuery(const QString& text);
  void addContact(const QString& id);
  void removeContact(const QString& id);
  bool handleKey(int key, bool searchEmpty);
  QCoro::Task<> onContinue();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  // The body text for the contacts offered now (rebuild filters once).
  QString bodyTextFor(const QList<PelorinContact>& offeredNow) const;
  Options _o;
  PeopleContext& _context;
  QList<PelorinContact> _picked;
  QString _query;
  int _highlight = 0;
  QWidget* _bar;
  QWidget* _field;
  QWidget* _pills;
  PeopleListView* _list;
  QWidget* _empty;
};

// The name sheet, then CreateGroupChatWithMembers; the new chat's id, none when closed.
QCoro::Task<std::optional<QString>> showCreateGroupNameSheet(QWidget* context, QList<PelorinContact> members);
// The home's new-group flow: pick, name, create, open the chat.
QCoro::Task<> startCreateGroupChatFlow(QWidget* context);

class GroupMembersList;
struct GroupMemberRowData;

class GroupChatDetailsSheet : public QWidget {
  Q_OBJECT
 public:
  GroupChatDetailsSheet(QString chatId, PeopleContext& context, QWidget* parent = nullptr);
  // "notFound", "gone" or "group".
  QString state() const;
  QString title() const;
  QString onlineLine() const;
  QStringList memberIds() const;
  // The second line of a member's row (presence or last activity); empty for
  // none, or while the row is out of view (not made).
  QString memberSubtitle(const QString& userId) const;
  bool ownerView() const;
  // The member rows (made only for what is in view), none without the group.
  GroupMembersList* membersList() const { return _members; }
  QCoro::Task<> editGroupName();
  QCoro::Task<> addMembers();
  QCoro::Task<> confirmRemoveMember(QString userId);
  QCoro::Task<> confirmLeaveOrDelete();

  // Opens the picture choice of the group image (the avatar editor fills it).
  static inline std::function<void(QWidget* context, QString chatId)> changeImageHook;

 private:
  // What the header, the owner's actions and the bottom button show: they are
  // made again only when it changes.
  struct HeaderLook {
    QString title;
    QString iconUrl;
    QString creator;
    bool owner = false;
    int members = 0;
    bool operator==(const HeaderLook&) const = default;
  };
  // Follows the store: the header when it changed, the member list when its
  // ids changed, else only the rows in view that changed.
  void refresh();
  void showWithoutGroup();
  void buildGroupParts(const HeaderLook& look);
  GroupMemberRowData rowOf(const QString& userId);
  std::optional<Chat> chat() const;
  QString ownId() const;
  // A member row's last activity: once per member, from the cache, the
  // presence question the shown sheet asks for all members, or the server.
  struct MemberLastActivity {
    QString contactKey;  // a changed contact starts the row afresh
    bool online = false;
    bool started = false;
    bool waiting = false;  // for the answer of the sheet's presence question
    std::optional<QDateTime> date;  // when known
  };
  void maybeFetchLastActivity(const QString& userId, MemberLastActivity& row);
  QCoro::Task<> fetchLastActivityOf(QString userId);
  QCoro::Task<> refreshPresence();
  void takeCachedLastActivity(const QString& userId);
  PeopleContext& _context;
  QString _chatId;
  bool _seen = false;
  // While the sheet's presence question runs (or is still to come), rows wait
  // for its answers in the last-activity cache instead of asking themselves.
  bool _presencePending = false;
  QWidget* _scroll = nullptr;
  QWidget* _header = nullptr;
  QPointer<kit::StyledLabel> _onlineLine;  // "n of m online", set in place
  QWidget* _footer = nullptr;
  QWidget* _noGroup = nullptr;
  GroupMembersList* _members = nullptr;
  std::optional<HeaderLook> _look;
  // What the rows are made from, taken at each refresh.
  QList<PelorinContact> _contacts;
  QHash<QString, qsizetype> _contactAt;
  QSet<QString> _online;
  QString _own;
  QString _creator;
  QString _accountName;
  QString _accountAvatar;
  QHash<QString, MemberLastActivity> _lastActivity;
};

QCoro::Task<> showGroupChatDetailsSheet(QWidget* context, QString chatId);

}  // namespace app::people
