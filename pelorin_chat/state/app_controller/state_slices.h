#pragma once
// Observers of slices of the application state. A screen subscribes to the
// chat list, to one chat's messages or to the account and is told only when
// its slice changed identity between two published states; the slices are
// shared values, so the comparison costs a pointer compare per observer.

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <map>

#include "models/app_data.h"
#include "state/app_state.h"

namespace app {

// The account facts the settings and the app bar show.
struct AccountSlice {
  bool isLoggedIn = false;
  QString accountId;
  QString accountQrId;
  QString accountName;
  QString accountAvatarUrl;
  bool accountIsTester = false;
  QList<QString> accountRoles;
  AccountPasswordState accountPasswordState = AccountPasswordState::unavailable;
  bool accountNameAssigned = true;
  friend bool operator==(const AccountSlice&, const AccountSlice&) = default;
  static AccountSlice of(const AppData& data);
};

class StateSlices {
 public:
  using ChatListObserver = std::function<void(const QList<Chat>&)>;
  using MessagesObserver = std::function<void(const MessageList&)>;
  using AccountObserver = std::function<void(const AccountSlice&)>;

  int observeChatList(ChatListObserver observer);
  int observeChatMessages(const QString& chatId, MessagesObserver observer);
  int observeAccount(AccountObserver observer);
  void unobserve(int id);

  // Tells the observers whose slice differs between the two states.
  void notify(const AppState& before, const AppState& after);

 private:
  int _nextId = 0;
  std::map<int, ChatListObserver> _chatList;
  std::map<int, AccountObserver> _account;
  // Chat id -> observers of its messages; id -> chat id for unobserve.
  QHash<QString, std::map<int, MessagesObserver>> _messages;
  QHash<int, QString> _messageObserverChat;
};

// Same shared list: nothing in it changed.
inline bool sameChatList(const QList<Chat>& a, const QList<Chat>& b) {
  return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

}  // namespace app
