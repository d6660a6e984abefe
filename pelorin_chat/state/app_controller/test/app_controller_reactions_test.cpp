// Reactions, pins, stars and deletions of AppController: the optimistic
// changes, their exact rollbacks and the unread reactions of others.

#include "app_controller_fixture.h"
#include "data/emoji/emoji_dataset.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// Knows a single emoji. A symbol must match exactly, while a name is trimmed and compared without
// case; whatever else is given finds nothing, which lets the tests reach the controller's fallback
// for unknown text.
class SmallEmojiIndex : public EmojiIndex {
 public:
  std::optional<EmojiEntry> bySymbol(const QString& text) const override {
    if (text == QStringLiteral("👍")) return EmojiEntry{QStringLiteral("👍"), QStringLiteral("thumbs up")};
    return std::nullopt;
  }
  std::optional<EmojiEntry> byName(const QString& text) const override {
    if (text.trimmed().toLower() == QStringLiteral("thumbs up")) return bySymbol(QStringLiteral("👍"));
    return std::nullopt;
  }
};

// An empty id or message id leaves the field unset, which is how the tests make reactions without
// an id and reactions that belong to no message. The name repeats the symbol, so a reaction from
// the server reads "👍/👍" where one made locally through the index reads "👍/thumbs up".
vcapp::ChatMessageReaction apiReaction(const QString& id, const QString& messageId, const QString& symbol,
                                       const QString& user, qint64 created) {
  vcapp::ChatMessageReaction r;
  if (!id.isEmpty()) r.id = id;
  if (!messageId.isEmpty()) r.messageId = messageId;
  r.symbol = symbol;
  r.name = symbol;
  r.userId = user;
  r.created = ApiDateTime::utc(created);
  r.updated = ApiDateTime::utc(created);
  return r;
}

class MessageActionsTest : public AppControllerTest {
 protected:
  // m1 starts with a reaction of another user and one of the account, in that order; m2 and m3
  // start with none. Tests of replacing and rolling back use m1, and tests that need a clean
  // message use m2.
  void SetUp() override {
    deps.emoji = &emoji;
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
    vcapp::ChatMessage m1 = apiMessage("m1", "hello", "u1", kT0, ChatMessageState::read);
    m1.reactions = QList<vcapp::ChatMessageReaction>{apiReaction("r-u2", "m1", "❤️", "u2", kT0),
                                                     apiReaction("r-me", "m1", "😀", "me", kT0)};
    seed("c1", {m1, apiMessage("m2", "second", "u1", kT0 + kSecond, ChatMessageState::read),
                apiMessage("m3", "third", "me", kT0 + 2 * kSecond, ChatMessageState::read)});
  }
  // The reactions of a cached message as "symbol/name/user" (an optimistic one ends in "*").
  QStringList reactions(const QString& id) const {
    QStringList list;
    for (const MessageReaction& r : cached("c1", id).value()->reactions) {
      list << r.symbol + "/" + r.name + "/" + r.userId + (r.id ? "" : "*");
    }
    return list;
  }
  // The server's reply: the message with the given reactions.
  static vcapp::ChatMessage withReactions(const QString& id, QList<vcapp::ChatMessageReaction> list) {
    // Text, sender and time are those of m1 whatever id is passed, so tests that use this for m2
    // should look at the reactions and not at the rest of the message.
    vcapp::ChatMessage m = apiMessage(id, "hello", "u1", kT0, ChatMessageState::read);
    m.reactions = std::move(list);
    return m;
  }
  // Answers a set with the message holding the other user's and the new reaction.
  void answerSetWithServerList() {
    // The name sent along is ignored and the reply repeats the symbol as the name. This lets a
    // test see that the server's list took the place of the optimistic one.
    api.SetChatMessageReaction.answer = [](const QString&, const QString& id, const QString& symbol, const QString&) {
      return vcapp::SetChatMessageReactionResponse{
          .message = withReactions(id, {apiReaction("r-u2", id, "❤️", "u2", kT0), apiReaction("new", id, symbol, "me", kT0)})};
    };
    api.DeleteChatMessageReaction.answer = [](const QString&, const QString& id) {
      return vcapp::DeleteChatMessageReactionResponse{.message = withReactions(id, {apiReaction("r-u2", id, "❤️", "u2", kT0)})};
    };
  }
  QStringList pinIds() const {
    QStringList ids;
    for (const ChatMessage& m : controller->findChatByIdLocal("c1").value()->pinnedMessages) ids << m->id;
    return ids;
  }
  ChatMessage message(const QString& id) const { return cached("c1", id).value(); }
  void answerPinReload(QStringList ids) {
    // Captures the ids by value, as the answer runs after this helper has returned. Each message
    // is timed by its position in the list, so the order given is also the order in time.
    api.GetPinnedChatMessages.answer = [this, ids](const QString&) {
      QList<vcapp::ChatMessage> list;
      for (const QString& id : ids) list.append(apiMessage(id, "x", "u1", kT0 + ids.indexOf(id)));
      return vcapp::GetPinnedChatMessagesResponse{.list = list};
    };
  }

  SmallEmojiIndex emoji;
};

// ---- the account's reaction --------------------------------------------------------

TEST_F(MessageActionsTest, ToggleSetsReplacesAndClearsTheOneReactionOfTheAccount) {
  answerSetWithServerList();
  // The account holds 😀 on m1, a different emoji, so the toggle is a set that replaces it. The
  // same toggle repeated then finds 👍 in place and becomes a delete.
  EXPECT_EQ(runTask(controller->toggleMessageReaction("c1", "m1", "👍")), std::nullopt);
  EXPECT_EQ(reactions("m1"), (QStringList{"❤️/❤️/u2", "👍/👍/me"}));  // the server's list replaced the optimistic one
  EXPECT_EQ(runTask(controller->toggleMessageReaction("c1", "m1", "👍")), std::nullopt);
  EXPECT_EQ(reactions("m1"), QStringList{"❤️/❤️/u2"});
  EXPECT_EQ(api.DeleteChatMessageReaction.calls.size(), 1u);
  // By name it is always a set, even when the account has that very emoji.
  EXPECT_EQ(runTask(controller->toggleMessageReaction("c1", "m2", "🙂")), std::nullopt);
  EXPECT_EQ(runTask(controller->toggleMessageReaction("c1", "m2", "thumbs up")), std::nullopt);
  // One set for 👍 on m1, then one for 🙂 and one by name on m2. The single delete is the second
  // toggle on m1.
  EXPECT_EQ(api.SetChatMessageReaction.calls.size(), 3u);
  EXPECT_EQ(api.DeleteChatMessageReaction.calls.size(), 1u);
}

TEST_F(MessageActionsTest, TheEmojiIsResolvedBySymbolThenByName) {
  api.SetChatMessageReaction.answer = [](const QString&, const QString&, const QString&, const QString&) {
    return vcapp::SetChatMessageReactionResponse{};  // no message: the optimistic reaction stays
  };
  // The first text misses as a symbol and is found by its name; the second is found as a symbol.
  // The third is unknown to the index, so the trimmed text serves as both symbol and name. The
  // star shows that the reaction has no id from the server yet.
  const std::pair<QString, QString> cases[] = {
      {"  Thumbs Up ", "👍/thumbs up/me*"}, {"👍", "👍/thumbs up/me*"}, {" blob ", "blob/blob/me*"}};
  for (const auto& [given, stored] : cases) {
    EXPECT_EQ(runTask(controller->setMessageReaction("c1", "m2", given)), std::nullopt);
    EXPECT_EQ(reactions("m2"), QStringList{stored}) << given.toStdString();
  }
  // The first call came from "  Thumbs Up ", so these checks show that the server receives the
  // resolved symbol and name and not the typed text.
  const auto& [chat, id, symbol, name] = api.SetChatMessageReaction.calls.front();
  EXPECT_EQ(symbol, QStringLiteral("👍"));
  EXPECT_EQ(name, QStringLiteral("thumbs up"));
  // A blank emoji and a message that is not cached both end without an error and without a
  // request, so the count stays at the three from the loop.
  EXPECT_EQ(runTask(controller->setMessageReaction("c1", "m2", "   ")), std::nullopt);
  EXPECT_EQ(runTask(controller->setMessageReaction("c1", "not-cached", "👍")), std::nullopt);
  EXPECT_EQ(api.SetChatMessageReaction.calls.size(), 3u);
}

TEST_F(MessageActionsTest, ARefusedOrFailedChangePutsBackTheListExactly) {
  const QStringList before = reactions("m1");
  ASSERT_EQ(before, (QStringList{"❤️/❤️/u2", "😀/😀/me"}));
  // Runs the same change through both ways of failing: a reply with a non-zero result, and an
  // exception from the call.
  for (const bool throws : {false, true}) {
    api.SetChatMessageReaction.answer = [throws](const QString&, const QString&, const QString&, const QString&) {
      if (throws) throw std::runtime_error("network down");
      return vcapp::SetChatMessageReactionResponse{.result = 5};
    };
    // Holds the reply back so the state between the local change and the answer can be observed.
    // The task starts running when it is called, so settling is enough to bring it to the held
    // request.
    api.SetChatMessageReaction.hold();
    QCoro::Task<ErrorText> running = controller->setMessageReaction("c1", "m1", "👍");
    settle();
    // The account's 😀 has already given way to the new reaction, while the other user's is
    // untouched.
    EXPECT_EQ(reactions("m1"), (QStringList{"❤️/❤️/u2", "👍/thumbs up/me*"}));  // optimistic meanwhile
    api.SetChatMessageReaction.release();
    const ErrorText error = runTask(std::move(running));
    ASSERT_TRUE(error.has_value());
    // Just the refused reply has a fixed error text to compare; for the exception it is enough
    // that some error is returned.
    if (!throws) {
      EXPECT_EQ(*error, QStringLiteral("API error [code=5]"));
    }
    EXPECT_EQ(reactions("m1"), before) << throws;
    EXPECT_EQ(savedDocument().messages.chat("c1").at(*savedDocument().messages.chat("c1").indexOfId("m1"))->reactions.size(), 2);
  }
  api.DeleteChatMessageReaction.answer = [](const QString&, const QString&) {
    return vcapp::DeleteChatMessageReactionResponse{.result = 9};
  };
  EXPECT_EQ(runTask(controller->clearMessageReaction("c1", "m1")), QStringLiteral("API error [code=9]"));
  // The account's reaction is back in its old place with its old symbol and name, not merely added
  // again.
  EXPECT_EQ(reactions("m1"), before);
}

TEST_F(MessageActionsTest, ClearingWithoutAReactionStillAsksTheServer) {
  api.DeleteChatMessageReaction.answer = [](const QString&, const QString&) {
    return vcapp::DeleteChatMessageReactionResponse{.result = 3};
  };
  // m2 carries no reaction, so there is nothing to remove or to put back here. The request still
  // goes out, and its refusal is passed on to the caller.
  const ChatMessage before = message("m2");
  EXPECT_EQ(runTask(controller->clearMessageReaction("c1", "m2")), QStringLiteral("API error [code=3]"));
  EXPECT_EQ(api.DeleteChatMessageReaction.calls.size(), 1u);
  EXPECT_TRUE(message("m2") == before);  // not even re-published
}

// ---- unread reactions ----------------------------------------------------------------

TEST_F(MessageActionsTest, UnreadReactionsOldestFirstWithoutIdlessOnes) {
  // Given out of order, at 5, 0, 1 and 9 seconds. The one at 0 has no id and is dropped, which
  // leaves early, late and orphan by time and an unread count of 3.
  api.GetChatUnreadReactions.answer = [](const QString&) {
    return vcapp::GetChatUnreadReactionsResponse{.list = QList<vcapp::ChatMessageReaction>{
        apiReaction("late", "m3", "👍", "u1", kT0 + 5 * kSecond), apiReaction("", "m3", "👍", "u1", kT0),
        apiReaction("early", "m3", "😀", "u1", kT0 + kSecond), apiReaction("orphan", "", "😀", "u1", kT0 + 9 * kSecond)}};
  };
  EXPECT_EQ(runTask(controller->loadChatUnreadReactions("c1")), std::nullopt);
  QStringList ids;
  for (const MessageReaction& r : data().unreadReactionsByChat.value("c1")) ids << *r.id;
  EXPECT_EQ(ids, (QStringList{"early", "late", "orphan"}));
  EXPECT_EQ(controller->findChatByIdLocal("c1").value()->unreadReactionCount, 3);
  // The next one to show is the oldest in the list.
  EXPECT_EQ(controller->nextUnreadReactionFor("c1")->id, QStringLiteral("early"));
  // A reaction without a message id is removed locally, with no server call.
  EXPECT_EQ(runTask(controller->markReactionAsViewed("c1", "orphan")), std::nullopt);
  EXPECT_TRUE(api.MarkReactionAsRead.calls.empty());
  EXPECT_EQ(controller->findChatByIdLocal("c1").value()->unreadReactionCount, 2);
  // The non-zero result becomes the returned error, but it does not bring the two reactions back:
  // the list empties and the count falls from 2 to 0.
  api.MarkReactionsAsRead.answer = [](const QString&, const QStringList&) { return vcapp::MarkReactionsAsReadResponse{.result = 4}; };
  EXPECT_EQ(runTask(controller->markReactionsAsViewed("c1", {"late", "early"})), QStringLiteral("API error [code=4]"));
  EXPECT_TRUE(data().unreadReactionsByChat.value("c1").isEmpty());  // removed locally whatever the server said
  EXPECT_EQ(controller->findChatByIdLocal("c1").value()->unreadReactionCount, 0);
  // The ids go out in the order the caller gave them, not in the order of the list.
  EXPECT_EQ(std::get<1>(api.MarkReactionsAsRead.calls.front()), (QStringList{"late", "early"}));
  controller->clearUnreadReactionsCache("c1");
  // Asks for the key itself, because value() returns an empty list for a missing key as well and
  // could not tell cleared from empty.
  EXPECT_FALSE(data().unreadReactionsByChat.contains("c1"));
  EXPECT_EQ(controller->nextUnreadReactionFor("c1"), std::nullopt);
}

TEST_F(MessageActionsTest, ALoadOverlappingAMarkIsDroppedAndViewedOnesStayHiddenFor90s) {
  // Keeps reporting r1 as unread even after it was marked, like a server whose list lags behind.
  // Hiding it is therefore up to the controller.
  api.GetChatUnreadReactions.answer = [](const QString&) {
    return vcapp::GetChatUnreadReactionsResponse{
        .list = QList<vcapp::ChatMessageReaction>{apiReaction("r1", "m3", "👍", "u1", kT0)}};
  };
  api.MarkReactionAsRead.answer = [](const QString&, const QString&) { return vcapp::MarkReactionAsReadResponse{}; };
  ASSERT_EQ(runTask(controller->loadChatUnreadReactions("c1")), std::nullopt);
  // Sets up the overlap: the second load is under way and held, the mark completes, and then the
  // load's reply arrives with r1 still in it. Taking that reply over would bring back a reaction
  // the user has already viewed.
  api.GetChatUnreadReactions.hold();
  QCoro::Task<ErrorText> loading = controller->loadChatUnreadReactions("c1");
  EXPECT_EQ(runTask(controller->markReactionAsViewed("c1", "r1")), std::nullopt);
  EXPECT_EQ(api.MarkReactionAsRead.calls.size(), 1u);
  api.GetChatUnreadReactions.release();
  EXPECT_EQ(runTask(std::move(loading)), std::nullopt);
  EXPECT_TRUE(data().unreadReactionsByChat.value("c1").isEmpty());  // the stale reply was dropped
  // The steps add up, as the clock is never set back. At 30 s the reply's r1 is still hidden; at
  // 91 s the hiding has run out and the same reply lists it again.
  const std::pair<int, int> cases[] = {{30, 0}, {61, 1}};  // seconds after the mark: 30 s, then 91 s
  for (const auto& [advance, listed] : cases) {
    clock->advance(std::chrono::seconds(advance));
    ASSERT_EQ(runTask(controller->loadChatUnreadReactions("c1")), std::nullopt);
    EXPECT_EQ(data().unreadReactionsByChat.value("c1").size(), listed) << advance;
  }
}

TEST_F(MessageActionsTest, ACountOfZeroStaysZero) {
  api.MarkReactionAsRead.answer = [](const QString&, const QString&) { return vcapp::MarkReactionAsReadResponse{}; };
  // An id that is not in the unread list must not lower the count, which would otherwise go from 0
  // to -1, and it is not worth a request.
  EXPECT_EQ(runTask(controller->markReactionAsViewed("c1", "nothing")), std::nullopt);
  EXPECT_EQ(controller->findChatByIdLocal("c1").value()->unreadReactionCount, 0);
  EXPECT_TRUE(api.MarkReactionAsRead.calls.empty());
}

// ---- pins -------------------------------------------------------------------------------

TEST_F(MessageActionsTest, PinsStayInTimelineOrderAndASuccessReloadsThemOnce) {
  api.PinChatMessage.answer = [](const QString&, bool) { return vcapp::PinChatMessageResponse{}; };
  // Held so the pins set locally can be checked first; a reload let through here would replace
  // them with the server's list.
  api.GetPinnedChatMessages.hold();
  answerPinReload({});
  EXPECT_EQ(runTask(controller->setMessagePinned(message("m3"), true)), std::nullopt);
  EXPECT_EQ(runTask(controller->setMessagePinned(message("m1"), false)), std::nullopt);
  // m3 was pinned first but m1 is the earlier message, so the order follows the messages' times
  // and not the order of pinning.
  EXPECT_EQ(pinIds(), (QStringList{"m1", "m3"}));
  EXPECT_EQ(savedDocument().chats.at(0)->pinnedMessages.size(), 2);
  EXPECT_EQ(api.GetPinnedChatMessages.waiting(), 2u);  // one reload per pin
  // The flag given for m3 is passed on to the server unchanged.
  EXPECT_EQ(std::get<1>(api.PinChatMessage.calls.front()), true);
  // Already pinned: nothing is sent.
  EXPECT_EQ(runTask(controller->setMessagePinned(message("m1"), false)), std::nullopt);
  EXPECT_EQ(api.PinChatMessage.calls.size(), 2u);
  // Replaces the empty answer while both reloads are still waiting. They take their answer on
  // release, so the pins end as these three and not as none.
  answerPinReload({"m1", "m2", "m3"});
  api.GetPinnedChatMessages.release();
  settle();
  EXPECT_EQ(pinIds(), (QStringList{"m1", "m2", "m3"}));  // the server's list wins
}

TEST_F(MessageActionsTest, ARefusedPinOrUnpinLeavesExactlyTheEarlierPins) {
  answerPinReload({});
  // One outcome per message: m1 is accepted, m2 throws and m3 is refused with 6. m1 goes first so
  // that there is an earlier pin the two failures could damage.
  api.PinChatMessage.answer = [](const QString& id, bool) {
    if (id == "m2") throw std::runtime_error("offline");
    return vcapp::PinChatMessageResponse{.result = id == "m1" ? 0 : 6};
  };
  api.GetPinnedChatMessages.hold();
  ASSERT_EQ(runTask(controller->setMessagePinned(message("m1"), false)), std::nullopt);
  EXPECT_EQ(runTask(controller->setMessagePinned(message("m3"), false)), QStringLiteral("API error [code=6]"));
  EXPECT_EQ(pinIds(), QStringList{"m1"});
  EXPECT_TRUE(runTask(controller->setMessagePinned(message("m2"), false)).has_value());
  EXPECT_EQ(pinIds(), QStringList{"m1"});
  EXPECT_EQ(api.GetPinnedChatMessages.waiting(), 1u);  // only the success reloads
  api.UnpinChatMessage.answer = [](const QString&) { return vcapp::UnpinChatMessageResponse{.result = 8}; };
  EXPECT_EQ(runTask(controller->unpinMessage("c1", "m3")), std::nullopt);  // not pinned here: nothing sent
  EXPECT_TRUE(api.UnpinChatMessage.calls.empty());
  // m1 is pinned, so this request does go out; after the refusal the pin must be there again.
  EXPECT_EQ(runTask(controller->unpinMessage("c1", "m1")), QStringLiteral("API error [code=8]"));
  EXPECT_EQ(pinIds(), QStringList{"m1"});
  // Lets the held reload finish before the test ends. Its answer is an empty list, so the checks
  // on the pins have to come before this.
  api.GetPinnedChatMessages.release();
  settle();
}

// ---- stars --------------------------------------------------------------------------------

TEST_F(MessageActionsTest, AFailedStarChangePutsBackTheFlagHeldBefore) {
  // Covers each pairing of held flag and requested flag, including requests that change nothing.
  // With {true, true} a rollback that simply inverted the request would leave false, although the
  // message was starred before.
  struct Case {
    bool before;
    bool request;
  } cases[] = {{false, true}, {true, true}, {true, false}, {false, false}};
  api.StarChatMessage.answer = [](const QString&) { return vcapp::StarChatMessageResponse{}; };
  api.UnstarChatMessage.answer = [](const QString&) { return vcapp::UnstarChatMessageResponse{}; };
  for (const Case& c : cases) {
    // Brings the message to the starting flag while both calls still succeed, then checks it, so
    // the failure below is measured from a known state.
    ASSERT_EQ(runTask(controller->setMessageStarred("c1", "m2", c.before)), std::nullopt);
    ASSERT_EQ(message("m2")->starred, c.before);
    api.StarChatMessage.answer = [](const QString&) { return vcapp::StarChatMessageResponse{.result = 2}; };
    // The return type is spelled out because a lambda that just throws would be deduced as void
    // and would not fit the answer's type.
    api.UnstarChatMessage.answer = [](const QString&) -> vcapp::UnstarChatMessageResponse {
      throw std::runtime_error("offline");
    };
    EXPECT_TRUE(runTask(controller->setMessageStarred("c1", "m2", c.request)).has_value());
    EXPECT_EQ(message("m2")->starred, c.before) << c.before << c.request;
    // Restores the succeeding answers, which the next round needs to set its own starting flag.
    api.StarChatMessage.answer = [](const QString&) { return vcapp::StarChatMessageResponse{}; };
    api.UnstarChatMessage.answer = [](const QString&) { return vcapp::UnstarChatMessageResponse{}; };
  }
  // Not cached: the server is asked, nothing changes here.
  EXPECT_EQ(runTask(controller->setMessageStarred("c1", "elsewhere", true)), std::nullopt);
  EXPECT_EQ(std::get<0>(api.StarChatMessage.calls.back()), QStringLiteral("elsewhere"));
  api.GetStarredChatMessages.answer = [](const QString&) {
    // Listed newest first, one second apart, so finding a at the front shows that the fetched
    // messages are put in order of time.
    return vcapp::GetStarredChatMessagesResponse{.list = QList<vcapp::ChatMessage>{
        apiMessage("b", "x", "u1", kT0 + kSecond), apiMessage("a", "x", "u1", kT0)}};
  };
  const MessagesOrError starred = runTask(controller->fetchStarredMessages("c1"));
  ASSERT_EQ(starred.messages.size(), 2);
  EXPECT_EQ(starred.messages.at(0)->id, QStringLiteral("a"));
}

// ---- deletions -------------------------------------------------------------------------------

TEST_F(MessageActionsTest, ADeletionIsLocalOnlyAfterTheServerAccepted) {
  // Pins m2 first so the deletion has a pin to remove. The reload stays held, because its empty
  // list would clear the pins by itself and hide whether the deletion did.
  answerPinReload({});
  api.PinChatMessage.answer = [](const QString&, bool) { return vcapp::PinChatMessageResponse{}; };
  api.GetPinnedChatMessages.hold();
  ASSERT_EQ(runTask(controller->setMessagePinned(message("m2"), false)), std::nullopt);
  api.DeleteChatMessages.answer = [](const QString&, const QStringList&) {
    return vcapp::DeleteChatMessagesResponse{.result = 1};
  };
  EXPECT_EQ(runTask(controller->deleteMessages("c1", {"", "m2"})), QStringLiteral("API error [code=1]"));
  // The refusal leaves the message as it was. The empty id beside it was dropped before the
  // request, so the server saw just m2.
  EXPECT_EQ(message("m2")->status, ChatMessageStatus::undefined);
  EXPECT_EQ(std::get<1>(api.DeleteChatMessages.calls.back()), QStringList{"m2"});
  // The guard's key joins chat id, message id and the time of the last update in milliseconds. It
  // is planted here so that the accepted deletion has a guard to take away.
  controller->readDispatcher().rememberRead("c1::m2::" + QString::number(message("m2")->updatedAt.millisecondsSinceEpoch()));
  api.DeleteChatMessages.answer = [](const QString&, const QStringList&) { return vcapp::DeleteChatMessagesResponse{}; };
  EXPECT_EQ(runTask(controller->deleteMessages("c1", {"", "m2"})), std::nullopt);
  // The message stays in the cache, marked as deleted and without its text, instead of
  // disappearing from the chat.
  const ChatMessage deleted = message("m2");
  EXPECT_EQ(deleted->status, ChatMessageStatus::deleted);
  EXPECT_EQ(deleted->statusCode, QStringLiteral("Deleted"));
  EXPECT_TRUE(deleted->text.isEmpty());
  EXPECT_TRUE(pinIds().isEmpty());
  EXPECT_FALSE(controller->readDispatcher().hasReadGuard(
      "c1::m2::" + QString::number(deleted->updatedAt.millisecondsSinceEpoch())));
  // m3 is newer than the deleted m2, so the chat's last message does not move.
  EXPECT_EQ(controller->findChatByIdLocal("c1").value()->lastMessageId, QStringLiteral("m3"));
  // The deletion of a single message uses a different server call, and here that call fails by
  // throwing. The rule is the same: m3 keeps its status.
  api.DeleteChatMessage.answer = [](const QString&, const QString&) -> vcapp::DeleteChatMessageResponse {
    throw std::runtime_error("offline");
  };
  EXPECT_TRUE(runTask(controller->deleteMessage("c1", "m3")).has_value());
  EXPECT_EQ(message("m3")->status, ChatMessageStatus::undefined);
  api.GetPinnedChatMessages.release();
  settle();
}

// Outgoing texts go through the application's emoji index: shortcodes become
// emoji, code stays as typed.
class OutgoingShortcodesTest : public AppControllerTest {
 protected:
  // Uses the full dataset in place of the one-emoji index above, since the text under test needs
  // :fire: as well. The dataset is loaded up front so the shortcodes can be found when the message
  // is sent.
  void SetUp() override {
    EmojiDataset::instance().loadNow();
    deps.emoji = &datasetEmojiIndex();
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  }
};

// Takes one text through all the steps: the outer spaces and the line break go, :fire: turns into
// 🔥, the same code between backticks stays as typed, and :thumbs_up: turns into 👍.
TEST_F(OutgoingShortcodesTest, SentTextHasItsShortcodesExpandedOutsideCode) {
  QString sent;
  // Keeps the text as it arrives at the server call. The refusal that follows does not matter,
  // since the text has been stored by then. The lambda holds a reference to a local variable, so
  // the send has to take place before the test returns.
  api.SendChatMessage.answer = [&sent](const QString&, const QString& text, const QString&) {
    sent = text;
    return vcapp::SendChatMessageResponse{.result = 1};
  };
  runTask(controller->sendMessage("c1", "  hot :fire: `:fire:` :thumbs_up:\n"));
  // Gives a send that is still pending the chance to reach the call before the text is compared.
  settle();
  EXPECT_EQ(sent, QStringLiteral("hot 🔥 `:fire:` 👍"));
}

}  // namespace
