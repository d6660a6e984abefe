#pragma once
// A chat screen over the fake API asks for pins, unread reactions and
// history pages around the cache: the server has none of them.

#include "app_controller_fixture.h"

namespace app::test {

inline void answerQuietChatHistory(ControllerFakeApi& api) {
  api.GetPinnedChatMessages.answer = [](const QString&) { return vcapp::GetPinnedChatMessagesResponse{}; };
  api.GetChatUnreadReactions.answer = [](const QString&) { return vcapp::GetChatUnreadReactionsResponse{}; };
  api.GetChatMessagesBeforeDate.answer = [](const QString&, const ApiDateTime&) {
    return vcapp::GetChatMessagesBeforeDateResponse{};
  };
  api.GetChatMessagesAfterDate.answer = [](const QString&, const ApiDateTime&) {
    return vcapp::GetChatMessagesAfterDateResponse{};
  };
}

}  // namespace app::test
