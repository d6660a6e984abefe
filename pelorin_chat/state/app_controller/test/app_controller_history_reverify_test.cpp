// History re-verification: the resumable pass over every cached chat, its
// prunes and counters, its failures, and the manual full sync.

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include "errors/api_error.h"
#include "server_history_fake.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

const QString kKey = QStringLiteral("history_reverify_v2");

class HistoryReverifyTest : public AppControllerTest {
 protected:
  void SetUp() override {
    // One chat known from the start, so the start loads the list once (no second load after the
    // push subscription); that load finds nothing cached and completes a pass.
    api.GetChatList.answer = [] { return vcapp::GetChatListResponse{.list = QList<vcapp::ChatInfo>{chat("c0")}}; };
    AppData saved = signedIn();
    ChatFields c0;
    c0.id = QStringLiteral("c0");
    saved.chats = {Chat(std::move(c0))};
    start(saved);
    server.install(api);
    ASSERT_TRUE(settleUntil([&] {
      return !api.GetChatList.calls.empty() && prefs->value(kKey).has_value() && !controller->historyReverifyRunning();
    }));
    // As on a first start: no pass has run.
    runTask(prefs->remove(kKey));
  }
  void put(const QString& chatId, const QString& id, qint64 at, const QString& text = "x") {
    const ChatMessage m = controller->messageFromApi(apiMessage(id, text, "u1", at, ChatMessageState::read), chatId);
    runTask(controller->mergeChatMessages(chatId, {m}));
  }
  // Caches the server's messages of the chat from index `from` on.
  void cacheServer(const QString& chatId, const QString& prefix, int count, qint64 at, int from = 0) {
    for (int i = from; i < count; ++i) put(chatId, prefix + QString::number(i), at + i * kSecond);
  }
  static vcapp::ChatInfo chat(const QString& id) { return chatInfo(id, ChatType::p2P, {"me", "u1"}); }
  // Runs the pass to its end, the clock moving over the pauses between pages.
  void finishPass() {
    QElapsedTimer waited;
    waited.start();
    while (controller->historyReverifyRunning() && waited.elapsed() < 60'000) {
      clock->advance(std::chrono::milliseconds(150));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    ASSERT_FALSE(controller->historyReverifyRunning());
    settle();
  }
  // A manual sync to its end, the clock moving over the pauses.
  void manualSync() {
    bool done = false;
    QCoro::Task<> running = flagWhenDone(controller->syncAllChatsHistory(), &done);
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 60'000) {
      clock->advance(std::chrono::milliseconds(150));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    ASSERT_TRUE(done);
  }
  static QCoro::Task<> flagWhenDone(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
  }
  QJsonObject stored() const {
    const auto value = prefs->value(kKey);
    if (!value) return {};
    return QJsonDocument::fromJson(value->toString().toUtf8()).object();
  }
  // Two cached chats on the server; the pass starts with the list and waits for c1's newest page.
  void startAPassHeldOnItsFirstPage() {
    for (const char* id : {"c1", "c2"}) {
      server.add(id, "h", 3, kT0);
      cacheServer(id, "h", 3, kT0);
    }
    api.GetLastChatMessages.hold();
    loadChats({chat("c1"), chat("c2")});
  }
  HistorySyncStatus status() const { return controller->historySyncStatus().value().value_or(HistorySyncStatus{}); }
  QStringList lastPageChats() const {
    QStringList ids;
    for (const auto& [id] : api.GetLastChatMessages.calls) ids << id;
    return ids;
  }
  ServerHistory server;
};

TEST_F(HistoryReverifyTest, AFirstPassVerifiesEveryCachedChatAndPrunesWhatTheServerLost) {
  server.add("c1", "h", 5, kT0);
  cacheServer("c1", "h", 5, kT0);
  put("c1", "ghost", kT0 - 10 * kSecond);  // below the server's history: gone from the server
  server.add("c2", "h", 40, kT0);
  cacheServer("c2", "h", 40, kT0, 35);
  put("c2", "h39", kT0 + 39 * kSecond, "before the edit");
  server.add("c3", "h", 3, kT0);
  cacheServer("c3", "h", 3, kT0);
  QList<int> announcedWith;
  const int listener = controller->historySyncAnnounce().listen([&](bool on) {
    if (on) announcedWith << int(stored().size());
  });
  loadChats({chat("c3"), chat("c1"), chat("c2")});
  finishPass();
  controller->historySyncAnnounce().unlisten(listener);
  EXPECT_EQ(announcedWith, QList<int>{3});  // announced once, with the three targets stored
  EXPECT_FALSE(controller->historySyncAnnounce().value());
  EXPECT_EQ(prefs->value(kKey).value_or(QVariant()).toString(), QStringLiteral("{}"));
  EXPECT_EQ(lastPageChats(), (QStringList{"c3", "c1", "c2"}));  // list order
  EXPECT_FALSE(cached("c1", "ghost"));
  EXPECT_EQ(messageIds("c2").size(), 30);  // h10..h39: the page reached the oldest cached h35
  const HistorySyncStatus s = status();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.interrupted);
  EXPECT_EQ(s.chatsDone, 3);
  EXPECT_EQ(s.chatsTotal, 3);
  EXPECT_EQ(s.messagesRemoved, 1);
  EXPECT_EQ(s.chatsWithRemovals, 1);
  EXPECT_EQ(s.messagesAdded, 25);   // h10..h34 of c2
  EXPECT_EQ(s.messagesChanged, 1);  // the edited h39
  EXPECT_EQ(s.messagesChecked, 5 + 30 + 3);
  // The pass is complete: a later list load starts nothing.
  const size_t calls = api.GetLastChatMessages.calls.size();
  loadChats({chat("c3"), chat("c1"), chat("c2")});
  finishPass();
  EXPECT_EQ(api.GetLastChatMessages.calls.size(), calls);
}

TEST_F(HistoryReverifyTest, AChatBeyondTwoHundredPagesResumesFromWhereItStoppedAndIsNotPruned) {
  server.add("c1", "o", 1, kT0);
  server.add("c1", "h", 6100, kT0 + 100 * kSecond);
  put("c1", "o0", kT0);
  put("c1", "ghost", kT0 + 50 * kSecond);
  loadChats({chat("c1")});
  finishPass();
  const QStringList entry = stored().value("c1").toString().split('|');
  ASSERT_EQ(entry.size(), 2);
  const qint64 resume = kT0 + 100 * kSecond + 100 * kSecond;  // h100, the oldest of the 200th page
  EXPECT_EQ(DateTime::tryParse(entry.at(1))->microsecondsSinceEpoch(), resume);
  EXPECT_TRUE(status().interrupted);
  EXPECT_EQ(api.GetChatMessagesBeforeDate.calls.size(), 199u);
  // The next run goes on below h100 until it reaches o0.
  controller->kickHistoryReverify();
  finishPass();
  ASSERT_EQ(api.GetChatMessagesBeforeDate.calls.size(), 199u + 4u);
  EXPECT_EQ(std::get<1>(api.GetChatMessagesBeforeDate.calls.at(199)).microsecondsSinceEpoch(), resume - 1000);
  EXPECT_EQ(prefs->value(kKey).value_or(QVariant()).toString(), QStringLiteral("{}"));
  EXPECT_TRUE(cached("c1", "ghost"));  // not the whole history in one visit: no prune
  EXPECT_FALSE(status().interrupted);
}

struct FailureCase {
  const char* name;
  std::optional<int> resultCode;  // none: a transport failure
  bool endsRun;
};

class ReverifyFailureTest : public HistoryReverifyTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReverifyFailureTest, ANegativeCodeDropsTheChatAnyOtherFailureInterruptsAndResumes) {
  const FailureCase c = GetParam();
  for (const char* id : {"c1", "c2"}) {
    server.add(id, "h", 3, kT0);
    cacheServer(id, "h", 3, kT0);
  }
  put("c1", "ghost", kT0 - kSecond);
  api.GetLastChatMessages.answer = [c, answer = api.GetLastChatMessages.answer](const QString& chatId) {
    if (chatId != "c1") return answer(chatId);
    if (!c.resultCode) throw SystemApiError(QStringLiteral("offline"));
    return vcapp::GetLastChatMessagesResponse{.result = *c.resultCode};
  };
  loadChats({chat("c1"), chat("c2")});
  finishPass();
  EXPECT_EQ(status().interrupted, c.endsRun);
  EXPECT_EQ(stored().keys(), c.endsRun ? (QStringList{"c1", "c2"}) : QStringList{});
  EXPECT_EQ(lastPageChats(), c.endsRun ? QStringList{"c1"} : (QStringList{"c1", "c2"}));
  if (!c.endsRun) return;
  server.install(api);
  api.GetLastChatMessages.calls.clear();
  controller->kickHistoryReverify();
  finishPass();
  EXPECT_EQ(lastPageChats(), (QStringList{"c1", "c2"}));
  EXPECT_EQ(prefs->value(kKey).value_or(QVariant()).toString(), QStringLiteral("{}"));
  EXPECT_FALSE(cached("c1", "ghost"));
}

INSTANTIATE_TEST_SUITE_P(Codes, ReverifyFailureTest,
                         ::testing::Values(FailureCase{"negative", -2, false}, FailureCase{"positive", 5, true},
                                           FailureCase{"transport", std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryReverifyTest, WhileAPassRunsAManualSyncDoesNothingAndASignOutInterruptsIt) {
  startAPassHeldOnItsFirstPage();
  ASSERT_TRUE(controller->historyReverifyRunning());
  const size_t listLoads = api.GetChatList.calls.size();
  runTask(controller->syncAllChatsHistory());
  EXPECT_EQ(api.GetChatList.calls.size(), listLoads);
  EXPECT_EQ(stored().keys(), (QStringList{"c1", "c2"}));
  runTask(controller->logout());
  api.GetLastChatMessages.release();
  finishPass();
  EXPECT_EQ(lastPageChats(), QStringList{"c1"});  // stopped before the next chat
  EXPECT_TRUE(status().interrupted);
  EXPECT_FALSE(status().running);
  // Nothing of the signed-out account is written back.
  EXPECT_FALSE(prefs->value(kKey));
  EXPECT_TRUE(data().messages.chat("c1").isEmpty());
}

TEST_F(HistoryReverifyTest, APassRunningAtTheSignOutWritesNothingIntoTheNextAccount) {
  startAPassHeldOnItsFirstPage();
  ASSERT_TRUE(controller->historyReverifyRunning());
  runTask(controller->logout());
  // Bob signs in (his list is empty) while alice's first page is on its way.
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
  auth.answer = FakeAuth::Answer::present;
  runTask(controller->loginWithAuth({.authId = "acc-bob", .publicUserId = "bob", .name = "Bob"}));
  settle();
  api.GetLastChatMessages.release();
  finishPass();
  EXPECT_EQ(lastPageChats(), QStringList{"c1"});  // alice's next chat is not paged under bob's session
  EXPECT_TRUE(data().messages.isEmpty());
  EXPECT_TRUE(savedDocument().messages.isEmpty());
  // Bob's own pass ran and found nothing cached; alice's left work is not written back.
  EXPECT_EQ(prefs->value(kKey), QVariant(QStringLiteral("{}")));
}

TEST_F(HistoryReverifyTest, AManualSyncStartsAFreshPassAndReportsGoneChatsOrAFailedList) {
  for (const char* id : {"c1", "c2"}) {
    server.add(id, "h", 3, kT0);
    cacheServer(id, "h", 3, kT0);
  }
  loadChats({chat("c1"), chat("c2")});
  finishPass();
  const size_t pages = api.GetLastChatMessages.calls.size();
  // The list load of the sync drops c2; the pass starts again for c1.
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{.list = QList<vcapp::ChatInfo>{chat("c1")}}; };
  manualSync();
  EXPECT_EQ(api.GetLastChatMessages.calls.size(), pages + 1);
  HistorySyncStatus s = status();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.failed);
  EXPECT_EQ(s.chatsRemoved, 1);
  EXPECT_EQ(s.chatsDone, 1);
  EXPECT_FALSE(controller->historySyncAnnounce().value());

  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{.result = 4}; };
  runTask(controller->syncAllChatsHistory());
  s = status();
  EXPECT_TRUE(s.failed);
  EXPECT_EQ(s.error, QStringLiteral("API error [code=4]"));
  EXPECT_FALSE(s.running);
}

TEST_F(HistoryReverifyTest, AManualSyncOnItsWayAtTheSignOutNeitherHoldsBackNorReachesTheNextAccount) {
  server.add("c1", "h", 3, kT0);
  cacheServer("c1", "h", 3, kT0);
  loadChats({chat("c1")});
  finishPass();
  // Alice's sync waits for its list.
  api.GetChatList.hold();
  bool alicesDone = false;
  QCoro::Task<> alices = flagWhenDone(controller->syncAllChatsHistory(), &alicesDone);
  settle();
  ASSERT_FALSE(alicesDone);
  runTask(controller->logout());
  api.GetChatList.stopHolding();  // bob's calls are answered at once: his list has one chat, cached
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{.list = QList<vcapp::ChatInfo>{chat("b1")}}; };
  auth.answer = FakeAuth::Answer::present;
  runTask(controller->loginWithAuth({.authId = "acc-bob", .publicUserId = "bob", .name = "Bob"}));
  settle();
  server.add("b1", "b", 3, kT0);
  cacheServer("b1", "b", 3, kT0);
  finishPass();
  const auto pagesOfB1 = [&] { return lastPageChats().count(QStringLiteral("b1")); };
  const qsizetype pagedBefore = pagesOfB1();
  // Bob's own sync runs while alice's still waits: a fresh pass pages his chat again.
  manualSync();
  EXPECT_FALSE(alicesDone);
  EXPECT_EQ(pagesOfB1(), pagedBefore + 1);
  EXPECT_EQ(status().chatsRemoved, 0) << "none of alice's chats counts as gone";
  EXPECT_FALSE(status().failed);
  // Alice's list arrives late: it ends her sync and changes nothing of bob's.
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{.list = QList<vcapp::ChatInfo>{chat("c1")}}; };
  api.GetChatList.release();
  runTask(std::move(alices));
  settle();
  EXPECT_TRUE(alicesDone);
  EXPECT_EQ(chatIds(), QStringList{"b1"});
  EXPECT_FALSE(status().failed);
  EXPECT_FALSE(status().running);
  EXPECT_FALSE(controller->historyReverifyRunning());
}

TEST_F(HistoryReverifyTest, AClearBoundaryRemovesServerMessagesAtAndBeforeItAndKeepsLocalOnes) {
  loadChats({chat("c1")});
  put("c1", "old", kT0 - kSecond);
  put("c1", "edge", kT0);
  put("c1", "new", kT0 + kSecond);
  const ChatMessage local =
      controller->messageFromApi(apiMessage("local-1", "x", "me", kT0 - kSecond, ChatMessageState::created), "c1");
  runTask(controller->mergeChatMessages("c1", {local}));
  vcapp::ChatInfo cleared = chat("c1");
  cleared.clearedAt = ApiDateTime::utc(kT0);
  loadChats({cleared});
  EXPECT_EQ(messageIds("c1"), (QStringList{"new", "local-1"}));
}

}  // namespace
