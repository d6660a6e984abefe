#pragma once
// A server's message history per chat behind the paging operations of the
// fake: GetLastChatMessages gives the newest 30, GetChatMessagesBeforeDate
// the newest 30 sent before the date, both oldest first.

#include <algorithm>
#include <functional>
#include <memory>

#include "app_controller_fixture.h"

namespace app::test {

class ServerHistory {
 public:
  // count messages "<prefix><i>" from `from`, one a second.
  void add(const QString& chatId, const QString& prefix, int count, qint64 from) {
    for (int i = 0; i < count; ++i) {
      _chats[chatId].append(apiMessage(prefix + QString::number(i), "x", "u1", from + i * kSecond, ChatMessageState::read));
    }
    std::stable_sort(_chats[chatId].begin(), _chats[chatId].end(),
                     [](const auto& a, const auto& b) { return a.created.microsecondsSinceEpoch() < b.created.microsecondsSinceEpoch(); });
  }
  void clear(const QString& chatId) { _chats.remove(chatId); }
  // A page request of this chat fails with the code, or throws.
  std::function<void(const QString& chatId)> beforeHook;

  void install(ControllerFakeApi& api) {
    api.GetLastChatMessages.answer = [this](const QString& chatId) {
      return vcapp::GetLastChatMessagesResponse{.list = newest(chatId, std::numeric_limits<qint64>::max())};
    };
    api.GetChatMessagesBeforeDate.answer = [this](const QString& chatId, const ApiDateTime& date) {
      if (beforeHook) beforeHook(chatId);
      return vcapp::GetChatMessagesBeforeDateResponse{.list = newest(chatId, date.microsecondsSinceEpoch())};
    };
  }

 private:
  QList<vcapp::ChatMessage> newest(const QString& chatId, qint64 before) const {
    QList<vcapp::ChatMessage> page;
    for (const vcapp::ChatMessage& m : _chats.value(chatId)) {
      if (m.created.microsecondsSinceEpoch() < before) page.append(m);
    }
    return page.mid(std::max<qsizetype>(0, page.size() - AppController::kPageSize));
  }
  QHash<QString, QList<vcapp::ChatMessage>> _chats;
};

}  // namespace app::test
