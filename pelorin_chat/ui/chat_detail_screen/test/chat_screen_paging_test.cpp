// History paging of the chat screen over the real controller: which first
// load runs, a failed first load (sheet, then "No messages yet") against a
// quiet failed older load, older pages one at a time and busy for 600 ms,
// the end of history and the head pull that clears it, the tail pull at
// 59 / 60 px once per gesture, a short list paging until it scrolls, the
// resume refresh and Ctrl+R; an older page keeps the rows built before it.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWheelEvent>

#include "app_core_kit/fire_and_forget.h"
#include "chat_screen_harness.h"
#include "minute_messages.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/parts/chat_paging.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

constexpr qint64 kPagingBaseMicros = 1768474800000000LL;  // 2026-01-15T11:00:00Z

vcapp::ChatMessage pagingMessage(int i) {
  vcapp::ChatMessage m;
  m.id = QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'));
  m.text = QStringLiteral("Message %1").arg(i);
  m.userId = QStringLiteral("u1");
  m.created = ApiDateTime::utc(kPagingBaseMicros + i * kMinuteMicros);
  m.updated = m.created;
  m.state = ChatMessageState::read;
  return m;
}

// A chat "d" whose newest `cached` of `total` server messages are in the
// document; with `quoted`, the newest one is a reply to that message.
std::string document(int total, int cached, std::optional<int> quoted = std::nullopt) {
  std::string messages;
  for (int i = total - cached; i < total; ++i) {
    const vcapp::ChatMessage m = pagingMessage(i);
    if (!messages.empty()) messages += ",";
    const std::string reply = quoted && i == total - 1
                                  ? R"(, "meta": "{\"type\": \"reply\", \"data\": {\"message_id\": \")" +
                                        pagingMessage(*quoted).id->toStdString() + R"(\"}}")"
                                  : std::string();
    messages += R"({"id": ")" + m.id->toStdString() + R"(", "chatId": "d", "userId": "u1", "text": ")" +
                m.text->toStdString() + R"(", "sentAt": ")" + m.created.toIso8601().toStdString() +
                R"(", "state": "Read")" + reply + "}";
  }
  return R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
    "chats": [{"id": "d", "title": "Dana", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T11:00:00.000Z"}],
    "messages": [)" +
         messages + "]}";
}

class ChatScreenPaging : public ChatScreenTest {
 protected:
  // The server holds `total` messages; pages before a date are its newest 30 older ones.
  void startWith(int total, int cached, std::optional<int> quoted = std::nullopt) {
    const std::string doc = document(total, cached, quoted);
    startFromJson(doc.c_str());
    serverTotal = total;
    api.GetChatMessagesBeforeDate.answer = [this](const QString&, const ApiDateTime& before) {
      calls << "api.GetChatMessagesBeforeDate";
      QList<vcapp::ChatMessage> page;
      for (int i = serverTotal - 1; i >= 0 && page.size() < 30; --i) {
        const vcapp::ChatMessage m = pagingMessage(i);
        if (m.created.microsecondsSinceEpoch() < before.microsecondsSinceEpoch()) page.prepend(m);
      }
      return vcapp::GetChatMessagesBeforeDateResponse{.list = page};
    };
    api.GetChatMessagesAfterDate.answer = [this](const QString&, const ApiDateTime&) {
      calls << "api.GetChatMessagesAfterDate";
      return vcapp::GetChatMessagesAfterDateResponse{};
    };
    api.GetLastChatMessages.answer = [this](const QString&) {
      calls << "api.GetLastChatMessages";
      QList<vcapp::ChatMessage> page;
      for (int i = std::max(0, serverTotal - 30); i < serverTotal; ++i) page.append(pagingMessage(i));
      return vcapp::GetLastChatMessagesResponse{.list = page};
    };
  }

  ChatDetailScreen* openAndLoad() {
    ChatDetailScreen* screen = open(QStringLiteral("d"));
    pumpFrame();
    pumpFrame();
    return screen;
  }

  // Starts an older load; it ends by the clock.
  void loadBefore(ChatDetailScreen* screen) {
    fireAndForget(screen->paging()._loadBefore(), QStringLiteral("test/loadBefore"));
    settle();
  }

  int count(const QString& call) const { return int(calls.count(call)); }
  int cached() const { return int(controller->chatMessagesInTimeline(QStringLiteral("d")).size()); }

  // A wheel turn on the list: positive notches go back in time.
  void wheel(ChatDetailScreen* screen, int pixels) {
    TimelineViewport* view = screen->viewport();
    QWheelEvent event(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(0, pixels), QPoint(0, pixels),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &event);
    settle();
  }

  // The wheel gesture ends after its idle pause.
  void endGesture() { advance(200ms); }

  int serverTotal = 0;
};

TEST_F(ChatScreenPaging, TheFirstLoadTakesOnlyNewerMessagesWhenTheTailIsLoadedElseTheTail) {
  startWith(40, 20);
  ChatDetailScreen* first = openAndLoad();
  EXPECT_EQ(count("api.GetLastChatMessages"), 1);
  EXPECT_EQ(count("api.GetChatMessagesAfterDate"), 0);
  EXPECT_EQ(first->paging().initialLoads(), 1);
  closeTop();
  calls.clear();
  // Opened again in this run: the tail is loaded and messages are cached.
  ChatDetailScreen* second = openAndLoad();
  EXPECT_EQ(count("api.GetLastChatMessages"), 0);
  EXPECT_EQ(count("api.GetChatMessagesAfterDate"), 1);
  EXPECT_TRUE(second->fields()._initialLoadDone);
  second->paging()._initialLoad();  // once per screen
  settle();
  EXPECT_EQ(second->paging().initialLoads(), 1);
}

TEST_F(ChatScreenPaging, AFailedFirstLoadShowsTheSheetThenNoMessages) {
  startWith(0, 0);
  api.GetLastChatMessages.answer = [](const QString&) -> vcapp::GetLastChatMessagesResponse {
    throw std::runtime_error("server down");
  };
  ChatDetailScreen* screen = open(QStringLiteral("d"));
  EXPECT_EQ(screen->listAreaWidget()->emptyState(), ChatEmptyState::loading);
  pumpFrame();
  pumpFrame();
  ASSERT_EQ(calls.filter(QStringLiteral("sheet ")).size(), 1) << calls.join(", ").toStdString();
  EXPECT_TRUE(screen->fields()._initialLoadDone);
  EXPECT_EQ(screen->listAreaWidget()->emptyState(), ChatEmptyState::noMessages);
}

TEST_F(ChatScreenPaging, AFailedOlderLoadShowsNothingAndDoesNotEndTheHistory) {
  startWith(200, 40);
  api.GetChatMessagesBeforeDate.answer = [](const QString&, const ApiDateTime&)
      -> vcapp::GetChatMessagesBeforeDateResponse { throw std::runtime_error("server down"); };
  calls.clear();
  ChatDetailScreen* again = openAndLoad();
  loadBefore(again);
  EXPECT_EQ(api.GetChatMessagesBeforeDate.calls.size(), 1u);
  advance(600ms);
  EXPECT_TRUE(calls.filter(QStringLiteral("sheet ")).isEmpty());
  EXPECT_FALSE(again->fields()._reachedOldest);
  EXPECT_FALSE(again->fields()._loadingOlder);
}

TEST_F(ChatScreenPaging, OlderPagesComeOneAtATimeBusyForAtLeast600msAndStartAtLeast300msApart) {
  startWith(500, 60);
  ChatDetailScreen* screen = openAndLoad();
  TimelineViewport* view = screen->viewport();
  calls.clear();
  api.GetChatMessagesBeforeDate.hold();
  view->jumpTo(view->maxScrollExtent());  // within 200 px of the oldest end
  settle();
  EXPECT_EQ(api.GetChatMessagesBeforeDate.waiting(), 1u);
  EXPECT_TRUE(screen->fields()._loadingOlder);
  view->jumpTo(view->maxScrollExtent() - 10);  // further scrolling while it runs
  settle();
  const size_t timers = clock->pendingTimers();
  api.GetChatMessagesBeforeDate.release();
  // The load ends by waiting out the rest of its busy time on the clock; on a loaded machine
  // the page's merge can outlast one settle, and the clock must not move before that wait starts.
  ASSERT_TRUE(settleUntil([&] { return clock->pendingTimers() > timers; }));
  EXPECT_EQ(count("api.GetChatMessagesBeforeDate"), 1);
  EXPECT_EQ(cached(), 90);
  advance(599ms);
  EXPECT_TRUE(screen->fields()._loadingOlder);  // the server answered at once
  advance(1ms);
  EXPECT_FALSE(screen->fields()._loadingOlder);

  // Whoever clears the busy flag early (the deep search), two starts stay 300 ms apart.
  loadBefore(screen);
  const size_t started = api.GetChatMessagesBeforeDate.calls.size();
  screen->fields()._loadingOlder = false;
  advance(299ms);
  loadBefore(screen);
  EXPECT_EQ(api.GetChatMessagesBeforeDate.calls.size(), started);
  advance(400ms);
  loadBefore(screen);
  EXPECT_EQ(api.GetChatMessagesBeforeDate.calls.size(), started + 1);
}

TEST_F(ChatScreenPaging, AScrollThatReachesTheOldestEndWhileAPageComesGetsTheNextPageWhenTheLoadEnds) {
  startWith(500, 60);
  ChatDetailScreen* screen = openAndLoad();
  TimelineViewport* view = screen->viewport();
  calls.clear();
  view->jumpTo(view->maxScrollExtent());  // a steady wheel reaches the oldest end
  settle();
  pumpFrame();
  ASSERT_EQ(count("api.GetChatMessagesBeforeDate"), 1);
  ASSERT_EQ(cached(), 90);
  view->jumpTo(view->maxScrollExtent());  // and goes on through the page to its new oldest end while the load is busy
  settle();
  EXPECT_EQ(count("api.GetChatMessagesBeforeDate"), 1);
  // The load ends with the list standing at its oldest end, where no scroll update comes: the next page is asked
  // for (after the frame the load's end asks for, however many turns the load takes on a busy machine).
  advance(600ms);
  ASSERT_TRUE(settleUntil([&] {
    pumpFrame();
    return count("api.GetChatMessagesBeforeDate") >= 2 && cached() >= 120;
  }));
  EXPECT_EQ(count("api.GetChatMessagesBeforeDate"), 2);
  EXPECT_EQ(cached(), 120);
}

TEST_F(ChatScreenPaging, AnOlderPageKeepsTheBuiltRowsAndGivesAQuoteItsMessage) {
  startWith(500, 60, 420);  // the newest quotes a message of the next older page
  ChatDetailScreen* screen = openAndLoad();
  TimelineViewport* view = screen->viewport();
  const QString quoting = QStringLiteral("msg-s0499");
  const auto bubble = [view](const QString& key) { return dynamic_cast<const MessageBubbleRow*>(view->builtRow(key).first); };
  ASSERT_TRUE(bubble(quoting));
  EXPECT_FALSE(bubble(quoting)->inputs().replyTarget.has_value());
  api.GetChatMessagesBeforeDate.hold();
  loadBefore(screen);  // the load's start builds the screen too
  const QStringList builtBefore = view->builtKeys();
  ASSERT_GT(builtBefore.size(), 2);
  const qint64 created = view->rowsCreated();

  api.GetChatMessagesBeforeDate.release();
  ASSERT_TRUE(settleUntil([&] { return cached() == 90; }));
  // Only the quoting bubble is made again, now with its message; the page lies above the built rows.
  ASSERT_TRUE(bubble(quoting));
  ASSERT_TRUE(bubble(quoting)->inputs().replyTarget.has_value());
  EXPECT_EQ((*bubble(quoting)->inputs().replyTarget)->id, QStringLiteral("s0420"));
  EXPECT_EQ(view->builtKeys().size(), builtBefore.size());
  EXPECT_EQ(view->rowsCreated() - created, 1);

  // Another selection is no older page: every built row is made again.
  const qint64 beforeSelection = view->rowsCreated();
  screen->fields()._selectedIds = {QStringLiteral("s0498")};
  screen->rebuild();
  EXPECT_GE(view->rowsCreated() - beforeSelection, view->builtRowCount());
}

TEST_F(ChatScreenPaging, NothingOlderSetsReachedOldestAndA60pxHeadPullLoadsAgain) {
  startWith(40, 40);  // everything is cached: the server has nothing older
  ChatDetailScreen* screen = openAndLoad();
  TimelineViewport* view = screen->viewport();
  view->jumpTo(view->maxScrollExtent());
  settle();
  advance(600ms);
  EXPECT_TRUE(screen->fields()._reachedOldest);
  calls.clear();
  view->jumpTo(view->maxScrollExtent() - 50);
  view->jumpTo(view->maxScrollExtent());
  advance(600ms);
  EXPECT_EQ(count("api.GetChatMessagesBeforeDate"), 0);

  wheel(screen, 59);  // past the oldest end
  EXPECT_EQ(screen->paging().pullState(), (PullState{59, false}));
  EXPECT_EQ(count("api.GetChatMessagesBeforeDate"), 0);
  wheel(screen, 1);
  EXPECT_EQ(count("api.GetChatMessagesBeforeDate"), 1);
  EXPECT_TRUE(screen->paging().pullState().busy);
  endGesture();
  advance(600ms);
  EXPECT_FALSE(screen->paging().pullState().busy);
  EXPECT_TRUE(screen->fields()._reachedOldest);  // still nothing older
}

TEST_F(ChatScreenPaging, ATailPullFiresAt60pxOncePerGesture) {
  startWith(40, 40);
  ChatDetailScreen* screen = openAndLoad();
  calls.clear();
  wheel(screen, -59);  // past the newest end
  EXPECT_EQ(screen->paging().pullState(), (PullState{59, false}));
  endGesture();
  EXPECT_EQ(screen->paging().pullState(), (PullState{0, false}));
  EXPECT_EQ(count("api.GetChatMessagesAfterDate"), 0);

  wheel(screen, -40);
  wheel(screen, -40);
  wheel(screen, -300);  // the pull goes on
  EXPECT_EQ(count("api.GetChatMessagesAfterDate"), 1);
  EXPECT_EQ(count("api.GetLastChatMessages"), 1);  // after a newer page, the tail
  EXPECT_TRUE(screen->paging().pullState().busy);
  EXPECT_TRUE(screen->fields()._loadingNewer);
  endGesture();
  advance(600ms);
  EXPECT_EQ(screen->paging().pullState(), (PullState{0, false}));
  EXPECT_FALSE(screen->fields()._loadingNewer);

  wheel(screen, -60);  // the next gesture fires again
  EXPECT_EQ(count("api.GetChatMessagesAfterDate"), 2);
}

TEST_F(ChatScreenPaging, AShortListPagesUntilItScrollsOrTheHistoryEndsAndAgainAfterAResize) {
  startWith(1000, 3);
  api.GetLastChatMessages.answer = [](const QString&) {  // a short newest page
    return vcapp::GetLastChatMessagesResponse{.list = QList<vcapp::ChatMessage>{pagingMessage(998), pagingMessage(999)}};
  };
  ChatDetailScreen* screen = openAndLoad();
  for (int i = 0; i < 20; ++i) {
    pumpFrame();
    advance(600ms);
  }
  TimelineViewport* view = screen->viewport();
  const int pages = count("api.GetChatMessagesBeforeDate");
  EXPECT_GE(pages, 1);
  EXPECT_GT(view->maxScrollExtent() - view->minScrollExtent(), 200);
  EXPECT_FALSE(screen->fields()._reachedOldest);
  // Once it scrolls, no more pages come by themselves.
  for (int i = 0; i < 3; ++i) {
    pumpFrame();
    advance(600ms);
  }
  EXPECT_EQ(count("api.GetChatMessagesBeforeDate"), pages);

  // A much taller window is short again.
  window->resize(900, 700 + int(view->maxScrollExtent()) + 400);
  navigator->setGeometry(window->rect());
  pumpFrame();
  emit lifecycle.metricsChanged();
  pumpFrame();
  advance(600ms);
  EXPECT_GT(count("api.GetChatMessagesBeforeDate"), pages);
}

TEST_F(ChatScreenPaging, AHistoryShorterThanTheViewportPagesToItsEndOnly) {
  startWith(5, 2);
  ChatDetailScreen* tiny = openAndLoad();
  for (int i = 0; i < 6; ++i) {
    pumpFrame();
    advance(600ms);
  }
  EXPECT_TRUE(tiny->fields()._reachedOldest);
  EXPECT_EQ(cached(), 5);
  const int asked = count("api.GetChatMessagesBeforeDate");
  emit lifecycle.metricsChanged();
  pumpFrame();
  advance(600ms);
  EXPECT_EQ(count("api.GetChatMessagesBeforeDate"), asked);
}

TEST_F(ChatScreenPaging, ResumeRefreshesOnlyWhenIdleLoadedAndOnTop) {
  startWith(40, 40);
  api.GetChatMessagesAfterDate.hold();
  ChatDetailScreen* screen = open(QStringLiteral("d"));
  pumpFrame();
  pumpFrame();
  ASSERT_TRUE(screen->fields()._initialLoadDone);
  calls.clear();

  emit lifecycle.resumed();
  settle();
  EXPECT_TRUE(screen->paging().pullState().busy);
  EXPECT_EQ(api.GetChatMessagesAfterDate.waiting(), 1u);
  emit lifecycle.resumed();  // a load runs
  settle();
  EXPECT_EQ(api.GetChatMessagesAfterDate.waiting(), 1u);
  api.GetChatMessagesAfterDate.release();
  advance(600ms);
  EXPECT_FALSE(screen->paging().pullState().busy);

  // Another route above the chat.
  navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
  settle();
  emit lifecycle.resumed();
  settle();
  EXPECT_FALSE(screen->paging().pullState().busy);
  EXPECT_EQ(api.GetChatMessagesAfterDate.calls.size(), 1u);
}

TEST_F(ChatScreenPaging, ResumeBeforeTheFirstLoadEndsDoesNothing) {
  startWith(40, 40);
  api.GetLastChatMessages.hold();
  ChatDetailScreen* screen = open(QStringLiteral("d"));
  pumpFrame();
  ASSERT_FALSE(screen->fields()._initialLoadDone);
  emit lifecycle.resumed();
  settle();
  EXPECT_FALSE(screen->paging().pullState().busy);
  EXPECT_TRUE(api.GetChatMessagesAfterDate.calls.empty());
  api.GetLastChatMessages.release();
  settle();
}

// Ctrl+R's action (the key itself reaches it through the composer, whose tests press it).
TEST_F(ChatScreenPaging, TheNewerLoadOfCtrlRRunsWithoutThePullSpinner) {
  startWith(40, 40);
  ChatDetailScreen* screen = openAndLoad();
  calls.clear();
  api.GetChatMessagesAfterDate.hold();
  fireAndForget(screen->paging()._pullToRefreshAfter(), QStringLiteral("test/pullToRefreshAfter"));
  settle();
  EXPECT_TRUE(screen->fields()._loadingNewer);
  EXPECT_EQ(screen->paging().pullState(), (PullState{0, false}));
  EXPECT_EQ(api.GetChatMessagesAfterDate.waiting(), 1u);
  api.GetChatMessagesAfterDate.release();
  advance(600ms);
  EXPECT_FALSE(screen->fields()._loadingNewer);
}

}  // namespace
}  // namespace app::test
