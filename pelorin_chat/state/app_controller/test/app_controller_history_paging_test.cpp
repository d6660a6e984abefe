// Paging back, the gap fill below a new tail and the prunes of messages gone
// from the server, over a fake server history.

#include <QDeadlineTimer>
#include <QSemaphore>

#include "errors/api_error.h"
#include "server_history_fake.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

class HistoryPagingTest : public AppControllerTest {
 protected:
  void SetUp() override {
    start(signedIn());
    loadChats({});
    server.install(api);
  }
  // Puts a message straight into the cache.
  void put(const QString& chatId, const QString& id, qint64 at, const QString& user = "u1") {
    const ChatMessage m = controller->messageFromApi(apiMessage(id, "x", user, at, ChatMessageState::read), chatId);
    runTask(controller->mergeChatMessages(chatId, {m}));
  }
  size_t beforeRequests() const { return api.GetChatMessagesBeforeDate.calls.size(); }
  ServerHistory server;
};

TEST_F(HistoryPagingTest, AFullTailAboveTheCacheIsJoinedToItByPagingBackAtMostTenPages) {
  struct Case {
    int newer;        // messages the server got after the cached ones
    size_t requests;  // pages requested before the tail
    int cached;       // messages cached afterwards
  };
  const Case cases[] = {
      {20, 0, 30},     // the tail holds the cached newest message: no paging
      {30, 1, 40},     // the page before the tail reaches it
      {75, 2, 85},     // two pages
      {400, 10, 340},  // ten pages, then the fill gives up
  };
  for (const Case& c : cases) {
    const QString chat = QStringLiteral("c%1").arg(c.newer);
    server.add(chat, "o", 10, kT0);
    runTask(controller->loadChatTail(chat));
    ASSERT_EQ(messageIds(chat).size(), 10);
    server.add(chat, "n", c.newer, kT0 + 100 * kSecond);
    const size_t before = beforeRequests();
    EXPECT_EQ(runTask(controller->loadChatTail(chat)), std::nullopt);
    EXPECT_EQ(beforeRequests() - before, c.requests) << c.newer;
    EXPECT_EQ(messageIds(chat).size(), c.cached) << c.newer;
    // Each request asks for what lies before the oldest message it has seen.
    for (size_t i = before; i < beforeRequests(); ++i) {
      const auto& [id, date] = api.GetChatMessagesBeforeDate.calls.at(i);
      EXPECT_EQ(date.microsecondsSinceEpoch() % kSecond, kSecond - 1000) << "one millisecond before a message";
    }
  }
}

TEST_F(HistoryPagingTest, TheTailCountsAsLoadedOnceItsPageIsInTheStateWhileItsSaveIsStillOnItsWay) {
  server.add("c1", "m", 5, kT0);
  // The document encoder waits until the test lets it go on (or ends).
  struct Gate {
    QSemaphore open;
    ~Gate() { open.release(); }
  };
  auto gate = std::make_shared<Gate>();
  repository->runOnDocumentEncoderForTests([gate] { gate->open.acquire(); });
  QCoro::Task<ErrorText> loading = controller->loadChatTail("c1");
  const QDeadlineTimer deadline(5000);
  while (messageIds("c1").size() < 5 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(messageIds("c1").size(), 5);
  EXPECT_TRUE(controller->isSaving());
  EXPECT_TRUE(controller->isChatTailLoaded("c1"));
  gate->open.release();
  EXPECT_EQ(runTask(std::move(loading)), std::nullopt);
  EXPECT_FALSE(controller->isSaving());
}

TEST_F(HistoryPagingTest, AShortTailPrunesCachedMessagesOnlyBelowAConfirmedStartOfHistory) {
  struct Case {
    const char* chat;
    bool serverHasOlder;  // the server still has a message below the tail
    bool emptyTail;
    size_t requests;
    QStringList left;
  };
  const Case cases[] = {
      // The page before the tail is empty: m0 and m1 are gone; mid lies inside the tail's span and stays.
      {"a", false, false, 1, {"x0", "x1", "x2", "x3", "mid", "x4", "x5", "local-1"}},
      // The page before holds s0: it is merged and nothing is removed.
      {"b", true, false, 1, {"m0", "m1", "s0", "x0", "x1", "x2", "x3", "mid", "x4", "x5", "local-1"}},
      // No server history at all: every cached server message goes, local ones stay.
      {"c", false, true, 0, {"local-1"}},
  };
  for (const Case& c : cases) {
    const QString chat = c.chat;
    put(chat, "m0", kT0);
    put(chat, "m1", kT0 + kSecond);
    put(chat, "mid", kT0 + 103 * kSecond + kSecond / 2);
    put(chat, "local-1", kT0 + 200 * kSecond, "me");
    if (!c.emptyTail) server.add(chat, "x", 6, kT0 + 100 * kSecond);
    server.install(api);
    if (c.serverHasOlder) {
      api.GetChatMessagesBeforeDate.answer = [](const QString&, const ApiDateTime&) {
        return vcapp::GetChatMessagesBeforeDateResponse{
            .list = QList<vcapp::ChatMessage>{apiMessage("s0", "x", "u1", kT0 + 50 * kSecond, ChatMessageState::read)}};
      };
    }
    const size_t before = beforeRequests();
    EXPECT_EQ(runTask(controller->loadChatTail(chat)), std::nullopt);
    settle();
    EXPECT_EQ(beforeRequests() - before, c.requests) << c.chat;
    EXPECT_EQ(messageIds(chat), c.left) << c.chat;
  }
}

TEST_F(HistoryPagingTest, AFailedPageEndsThePagingWithItsCode) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::optional<int> code;
  };
  const Case cases[] = {
      {"result code", [] {}, 7},
      {"business error", [] { throw BusinessApiError(-3, QStringLiteral("gone")); }, -3},
      {"transport", [] { throw SystemApiError(QStringLiteral("offline")); }, std::nullopt},
  };
  for (const Case& c : cases) {
    int calls = 0;
    api.GetChatMessagesBeforeDate.answer = [&](const QString&, const ApiDateTime& date) {
      if (++calls == 2) {
        c.fail();
        return vcapp::GetChatMessagesBeforeDateResponse{.result = 7};
      }
      vcapp::GetChatMessagesBeforeDateResponse page;
      page.list = QList<vcapp::ChatMessage>{};
      for (int i = 0; i < 30; ++i) page.list->append(apiMessage(QStringLiteral("p%1").arg(i), "x", "u1", date.microsecondsSinceEpoch() - (30 - i) * kSecond, ChatMessageState::read));
      return page;
    };
    const DateTime start = DateTime::utc(kT0 + 1000 * kSecond);
    const PageBackResult run =
        runTask(controller->pageBackUntil("c1", start, 5, QStringLiteral("test"), DateTime::utc(kT0)));
    EXPECT_TRUE(run.failed) << c.name;
    EXPECT_FALSE(run.closed) << c.name;
    EXPECT_EQ(run.apiCode, c.code) << c.name;
    EXPECT_EQ(run.pages, 2) << c.name;
    EXPECT_EQ(run.fetched, 30) << c.name;
    ASSERT_TRUE(run.oldest) << c.name;
    EXPECT_EQ(run.oldest->microsecondsSinceEpoch(), start.microsecondsSinceEpoch() - 1000 - 30 * kSecond) << c.name;
  }
  server.install(api);
}

TEST_F(HistoryPagingTest, PagingStopsAtTheTargetAShortPageOrTheEnd) {
  server.add("c1", "h", 70, kT0);  // h0..h69, one a second
  struct Case {
    const char* name;
    qint64 target;
    bool confirmEnd;
    int pages;
    bool reachedEnd;
  };
  const Case cases[] = {
      {"target in the second page", kT0 + 20 * kSecond, false, 2, false},
      {"short third page", kT0 - kSecond, false, 3, false},
      {"end confirmed by an empty page", kT0 - kSecond, true, 4, true},
  };
  for (const Case& c : cases) {
    const PageBackResult run = runTask(
        controller->pageBackUntil("c1", std::nullopt, 10, QStringLiteral("test"), DateTime::utc(c.target),
                                  PageBackOptions{.confirmEnd = c.confirmEnd}));
    EXPECT_TRUE(run.closed) << c.name;
    EXPECT_EQ(run.pages, c.pages) << c.name;
    EXPECT_EQ(run.reachedEnd, c.reachedEnd) << c.name;
    ASSERT_TRUE(run.oldest) << c.name;
    EXPECT_EQ(run.oldest->microsecondsSinceEpoch(), c.pages == 2 ? kT0 + 10 * kSecond : kT0) << c.name;
  }
}

}  // namespace
