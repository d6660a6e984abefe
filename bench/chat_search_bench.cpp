// Finding messages in the chat screen, offscreen at 1280x720, with the real
// AppController over an in-memory service that answers the screen's loads
// with nothing new, in a chat of 10,000 cached messages. Prints each figure
// with its target.
//
// A first search: the screen's results for a query not searched before (the
// memo misses), over the 10,000 messages; 50 queries after 5 for warm-up.
// Target under 5 ms. A memo hit: the same results asked again with the
// message list, query and flag unchanged (what every build of the screen
// asks while searching); target under 10 µs.
//
// A jump to a cached message 5,000 back: from the call (delivered as an
// event, as a tap would be) until the jump has settled (its re-anchoring,
// both scrolls and the flash's start), the UI thread's work between two
// display ticks 16 ms apart at which the window had painted the list, its
// own repaints included; work in a tick without such a paint goes on to the
// next frame. The window paints when the program asks (no grab by the
// benchmark: a grab paints the whole window again, a cost of the benchmark,
// not of the program). Target no frame over 8.3 ms (PELORIN_BENCH_FRAMES=1
// prints each frame).
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/theme.h"
#include "chat_bench_api.h"
#include "testing/bench_state.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/parts/chat_jumps.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "bench_stats.h"

using namespace app;

namespace {

constexpr int kMessages = 10'000;
const QString kChat = QStringLiteral("chat-0");

// The server holds the chat's 10,000 messages and pages them as the service
// does, so that the opening's loads and checks find the cache as it is.
class HistoryApi : public QuietChatApi {
 public:
  QList<vcapp::ChatMessage> history;  // oldest first
  QCoro::Task<vcapp::GetLastChatMessagesResponse> getLastChatMessages(QString) override {
    co_return vcapp::GetLastChatMessagesResponse{.list = history.mid(history.size() - 30)};
  }
  QCoro::Task<vcapp::GetChatMessagesBeforeDateResponse> getChatMessagesBeforeDate(QString, ApiDateTime date) override {
    QList<vcapp::ChatMessage> page;
    for (qsizetype i = history.size() - 1; i >= 0 && page.size() < 30; --i) {
      if (history[i].created.microsecondsSinceEpoch() < date.microsecondsSinceEpoch()) page.prepend(history[i]);
    }
    co_return vcapp::GetChatMessagesBeforeDateResponse{.list = page};
  }
};

}  // namespace

int main() {
  FrameTimingApplication& appInstance = offscreenApplication<FrameTimingApplication>("chat_search_bench");
  ChatBenchRig<HistoryApi> b;
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  data.accountName = QStringLiteral("Me");
  data.chats.append(testing_support::benchChat(0));
  testing_support::runTask(b.repository.saveCache(data));
  b.controller = std::make_unique<AppController>(b.deps);
  testing_support::runTask(b.controller->init());
  QList<ChatMessage> messages;
  for (int i = 0; i < kMessages; ++i) {
    const ChatMessage m = testing_support::benchMessage(0, i);
    messages.append(m);
    b.api.history.append(wireMessageOf(m));
  }
  testing_support::runTask(b.controller->mergeChatMessages(kChat, messages));
  kit::ThemeData::install(&b.window, kit::ThemeData::light());
  b.window.resize(1280, 720);
  b.window.setAttribute(Qt::WA_DontShowOnScreen);
  b.window.show();
  auto* screen = new ChatDetailScreen({.chatId = kChat}, *b.controller, b.quiet.ports(b.clock, [](const QString&) {}), &b.window);
  screen->setGeometry(0, 0, 1280, 720);
  screen->show();
  settleEvents();
  (void)screen->grab();
  settleEvents();
  const QList<ChatMessage> all = screen->shownMessages();
  std::printf("chat: %lld cached messages, %lld shown\n", qlonglong(b.controller->data().messages.chat(kChat).size()),
              qlonglong(all.size()));
  if (all.size() < kMessages) return 1;

  // ---- a first search and a memo hit ----
  ChatSearch& search = screen->search();
  std::vector<double> firsts, hits;
  qsizetype found = 0;
  QElapsedTimer timer;
  for (int n = 0; n < 55; ++n) {
    const QString query = QStringLiteral("NUMBER %1,").arg(n * 97 + 1);
    timer.start();
    const QList<ChatMessage> results = search._searchResults(all, query, false);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    found = results.size();
    for (int k = 0; k < 20; ++k) {
      timer.start();
      const QList<ChatMessage> again = search._searchResults(all, query, false);
      const double us = double(timer.nsecsElapsed()) / 1e3;
      if (n >= 5 && !again.isEmpty()) hits.push_back(us);
    }
    if (n >= 5) firsts.push_back(ms);
  }
  std::printf("%-36s median=%.3f ms p99=%.3f ms max=%.3f ms (target < 5 ms); last query matched %lld\n",
              "a first search of 10,000 messages", percentile(firsts, 0.5), percentile(firsts, 0.99),
              percentile(firsts, 1.0), qlonglong(found));
  std::printf("%-36s median=%.3f us p99=%.3f us (target < 10 us)\n", "a memo hit", percentile(hits, 0.5),
              percentile(hits, 0.99));

  // ---- a jump to a cached message 5,000 back ----
  // The opening's timers and repaints come to rest first (the jump starts from a quiet screen).
  for (QElapsedTimer rest; !rest.isValid() || rest.elapsed() < 1000;) {
    if (!rest.isValid()) rest.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::usleep(1000);
  }
  const QString target = all.at(all.size() - 5'001)->id;
  ChatScreenFields& f = screen->fields();
  appInstance.framesMs.clear();
  appInstance.frameNs = 0;
  appInstance.timing = true;
  QElapsedTimer wall;
  wall.start();
  QMetaObject::invokeMethod(
      screen, [&] { fireAndForget(screen->jumps()._jumpToMessage(target), QStringLiteral("bench/jump")); },
      Qt::QueuedConnection);
  while (wall.elapsed() < 3000 && (f._jumpInFlight || wall.elapsed() < 200)) {
    const qint64 next = (wall.elapsed() / 16 + 1) * 16;
    while (wall.elapsed() < next) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QThread::usleep(100);
    }
    appInstance.closeFrameAtTick();
  }
  const qint64 settledMs = wall.elapsed();
  if (qEnvironmentVariableIsSet("PELORIN_BENCH_FRAMES")) for (double ms : appInstance.framesMs) std::printf("%.2f ", ms);
  appInstance.timing = false;
  std::printf("%-36s frames=%zu max=%.3f ms p99=%.3f ms median=%.3f ms (target no frame over 8.3 ms); "
              "settled in %lld ms, reached=%d visible=%d\n",
              "a jump to a message 5,000 back", appInstance.framesMs.size(), percentile(appInstance.framesMs, 1.0),
              percentile(appInstance.framesMs, 0.99), percentile(appInstance.framesMs, 0.5), qlonglong(settledMs),
              int(f._lastJumpTargetId == target), int(screen->jumps().visibilityOf(target) != BubbleVisibility::none));
  delete screen;
  settleEvents();
  return 0;
}
