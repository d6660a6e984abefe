// The message info refresh of AppController: the 2 s throttle, finalised
// messages skipped, states, edits and deletions patched from the server.

#include "app_controller_fixture.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// Leaving out the status gives undefined, meaning neither edited nor deleted, so such an entry can
// bring just a new state.
vcapp::ChatMessageInfo info(const QString& id, ChatMessageState state, ChatMessageStatus status = ChatMessageStatus::undefined) {
  return vcapp::ChatMessageInfo{.id = id, .state = state, .status = status};
}

class MessageInfoTest : public AppControllerTest {
 protected:
  // Seeds two delivered messages, a and b, whose state can still change, and r, which is already
  // read and therefore final.
  void SetUp() override {
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
    seed("c1", {apiMessage("a", "one", "me", kT0, ChatMessageState::delivered),
                apiMessage("b", "two", "me", kT0 + kSecond, ChatMessageState::delivered),
                apiMessage("r", "seen", "me", kT0 + 2 * kSecond, ChatMessageState::read)});
    // Reads infos when the call is made, not when the answer is installed, so a test may fill the
    // list later. While it is empty the replies change nothing.
    api.GetChatMessagesInfo.answer = [this](const QString&, const QStringList&) {
      return vcapp::GetChatMessagesInfoResponse{.list = infos};
    };
  }
  QList<vcapp::ChatMessageInfo> infos;
};

TEST_F(MessageInfoTest, ARefreshWithoutIdsRunsAtMostEveryTwoSecondsPointwiseAlways) {
  // The call at 0 ms is sent, the one at 1900 ms is skipped, and the one at 2100 ms is sent. The
  // skipped attempt must not restart the window, or the third, 200 ms after it, would be held back
  // too.
  const std::pair<int, size_t> steps[] = {{0, 1}, {1900, 1}, {200, 2}};  // ms after the previous step, calls so far
  for (const auto& [advance, calls] : steps) {
    clock->advance(std::chrono::milliseconds(advance));
    runTask(controller->refreshChatMessagesInfo("c1"));
    EXPECT_EQ(api.GetChatMessagesInfo.calls.size(), calls) << advance;
  }
  EXPECT_EQ(std::get<1>(api.GetChatMessagesInfo.calls.front()), (QStringList{"a", "b"}));  // the read one is final
  // The clock has not moved since the last refresh, so explicit ids get past the throttle. The
  // empty id and the repeated b are dropped, while x goes out although it is not cached.
  runTask(controller->refreshChatMessagesInfo("c1", QStringList{"b", "", "b", "x"}));
  EXPECT_EQ(std::get<1>(api.GetChatMessagesInfo.calls.back()), (QStringList{"b", "x"}));
  runTask(controller->refreshChatMessagesInfo("c1", QStringList{"r"}));
  EXPECT_EQ(api.GetChatMessagesInfo.calls.size(), 3u);  // all finalised: nothing sent
  // The false turns off the skipping of finalised messages, so r is asked about after all.
  runTask(controller->refreshChatMessagesInfo("c1", QStringList{"r"}, false));
  EXPECT_EQ(api.GetChatMessagesInfo.calls.size(), 4u);
}

TEST_F(MessageInfoTest, StatesDeletionsAndEditsComeFromTheServer) {
  // One entry for each path: a changes its state, b is deleted, and r was edited and needs its new
  // text.
  infos = {info("a", ChatMessageState::read), info("b", ChatMessageState::read, ChatMessageStatus::deleted),
           info("r", ChatMessageState::read, ChatMessageStatus::updated)};
  api.GetChatMessages.answer = [](const QString&, const QStringList& ids) {
    QList<vcapp::ChatMessage> list;
    for (const QString& id : ids) {
      vcapp::ChatMessage m = apiMessage(id, "seen, edited", "me", kT0 + 2 * kSecond, ChatMessageState::read);
      m.status = ChatMessageStatus::updated;
      m.updated = ApiDateTime::utc(kT0 + 9 * kSecond);
      list.append(m);
    }
    return vcapp::GetChatMessagesResponse{.list = list};
  };
  // Needs the false because r is already read and would otherwise be left out, and its edit would
  // go unseen.
  runTask(controller->refreshChatMessagesInfo("c1", QStringList{"a", "b", "r"}, false));
  // The info entries set here carry no text, so the edit takes a second call that may finish after
  // the refresh. The wait covers both that call and its effect on the cache.
  settleUntil([&] { return !api.GetChatMessages.calls.empty() && cached("c1", "r").value()->text == "seen, edited"; });
  EXPECT_EQ(cached("c1", "a").value()->state, ChatMessageState::read);
  const ChatMessage deleted = cached("c1", "b").value();
  EXPECT_EQ(deleted->status, ChatMessageStatus::deleted);
  EXPECT_EQ(deleted->statusCode, QStringLiteral("Deleted"));
  EXPECT_TRUE(deleted->text.isEmpty());
  ASSERT_EQ(api.GetChatMessages.calls.size(), 1u);
  // The deleted b is patched from the info alone; just the edited message is fetched.
  EXPECT_EQ(std::get<1>(api.GetChatMessages.calls.front()), QStringList{"r"});
  EXPECT_EQ(cached("c1", "r").value()->text, QStringLiteral("seen, edited"));
}

}  // namespace
