// Chat and group operations of AppController: nothing changes locally
// before the server accepted.

#include "app_controller_fixture.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// A private group of "me", "u1" and "u2" with no unread messages. The creator alone decides
// whether the signed-in account owns it, so the tests vary that.
vcapp::ChatInfo group(const QString& id, const QString& creator, const QString& name = {}) {
  vcapp::ChatInfo c = chatInfo(id, ChatType::privateGroup, {"me", "u1", "u2"}, 0, std::nullopt, name);
  c.creator = creator;
  return c;
}

class ChatOpsTest : public AppControllerTest {
 protected:
  void SetUp() override {
    start(signedIn());
    loadChats({group("mine", " me "), group("theirs", "u1"), chatInfo("p1", ChatType::p2P, {"me", "u1"}),
               chatInfo("p2", ChatType::p2P, {"me", "u2"})});
    // Both plain deletes succeed by default. DeleteGroupChat gets no answer here, so a test that
    // deletes an owned group sets one itself.
    api.DeleteChats.answer = [](const QStringList&) { return vcapp::DeleteChatsResponse{}; };
    api.DeleteChat.answer = [](const QString&) { return vcapp::DeleteChatResponse{}; };
  }
};

TEST_F(ChatOpsTest, AnOwnedGroupIsDeletedFirstThenTheRestInOneBatch) {
  EXPECT_TRUE(controller->isOwnGroupChat("mine"));  // blanks around the creator do not matter
  EXPECT_FALSE(controller->isOwnGroupChat("theirs"));
  // Code 3 refuses the owned group, which is asked first. The whole call ends there: no batch goes
  // out and all four chats stay in the list.
  api.DeleteGroupChat.answer = [](const QString&) { return vcapp::DeleteGroupChatResponse{.result = 3}; };
  EXPECT_EQ(runTask(controller->deleteChats({"mine", "p1", "p2", ""})), QStringLiteral("API error [code=3]"));
  EXPECT_TRUE(api.DeleteChats.calls.empty());
  EXPECT_EQ(chatIds().size(), 4);
  api.DeleteGroupChat.answer = [](const QString&) { return vcapp::DeleteGroupChatResponse{}; };
  EXPECT_EQ(runTask(controller->deleteChats({"mine", "p1", "p2"})), std::nullopt);
  ASSERT_EQ(api.DeleteChats.calls.size(), 1u);
  // The order inside the batch is not part of the rule, so it is sorted before the comparison.
  QStringList batch = std::get<0>(api.DeleteChats.calls.front());
  batch.sort();
  EXPECT_EQ(batch, (QStringList{"p1", "p2"}));
  EXPECT_EQ(chatIds(), QStringList{"theirs"});
  EXPECT_EQ(runTask(controller->deleteChat("theirs")), std::nullopt);  // another's group: DeleteChat
  EXPECT_EQ(api.DeleteChat.calls.size(), 1u);
  // The two calls are the refused and the accepted delete of "mine"; "theirs" added none.
  EXPECT_EQ(api.DeleteGroupChat.calls.size(), 2u);
  EXPECT_TRUE(chatIds().isEmpty());
}

TEST_F(ChatOpsTest, LeavingRemovesTheGroupAndItsRoomARefusalKeepsIt) {
  // One answer serves both halves: "mine" is refused with code 2 and "theirs" is accepted.
  api.LeaveGroupChat.answer = [](const QString& id) { return vcapp::LeaveGroupChatResponse{.result = id == "mine" ? 2 : 0}; };
  EXPECT_EQ(runTask(controller->leaveGroupChat("mine")), QStringLiteral("API error [code=2]"));
  EXPECT_TRUE(chatIds().contains("mine"));
  EXPECT_EQ(runTask(controller->leaveGroupChat("theirs")), std::nullopt);
  EXPECT_FALSE(chatIds().contains("theirs"));
  EXPECT_TRUE(realtime.left.contains("theirs"));
}

TEST_F(ChatOpsTest, ClearingKeepsTitleAndPinsAndEmptiesPreviewAndCounters) {
  seed("p1", {apiMessage("m1", "hello", "u1", kT0, ChatMessageState::read)});
  api.PinChatMessage.answer = [](const QString&, bool) { return vcapp::PinChatMessageResponse{}; };
  // The pinned list stays unanswered until the end, so the one pin found after the clear is the
  // local one and not a list fetched meanwhile.
  api.GetPinnedChatMessages.hold();
  ASSERT_EQ(runTask(controller->setMessagePinned(cached("p1", "m1").value(), false)), std::nullopt);
  // The tail has to count as loaded first, or the check after the clear would prove nothing.
  ASSERT_TRUE(controller->isChatTailLoaded("p1"));
  api.ClearChat.answer = [](const QString&) { return vcapp::ClearChatResponse{}; };
  EXPECT_EQ(runTask(controller->clearChat("p1")), std::nullopt);
  const Chat chat = controller->findChatByIdLocal("p1").value();
  EXPECT_EQ(chat->title, QStringLiteral("p1"));
  EXPECT_EQ(chat->pinnedMessages.size(), 1);
  EXPECT_TRUE(chat->lastMessage.isEmpty());
  EXPECT_TRUE(chat->lastMessageId.isEmpty());
  EXPECT_EQ(chat->unreadCount, 0);
  EXPECT_EQ(chat->unreadReactionCount, 0);
  EXPECT_TRUE(data().messages.chat("p1").isEmpty());
  EXPECT_FALSE(controller->isChatTailLoaded("p1"));
  // The save may land after clearChat has returned, so the test waits for the file before it
  // checks it.
  settleUntil([&] { return savedDocument().messages.chat("p1").isEmpty(); });
  EXPECT_TRUE(savedDocument().messages.chat("p1").isEmpty());
  // Answers the held request so that it ends within the test.
  api.GetPinnedChatMessages.answer = [](const QString&) { return vcapp::GetPinnedChatMessagesResponse{}; };
  api.GetPinnedChatMessages.release();
  settle();
}

TEST_F(ChatOpsTest, GroupsAreCreatedRenamedAndChangedFromTheServersRecord) {
  api.CreateGroupChatWithMembers.answer = [](const QString& name, const QStringList&) {
    return vcapp::CreateGroupChatWithMembersResponse{.chat = group("new", "me", name)};
  };
  // Empty ids are dropped, which leaves no member. The result then has neither a chat nor an
  // error, and no request is made; a blank name ends the same way.
  const ChatIdOrError none = runTask(controller->createGroupChat({"", ""}, "Trip"));
  EXPECT_FALSE(none.chatId || none.error);
  EXPECT_FALSE(runTask(controller->createGroupChat({"u1"}, "   ")).chatId);
  EXPECT_TRUE(api.CreateGroupChatWithMembers.calls.empty());
  const ChatIdOrError made = runTask(controller->createGroupChat({"u1", "", "u2"}, " Trip "));
  EXPECT_EQ(made.chatId, QStringLiteral("new"));
  // The server gets the trimmed name and the members without the empty id.
  EXPECT_EQ(api.CreateGroupChatWithMembers.calls.front(), std::make_tuple(QString("Trip"), QStringList{"u1", "u2"}));
  EXPECT_TRUE(chatIds().contains("new"));
  api.RenameGroupChat.answer = [](const QString& id, const QString& name) {
    return vcapp::RenameGroupChatResponse{.chat = group(id, "me", name)};
  };
  EXPECT_EQ(runTask(controller->renameGroupChat("new", "  Summer trip ")), std::nullopt);
  EXPECT_EQ(std::get<1>(api.RenameGroupChat.calls.front()), QStringLiteral("Summer trip"));
  // The title comes from the chat in the server's answer, which here repeats the trimmed name it
  // was sent.
  EXPECT_EQ(controller->findChatByIdLocal("new").value()->title, QStringLiteral("Summer trip"));
  api.AddMembersToGroupChat.answer = [](const QString&, const QStringList&) {
    return vcapp::AddMembersToGroupChatResponse{.result = 9};
  };
  // Taken before the refused call, so the comparison shows that "u3" was not added ahead of the
  // server's answer.
  const QList<QString> before = controller->findChatByIdLocal("new").value()->participantIds;
  EXPECT_EQ(runTask(controller->addMembersToGroupChat("new", {"u3"})), QStringLiteral("API error [code=9]"));
  EXPECT_EQ(controller->findChatByIdLocal("new").value()->participantIds, before);
  EXPECT_EQ(runTask(controller->removeMembersFromGroupChat("new", {""})), std::nullopt);  // nothing sent
}

}  // namespace
