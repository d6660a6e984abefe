/*
 * Keeps one observer map per slice of the state and, given two published states, calls the
 * observers whose slice differs between them. One counter numbers all three kinds of observer, so
 * the id from any observe call is enough to remove it. The chat list and each chat's messages are
 * compared by shared storage and size, the account by the values of its fields. Callbacks run over
 * copies of the maps and get the slice of the newer state.
 */
#include "state/app_controller/state_slices.h"

#include <vector>

namespace app {

AccountSlice AccountSlice::of(const AppData& d) {
  return {d.isLoggedIn,           d.accountId,    d.accountQrId,          d.accountName,
          d.accountAvatarUrl,     d.accountIsTester, d.accountRoles,      d.accountPasswordState,
          d.accountNameAssigned};
}

int StateSlices::observeChatList(ChatListObserver observer) {
  _chatList.emplace(++_nextId, std::move(observer));
  return _nextId;
}

int StateSlices::observeChatMessages(const QString& chatId, MessagesObserver observer) {
  _messages[chatId].emplace(++_nextId, std::move(observer));
  _messageObserverChat.insert(_nextId, chatId);
  return _nextId;
}

int StateSlices::observeAccount(AccountObserver observer) {
  _account.emplace(++_nextId, std::move(observer));
  return _nextId;
}

// An id sits in one map only, so the other erases do nothing and an unknown id is harmless. A
// chat's entry goes with its last observer, which keeps notify from comparing chats nobody
// watches.
void StateSlices::unobserve(int id) {
  _chatList.erase(id);
  _account.erase(id);
  const auto chat = _messageObserverChat.constFind(id);
  if (chat == _messageObserverChat.cend()) return;
  auto observers = _messages.find(*chat);
  if (observers != _messages.end()) {
    observers->erase(id);
    if (observers->empty()) _messages.erase(observers);
  }
  _messageObserverChat.erase(chat);
}

void StateSlices::notify(const AppState& before, const AppState& after) {
  const AppData& a = before.data();
  const AppData& b = after.data();
  if (&a == &b) return;
  // Copies of the observer maps: an observer may unobserve while called.
  if (!_chatList.empty() && !sameChatList(a.chats, b.chats)) {
    const auto observers = _chatList;
    for (const auto& [id, observer] : observers) observer(b.chats);
  }
  if (!_messages.isEmpty()) {
    // Comparing ends before the first callback runs. An observer removed during the round is still
    // called from its copy.
    std::vector<std::pair<QString, std::map<int, MessagesObserver>>> changed;
    for (auto it = _messages.cbegin(); it != _messages.cend(); ++it) {
      const MessageList& old = a.messages.chat(it.key());
      const MessageList& now = b.messages.chat(it.key());
      if (!(old.sharesWith(now) && old.size() == now.size())) changed.emplace_back(it.key(), it.value());
    }
    for (const auto& [chatId, observers] : changed) {
      for (const auto& [id, observer] : observers) observer(b.messages.chat(chatId));
    }
  }
  if (!_account.empty()) {
    const AccountSlice now = AccountSlice::of(b);
    if (!(AccountSlice::of(a) == now)) {
      const auto observers = _account;
      for (const auto& [id, observer] : observers) observer(now);
    }
  }
}

}  // namespace app
