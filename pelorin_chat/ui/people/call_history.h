#pragma once
// The calls tab: the server's history of calls and invitations, newest first
// in day sections (today, yesterday, dd.MM.yyyy), the last loaded list kept
// on screen while a reload runs, the next page asked for near the end; a row
// expands to its action chips (call again, resend an invitation, join its
// room, contact info, delete); a swipe deletes or calls again; pulling the
// list down at its top reloads it. Above the list, the row of top contacts. Deleting asks the server (DeleteCall or
// DeleteInvite) and shows the remaining entries at once.

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "models/history_item.h"
#include "state/history_and_contacts.h"

namespace app::people {

class HistoryListView;
class TopContactsRow;
struct PeopleContext;

struct HistorySection {
  QDate day;
  QList<HistoryItem> items;  // newest first
};
// The items newest first, grouped by their local calendar day.
QList<HistorySection> historySections(QList<HistoryItem> items);

class CallHistoryPage : public QWidget {
  Q_OBJECT
 public:
  CallHistoryPage(HistoryAndContactsProvider& provider, PeopleContext& context, QWidget* parent = nullptr);
  // "loading", "error", "empty" or "list".
  QString bodyState() const;
  QStringList shownIds() const;
  QStringList headers() const;
  QCoro::Task<> deleteHistoryRecord(HistoryItem item);
  QCoro::Task<> callAgain(HistoryItem item);
  // The swipe from the end: resend an invitation, call again (always with video).
  QCoro::Task<> handleHistorySwipe(HistoryItem item);
  // An invitation again: a new room, its invitation link, the mail or SMS program.
  QCoro::Task<> resendInvite(HistoryItem item);
  // True when the invitation was handed to a mail or SMS program.
  QCoro::Task<bool> sendInvite(QString address, InviteChannel channel, QString name);
  // The invitation's room, when its id is a number.
  QCoro::Task<> joinInviteRoom(HistoryItem item);
  // An in-app invitation: its text for the name and room to the system's share sheet.
  QCoro::Task<bool> shareInviteToAppByName(QString name, std::optional<QString> roomId);
  HistoryListView* list() const { return _view; }
  TopContactsRow* topContacts() const { return _top; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  PeopleContext& _context;
  HistoryAndContactsProvider& _provider;
  HistoryListProvider _list;
  std::optional<QList<HistoryItem>> _cached;  // the last loaded list
  void refreshTopContacts();
  QWidget* _bar;
  QWidget* _topHeader;
  TopContactsRow* _top;
  QList<PelorinContact> _topShown;
  QCoro::Task<> refresh();
  QCoro::Task<> onChip(HistoryItem item, int chip);
  QCoro::Task<std::optional<PelorinContact>> contactOf(HistoryItem item);
  HistoryListView* _view;
  QWidget* _message;
};

}  // namespace app::people
