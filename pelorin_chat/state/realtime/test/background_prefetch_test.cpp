// The background prefetch and badge on the devserver: alice's saved document
// catches up with what bob sent, without a controller; and the push's chat,
// the server's unread count over the saved one and the time limit by
// themselves.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "app_core_kit/atomic_file_writer.h"
#include "data/message_mapping/chat_message_from_api.h"
#include "fake_vc_app_api.h"
#include "state/realtime/background_prefetch.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using vcapp::test::kAlice;

const QString kP2p = QStringLiteral("chat-4");  // alice and bob

Chat savedChat(const QString& id, int unread) { return Chat(ChatFields{.id = id, .title = id, .unreadCount = unread}); }

AppData aliceSignedIn() {
  AppData d;
  d.isLoggedIn = true;
  d.accountId = QStringLiteral("alice");
  d.accountQrId = QStringLiteral("alice");
  return d;
}

// The chat id sits one level down, under "payload"; a blank id gives the shape of a push whose
// chat is missing.
json messagePush(const QString& chatId) { return json{{"payload", {{"RefNo", chatId.toStdString()}}}}; }

// Builds the prefetch over a real repository in a temporary folder, with a clock that moves only
// when a test advances it. Tests look at the saved document, accessChecks and badges, as no
// controller is there to ask.
class BackgroundPrefetchTest : public vcapp::test::DevserverTest {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    DevserverTest::SetUp();
    repository = std::make_unique<AppRepository>(prefs, nullptr, dir.path(), AtomicFileWriter::shared());
  }
  // The prefetch holds a bare pointer to the repository, so it goes first; the shared writer's
  // pending writes then end while the repository and its folder still exist.
  void TearDown() override {
    prefetch.reset();
    AtomicFileWriter::shared().flushAll();
    repository.reset();
    DevserverTest::TearDown();
  }
  // The client is a parameter so that a test can put its own server in place of the devserver's;
  // it is held by pointer and must outlive every prefetch started through it.
  void make(vcapp::VcAppApi& through) {
    BackgroundChatPrefetch::Deps deps;
    deps.api = &through;
    deps.repository = repository.get();
    deps.clock = &fakeClock;
    deps.ensureApiAccess = [this]() -> QCoro::Task<bool> { return access(); };
    deps.updateBadge = [this](int total) { badges << total; };
    prefetch = std::make_unique<BackgroundChatPrefetch>(deps);
  }
  // Counts before it answers, so a refused access counts too. An unchanged count after a call
  // therefore means the call was turned away before it asked for access.
  QCoro::Task<bool> access() {
    ++accessChecks;
    co_return hasAccess;
  }
  AppData saved() { return devtest::await(repository->loadCache()); }
  void save(const AppData& d) { devtest::await(repository->saveCache(d)); }
  // Returns the id the server gave the message, or an empty text when the answer carries none.
  QString bobSends(const QString& text) {
    const auto sent = asBob([&] { return api.sendChatMessage(kP2p, text, QString()); });
    return vcapp::test::required(sent.message).id.value_or(QString());
  }

  // Members are destroyed in reverse order, so the folder and the preferences outlive the
  // repository that uses them.
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  std::unique_ptr<AppRepository> repository;
  testing_support::FakeClock fakeClock;
  std::unique_ptr<BackgroundChatPrefetch> prefetch;
  bool hasAccess = true;
  int accessChecks = 0;
  QList<int> badges;
};

TEST_F(BackgroundPrefetchTest, BobsNewMessagesReachTheSavedChatAsDeliveredAndUnread) {
  make(api);
  // What alice has saved: the chat's newest page as the server has it now.
  as(kAlice);
  AppData d = aliceSignedIn();
  const auto page = devtest::await(api.getLastChatMessages(kP2p));
  QList<ChatMessage> known;
  for (const auto& m : page.list.value_or(QList<vcapp::ChatMessage>{})) known << chatMessageFromApi(m, kP2p, d.accountQrId, {});
  // With an empty page the size check below would not show that new messages join ones already
  // saved.
  ASSERT_FALSE(known.isEmpty());
  d.messages = d.messages.withChat(kP2p, MessageList(known));
  // The chat starts second and with no unread messages, so its later first place and its count of
  // 2 can only come from the prefetch.
  d.chats = {savedChat("chat-other", 1), savedChat(kP2p, 0)};
  save(d);

  const QString first = bobSends("one");
  const QString second = bobSends("two");
  devtest::await(prefetch->maybePrefetchChatMessages(QString("pel-message"), messagePush(kP2p)));

  const AppData after = saved();
  const MessageList& list = after.messages.chat(kP2p);
  ASSERT_EQ(list.size(), known.size() + 2);
  for (const QString& id : {first, second}) {
    // An assertion, since the next line dereferences the index.
    ASSERT_TRUE(list.indexOfId(id)) << id.toStdString();
    EXPECT_EQ(list.at(*list.indexOfId(id))->state, ChatMessageState::delivered);
  }
  ASSERT_EQ(after.chats.size(), 2);
  EXPECT_EQ(after.chats.first()->id, kP2p);  // newest first now
  EXPECT_EQ(after.chats.first()->unreadCount, 2);
  EXPECT_EQ(after.chats.first()->lastMessage, "two");
  // The server learnt of the delivery.
  const auto onServer = asBob([&] { return api.getChatMessage(kP2p, second); });
  EXPECT_EQ(vcapp::test::required(onServer.message).state, ChatMessageState::delivered);

  // Again 3 s later: nothing new, nothing merged, the counts stay.
  fakeClock.advance(milliseconds(3000));
  devtest::await(prefetch->maybePrefetchChatMessages(QString("pel-message"), messagePush(kP2p)));
  EXPECT_EQ(saved().messages.chat(kP2p).size(), list.size());
  EXPECT_EQ(saved().chats.first()->unreadCount, 2);
  // The second call did reach the access check, so the unchanged size and count come from finding
  // nothing new, not from the 3 s limit.
  EXPECT_EQ(accessChecks, 2);
}

// The steps build on one another: accessChecks and the fake clock carry over from each call to the
// next.
TEST_F(BackgroundPrefetchTest, WhatIsNotForItChangesNothing) {
  make(api);
  AppData d = aliceSignedIn();
  d.chats = {savedChat(kP2p, 0)};
  save(d);
  // Gives the server something to fetch, without which the empty chat checked below would prove
  // nothing.
  bobSends("unseen");
  // Another push type, a push without its chat, a second start within 3 s, and no activation.
  devtest::await(prefetch->maybePrefetchChatMessages(QString("pel-read"), messagePush(kP2p)));
  devtest::await(prefetch->maybePrefetchChatMessages(QString("pel-message"), messagePush(" ")));
  EXPECT_EQ(accessChecks, 0);
  // A start refused here still opens the 3 s window: at 2999 ms the next call is turned away
  // although access is granted by then, and at 3000 ms a call passes again.
  hasAccess = false;
  devtest::await(prefetch->maybePrefetchChatMessages(QString("pel-message"), messagePush(kP2p)));
  EXPECT_EQ(accessChecks, 1);
  hasAccess = true;
  fakeClock.advance(milliseconds(2999));
  devtest::await(prefetch->maybePrefetchChatMessages(QString("pel-message"), messagePush(kP2p)));
  EXPECT_EQ(accessChecks, 1);
  EXPECT_TRUE(saved().messages.chat(kP2p).isEmpty());
  // Signed out: the saved document is left as it is.
  fakeClock.advance(milliseconds(1));
  d.isLoggedIn = false;
  save(d);
  devtest::await(prefetch->maybePrefetchChatMessages(QString("pel-message"), messagePush(kP2p)));
  // The count rises to 2, so this call passed the time limit and the access check; it is the
  // signed-out document that leaves the chat empty.
  EXPECT_EQ(accessChecks, 2);
  EXPECT_TRUE(saved().messages.chat(kP2p).isEmpty());
}

TEST_F(BackgroundPrefetchTest, AReadPushSetsTheBadgeFromTheServersCountOfItsChat) {
  make(api);
  bobSends("a");
  bobSends("b");
  as(kAlice);
  const auto item = devtest::await(api.getChatItem(kP2p));
  const int serverCount = int(vcapp::test::required(item.info).unreadCount);
  ASSERT_GT(serverCount, 0);
  AppData d = aliceSignedIn();
  // The saved 99 is deliberately far from the server's count: a badge of 5 + 99 would show that
  // the saved value was used.
  d.chats = {savedChat("chat-other", 5), savedChat(kP2p, 99)};
  save(d);
  // A read push names its chat in a Meta entry, and the spaces around the value must be trimmed
  // for the chat to be found. json::array keeps Meta a list of one object, which plain braces
  // around a single element do not guarantee.
  const json push{{"payload", {{"Meta", json::array({{{"Name", "chat-id"}, {"Value", " chat-4 "}}})}}}};
  devtest::await(prefetch->maybeSyncUnreadBadge(QString("pel-read"), push));
  EXPECT_EQ(badges, QList<int>{5 + serverCount});
  // Still at index 1: syncing the count does not move the chat to the front as a new message does.
  EXPECT_EQ(saved().chats.at(1)->unreadCount, serverCount);
  // A push of another kind sets nothing.
  devtest::await(prefetch->maybeSyncUnreadBadge(QString("call"), push));
  EXPECT_EQ(badges.size(), 1);
}

TEST(BackgroundPrefetchRules, TheChatOfAPushAndTheServersCountOverTheSavedOnes) {
  // Here data is the inner object, without the "payload" level around it. A message push is read
  // by RefNo or refNo and a read push by Meta alone, whose entry name matches in either case.
  struct IdCase {
    const char* type;
    json data;
    std::optional<QString> chatId;
  } idCases[] = {
      {"pel-message", {{"RefNo", " c1 "}}, QString("c1")},
      {"pel-message", {{"refNo", "c2"}}, QString("c2")},
      {"pel-message", {{"RefNo", "  "}}, std::nullopt},
      {"pel-read", {{"Meta", json::array({{{"Name", "Chat-Id"}, {"Value", "c3"}}})}}, QString("c3")},
      {"pel-read", {{"RefNo", "c4"}}, std::nullopt},
      {"call", {{"RefNo", "c5"}}, std::nullopt},
  };
  for (const IdCase& c : idCases) {
    EXPECT_EQ(BackgroundChatPrefetch::unreadChatIdOfPush(c.type, c.data), c.chatId) << c.type << " " << c.data.dump();
  }

  AppData d;
  d.chats = {savedChat("a", 2), savedChat("b", 3)};
  // The totals start from 2 + 3 saved: 7 for "b" gives 2 + 7 = 9, and 4 for the unsaved "x" gives
  // 2 + 3 + 4 = 9 with the list unchanged.
  struct UnreadCase {
    QString chatId;
    int server;
    bool changed;
    int total;
  } unreadCases[] = {
      {"b", 7, true, 9},   // the server's count replaces the saved one
      {"b", 3, false, 5},  // the same count: the list stays
      {"x", 4, false, 9},  // a chat not saved counts once
  };
  for (const UnreadCase& c : unreadCases) {
    // Each case starts from the same d, so the 7 of the first case must not show in the second,
    // which counts on a saved 3.
    const auto r = BackgroundChatPrefetch::applyServerUnread(d, c.chatId, c.server);
    EXPECT_EQ(r.changed, c.changed) << c.chatId.toStdString() << c.server;
    EXPECT_EQ(r.total, c.total) << c.chatId.toStdString() << c.server;
    // Index 1 is "b" in each case, so for "x" this checks that the other chat's count was left
    // alone.
    EXPECT_EQ(r.data.chats.at(1)->unreadCount, c.changed ? c.server : 3);
  }
}

// A server that does not answer: the prefetch is given up after 15 s and the
// chat can be prefetched again at once.
class SilentServer : public vcapp::test::UnscriptedVcAppApi {
 public:
  // While held, calls are recorded and wait; release lets them finish with the scripted answer.
  vcapp::test::FakeOperation<vcapp::GetLastChatMessagesResponse, QString> last;
  QCoro::Task<vcapp::GetLastChatMessagesResponse> getLastChatMessages(QString chatId) override {
    return last.call("GetLastChatMessages", chatId);
  }
};

TEST_F(BackgroundPrefetchTest, APrefetchPastItsTimeLimitIsGivenUp) {
  SilentServer silent;
  silent.last.hold();
  silent.last.answer = [](const QString&) { return vcapp::GetLastChatMessagesResponse{}; };
  make(silent);
  AppData d = aliceSignedIn();
  // The document must be signed in, or the prefetch would end before it asks the server.
  save(d);
  QCoro::Task<> first = prefetch->maybePrefetchChatMessages(QString("pel-message"), messagePush("c1"));
  bool firstEnded = false;
  // The task and the flag come in as parameters because a coroutine's frame keeps those, but not a
  // lambda's captures.
  auto watching = [](QCoro::Task<> task, bool* ended) -> QCoro::Task<> {
    co_await std::move(task);
    *ended = true;
  };
  QCoro::Task<> watched = watching(std::move(first), &firstEnded);
  // The request must be waiting before the clock moves, so that the time limit is what ends the
  // prefetch.
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent.last.waiting() == 1; }, 5000));
  fakeClock.advance(milliseconds(14999));
  // Lets a continuation that is already due run, so that an end before 15 s would be seen by the
  // next check.
  QCoreApplication::processEvents();
  EXPECT_FALSE(firstEnded);
  fakeClock.advance(milliseconds(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstEnded; }, 5000));
  QCoro::Task<> second = prefetch->maybePrefetchChatMessages(QString("pel-message"), messagePush("c1"));
  // Two are waiting because the first request is still held: giving up ends the prefetch, not the
  // call to the server.
  ASSERT_TRUE(QTest::qWaitFor([&] { return silent.last.waiting() == 2; }, 5000));
  silent.last.release();
  devtest::await(std::move(second));
  // Both tasks end inside the test body, since silent and firstEnded are locals that they still
  // use.
  devtest::await(std::move(watched));
  EXPECT_EQ(silent.last.calls.size(), 2u);
}

}  // namespace
}  // namespace app::test
