// Every operation against the devserver: the request is accepted and the
// reply read into its record. Two demo accounts chat with each other.
#include <QJsonDocument>
#include <QJsonObject>

#include "vc_app_devserver_fixture.h"

namespace app::vcapp::test {
namespace {

// Takes one chat through its life from both sides: Alice sends, Bob reads, reacts and replies,
// then Alice edits, pins, stars, forwards, attaches and deletes. Ids returned by earlier calls
// feed later ones, and as decides whose session and view apply, so the order of steps matters. The
// other tests cover group membership and ownership, text with control characters and an unknown
// chat. main creates the Qt application before the tests run, since their awaited calls need its
// event loop.
TEST_F(DevserverTest, twoAccountsChat) {
  const auto list = await(api.getChatList()).list;
  ASSERT_TRUE(list && required(list).size() >= 2);
  const auto chat = required(await(api.getOrAddChat("bob")).chat);
  EXPECT_EQ(chat.type, ChatType::p2P);
  EXPECT_EQ(chat.name, QString("Bob Brewer"));
  const QString chatId = required(chat.id);

  const auto sent = required(await(api.sendChatMessage(chatId, "Lunch <today> & tomorrow?", "uid-1")).message);
  EXPECT_EQ(sent.text, QString("Lunch <today> & tomorrow?"));
  EXPECT_EQ(sent.state, ChatMessageState::created);
  // The same client id is the same message, not a second one.
  EXPECT_EQ(required(await(api.sendChatMessage(chatId, "Lunch <today> & tomorrow?", "uid-1")).message).id, sent.id);

  as(kBob);
  const auto bobChat = required(await(api.getChatItem(chatId)).info);
  // Also proves that the repeated send above stored nothing: a second copy would make this 3.
  EXPECT_EQ(bobChat.unreadCount, 2);  // one seeded, one sent
  const auto unread = required(await(api.getChatUnreadMessages(chatId)).list);
  EXPECT_EQ(unread.size(), 2);
  // Only the sent message is marked, so the count falls from 2 to 1 and the seeded one stays
  // unread.
  await(api.setChatMessagesState({required(sent.id)}, ChatMessageState::read));
  EXPECT_EQ(required(await(api.getChatItem(chatId)).info).unreadCount, 1);
  const auto reacted = required(await(api.setChatMessageReaction(chatId, required(sent.id), "👍", "like")).message);
  ASSERT_EQ(required(reacted.reactions).size(), 1);
  // The reply's id is needed later, when Alice stars and forwards it.
  const auto reply = required(await(api.replyChatMessage(chatId, required(sent.id), "Sure", "uid-b1")).message);

  as(kAlice);
  const auto infos = required(await(api.getChatMessagesInfo(chatId, {required(sent.id)})).list);
  EXPECT_EQ(infos.front().state, ChatMessageState::read);
  const auto states = required(await(api.getChatMessageRecipientStates(required(sent.id))).list);
  EXPECT_EQ(states.front().userId, QString("bob"));
  // Bob's reaction is unread for Alice, who wrote the message.
  const auto reactions = required(await(api.getChatUnreadReactions(chatId)).list);
  ASSERT_EQ(reactions.size(), 1);
  await(api.markReactionAsRead(chatId, required(reactions.front().id)));
  // Nothing is unread by now, so this only checks that an empty list is accepted.
  await(api.markReactionsAsRead(chatId, {}));
  EXPECT_TRUE(required(await(api.getChatUnreadReactions(chatId)).list).isEmpty());

  const auto edited = required(await(api.updateChatMessage(chatId, required(sent.id), "Lunch at noon")).message);
  EXPECT_EQ(edited.status, ChatMessageStatus::updated);
  await(api.pinChatMessage(required(sent.id), true));
  EXPECT_EQ(required(await(api.getPinnedChatMessages(chatId)).list).size(), 1);
  await(api.unpinChatMessage(required(sent.id)));
  EXPECT_TRUE(required(await(api.getPinnedChatMessages(chatId)).list).isEmpty());
  await(api.starChatMessage(required(reply.id)));
  const auto starred = required(await(api.getStarredChatMessages(chatId)).list);
  ASSERT_EQ(starred.size(), 1);
  EXPECT_TRUE(starred.front().starred);
  await(api.unstarChatMessage(required(reply.id)));
  // The call names the message, not a reaction. Alice has set none on it herself, and the server
  // still answers with the message.
  EXPECT_TRUE(await(api.deleteChatMessageReaction(chatId, required(sent.id))).message.has_value());

  // Source and target are the same chat. The original travels inside forwardedMessage, which is
  // where its text is checked.
  const auto fwd = required(await(api.forwardChatMessage(chatId, required(reply.id), chatId, std::nullopt, "uid-f")).message);
  ASSERT_TRUE(fwd.forwardedMessage);
  EXPECT_EQ(required(fwd.forwardedMessage).text, QString("Sure"));
  // The id is chosen here and no file is uploaded; the download ticket further down uses the same
  // one.
  UploadInfo upload{.id = 77, .name = QString("a.txt"), .size = 3};
  EXPECT_EQ(required(await(api.sendChatFile(chatId, QString(), upload, "uid-file")).message).type, QString("File"));
  EXPECT_TRUE(await(api.sendChatLocationInfo(chatId, {}, {13.4, 52.5, 10.0, QString("Park")}, "uid-loc")).message);
  const auto card = required(await(api.sendChatContact(chatId, {}, "carol", "uid-c")).message);
  EXPECT_EQ(card.type, QString("Contact"));
  // The card names the shared user by internal id, as a contact meta does.
  const QJsonObject cardData = QJsonDocument::fromJson(card.meta.value_or(QString()).toUtf8()).object()["data"].toObject();
  // Missing or malformed meta gives an empty object, so toInt returns 0 and the check fails
  // without a crash.
  EXPECT_EQ(cardData["user_id"].toInt(), 1003);
  EXPECT_EQ(cardData["user_name"].toString(), QString("Carol Cole"));

  const auto last = required(await(api.getLastChatMessages(chatId)).list);
  // This test alone has added six: the message, the reply, the forward, the file, the location and
  // the contact.
  ASSERT_GE(last.size(), 6);
  // The list runs from oldest to newest and the bound is exclusive: everything before the newest
  // is one message fewer. The next check mirrors this from the oldest.
  const auto before = required(await(api.getChatMessagesBeforeDate(chatId, last.back().created)).list);
  EXPECT_EQ(before.size(), last.size() - 1);
  const auto after = required(await(api.getChatMessagesAfterDate(chatId, last.front().created)).list);
  EXPECT_EQ(after.size(), last.size() - 1);
  EXPECT_EQ(required(await(api.getChatMessages(chatId, {required(sent.id), required(reply.id)})).list).size(), 2);
  EXPECT_EQ(required(await(api.getChatMessage(chatId, required(sent.id))).message).text, QString("Lunch at noon"));

  // The bound is the message's own creation time; it is listed all the same, having been read and
  // edited since.
  const auto updates = required(await(api.getChatUpdatesAfterDate(sent.created)).response);
  EXPECT_EQ(updates.limit, 100);
  ASSERT_TRUE(updates.chats && !required(updates.chats).isEmpty());
  EXPECT_TRUE(required(required(updates.chats).front().messageIds).contains(required(sent.id)));
  // No clearing time yet: clearChat comes further down, and the check after it expects one.
  EXPECT_FALSE(required(updates.chats).front().clearedAt.has_value());

  await(api.deleteChatMessage(chatId, required(fwd.id)));
  await(api.deleteChatMessages(chatId, {required(sent.id)}));
  // A deleted message can still be fetched; only its status tells, so readers must check it.
  EXPECT_EQ(required(await(api.getChatMessage(chatId, required(sent.id))).message).status, ChatMessageStatus::deleted);

  const auto ticket = required(await(api.createUploadTicket("a.png", "image/png", 10, chatId)).ticket);
  EXPECT_GT(ticket.maxBytes, 0);
  EXPECT_EQ(required(ticket.responseMapping).uploadId, QString("uploadId"));
  EXPECT_EQ(required(await(api.createDownloadTicket(77)).ticket).method, QString("GET"));

  await(api.clearChat(chatId));
  EXPECT_TRUE(required(await(api.getChatItem(chatId)).info).clearedAt.has_value());
  await(api.deleteChat(chatId));
  // An empty list is a valid request, not an error.
  await(api.deleteChats({}));
}

TEST_F(DevserverTest, groups) {
  auto group = required(await(api.createGroupChatWithMembers("Book & <club>", {"bob"})).chat);
  EXPECT_EQ(group.name, QString("Book & <club>"));
  // The creator is a member without being named: Alice and Bob make two.
  EXPECT_EQ(required(group.users).size(), 2);
  const QString id = required(group.id);
  EXPECT_EQ(required(required(await(api.addMembersToGroupChat(id, {"carol"})).chat).users).size(), 3);
  EXPECT_EQ(required(required(await(api.delMembersFromGroupChat(id, {"carol"})).chat).users).size(), 2);
  EXPECT_EQ(required(await(api.renameGroupChat(id, "Readers")).chat).name, QString("Readers"));
  // Upload 5 is nobody's upload of this chat: refused as not found.
  EXPECT_EQ(resultOf(api.setChatAvatar(id, 5)), 20);
  as(kBob);
  // Only the owner changes the group.
  EXPECT_EQ(resultOf(api.renameGroupChat(id, "Bob's")), 1);
  await(api.leaveGroupChat(id));
  // Having left, Bob can no longer read the chat.
  EXPECT_THROW(await(api.getChatItem(id)), BusinessApiError);
  // Deleting is done as Alice again, because she owns the group.
  as(kAlice);
  await(api.deleteGroupChat(id));
}

// Control characters XML 1.0 cannot carry are left out of the body: the
// message is sent instead of failing on every attempt.
TEST_F(DevserverTest, textWithCharactersXmlCannotCarryIsSent) {
  const QString chatId = required(required(await(api.getOrAddChat("bob")).chat).id);
  const auto sent = required(await(api.sendChatMessage(chatId, QString::fromUtf16(u"a\u0001b\u000Bc"), "uid-control")).message);
  EXPECT_EQ(sent.text, QString("abc"));
}

TEST_F(DevserverTest, unknownChatIsAServerError) {
  try {
    await(api.getChatItem("no-such-chat"));
    // Reached only if the server accepts the id. Any other exception type passes the handler and
    // fails the test too.
    FAIL();
  } catch (const BusinessApiError& e) {
    EXPECT_EQ(e.code(), 20);
  }
}

}  // namespace
}  // namespace app::vcapp::test

int main(int argc, char** argv) {
  // Must exist before the first test, as Qt's event loop depends on an application object.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Non-zero when a test failed, which tells the caller through the exit code.
  return RUN_ALL_TESTS();
}
