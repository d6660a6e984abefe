// Paging and entry of the chat screen, offscreen at 1280x720 with the real
// AppController over an in-memory service. Prints each figure with its target.
//
// Older page mid-history: the list scrolled back to the middle of a
// 3,000-message chat; a page of 60 older messages is merged into the store
// (as the older load does) and the screen rebuilds and lays out, and the
// window repaints what the screen asked to repaint into its backing store.
// The figure is the time from the merge until the loop is idle: the store's
// merge, the screen's builds and that repaint, target under 4 ms. After each
// page (untimed) the backing store is compared with a fresh paint of the
// window: a page whose repaint left stale pixels is counted. The drift is how
// far the row at the viewport's top edge moved, target 0 px.
//
// The store's own share of such a page is printed too: the same pages merged
// into a chat that no screen shows. Both also as the UI thread's busy time
// alone: the merge's call and the events it handles until the loop is idle
// (the repaint among them), without the waits for the save's work on other threads.
//
// Tail scan: one run of the read marks' tail scan in a 10,000-message chat
// whose newest 20 are unread (the scans 180 ms apart on the fake clock),
// target under 200 µs.
//
// Entry settle: a chat of 3,000 whose newest 150 are unread opens; from its
// first frame until the correction rounds are over (3 s), the UI thread's
// work between two painted frames of the list, target no frame over 8.3 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/theme.h"
#include "bench_support.h"
#include "chat_bench_api.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/parts/chat_read_marks.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "bench_stats.h"

using namespace app;

namespace {

constexpr int kMidFrom = 1'200;  // the mid chat caches [1,200, 4,200); 20 pages of 60 lie before it

FrameTimingApplication& application() { return offscreenApplication<FrameTimingApplication>("chat_paging_bench"); }

// The server side of the chats: each chat's full history, paged as the
// service pages it, and each chat's unread count from it.
class ServerApi : public QuietChatApi {
 public:
  QHash<QString, QList<vcapp::ChatMessage>> history;  // oldest first

  QCoro::Task<vcapp::GetLastChatMessagesResponse> getLastChatMessages(QString chatId) override {
    const QList<vcapp::ChatMessage>& all = history[chatId];
    co_return vcapp::GetLastChatMessagesResponse{.list = all.mid(std::max<qsizetype>(0, all.size() - 30))};
  }
  QCoro::Task<vcapp::GetChatMessagesAfterDateResponse> getChatMessagesAfterDate(QString chatId, ApiDateTime date) override {
    QList<vcapp::ChatMessage> page;
    for (const vcapp::ChatMessage& m : history[chatId]) {
      if (m.created.microsecondsSinceEpoch() > date.microsecondsSinceEpoch() && page.size() < 30) page.append(m);
    }
    co_return vcapp::GetChatMessagesAfterDateResponse{.list = page};
  }
  QCoro::Task<vcapp::GetChatMessagesBeforeDateResponse> getChatMessagesBeforeDate(QString chatId, ApiDateTime date) override {
    QList<vcapp::ChatMessage> page;
    const QList<vcapp::ChatMessage>& all = history[chatId];
    for (qsizetype i = all.size() - 1; i >= 0 && page.size() < 30; --i) {
      if (all[i].created.microsecondsSinceEpoch() < date.microsecondsSinceEpoch()) page.prepend(all[i]);
    }
    co_return vcapp::GetChatMessagesBeforeDateResponse{.list = page};
  }
  QCoro::Task<vcapp::GetChatItemResponse> getChatItem(QString chatId) override {
    QCoro::Task<vcapp::GetChatItemResponse> base = QuietChatApi::getChatItem(chatId);
    vcapp::GetChatItemResponse reply = co_await std::move(base);
    for (const vcapp::ChatMessage& m : history[chatId]) reply.info->unreadCount += m.state == ChatMessageState::delivered;
    co_return reply;
  }
};

// Message i of a chat, a minute apart; incoming ones from `unreadFrom` on are delivered, not read.
ChatMessage message(const QString& chatId, int i, int unreadFrom) {
  ChatMessageFields f;
  f.id = QStringLiteral("%1-%2").arg(chatId).arg(i + 100'000);
  f.chatId = chatId;
  f.isMe = i % 3 == 0 && i < unreadFrom;
  f.userId = f.isMe ? QStringLiteral("me") : QStringLiteral("user-1");
  f.text = QStringLiteral("A message of ordinary length, number %1, with some words in it").arg(i);
  f.sentAt = DateTime::local(1'700'000'000'000'000 + qint64(i) * 60'000'000);
  f.updatedAt = f.sentAt;
  f.state = i >= unreadFrom ? ChatMessageState::delivered : ChatMessageState::read;
  return ChatMessage(f);
}

void settle() { settleEvents(); }

// Runs the event loop for the wall-clock time.
void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
}

struct Bench : ChatBenchRig<ServerApi> {

  // Chats "mid" and "store" (3,000 read), "tail" (10,000, the newest 20 unread), "entry" (3,000, the newest 150 unread).
  Bench() {
    AppData data;
    data.isLoggedIn = true;
    data.accountQrId = QStringLiteral("me");
    for (const auto& [id, unread] :
         {std::pair{"mid", 0}, std::pair{"store", 0}, std::pair{"tail", 20}, std::pair{"entry", 150}}) {
      ChatFields f;
      f.id = QString::fromLatin1(id);
      f.title = f.id;
      f.participantIds = {QStringLiteral("me"), QStringLiteral("user-1")};
      f.type = ChatType::p2P;
      f.unreadCount = unread;
      data.chats.append(Chat(f));
    }
    testing_support::runTask(repository.saveCache(data));
    serve(QStringLiteral("mid"), 0, kMidFrom + 3'000, 1 << 30);
    serve(QStringLiteral("tail"), 0, 10'000, 9'980);
    serve(QStringLiteral("entry"), 0, 3'000, 2'850);
    controller = std::make_unique<AppController>(deps);
    testing_support::runTask(controller->init());
    merge(QStringLiteral("mid"), kMidFrom, kMidFrom + 3'000, 1 << 30);
    merge(QStringLiteral("store"), kMidFrom, kMidFrom + 3'000, 1 << 30);
    merge(QStringLiteral("tail"), 0, 10'000, 9'980);
    merge(QStringLiteral("entry"), 0, 3'000, 2'850);
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(1280, 720);
    window.show();
    settle();
  }

  void serve(const QString& chatId, int from, int to, int unreadFrom) {
    for (int i = from; i < to; ++i) {
      const ChatMessage m = message(chatId, i, unreadFrom);
      vcapp::ChatMessage r;
      r.id = m->id;
      r.text = m->text;
      r.userId = m->userId;
      r.created = ApiDateTime::utc(m->sentAt.microsecondsSinceEpoch());
      r.updated = r.created;
      r.state = m->state;
      api.history[chatId].append(r);
    }
  }

  void merge(const QString& chatId, int from, int to, int unreadFrom) {
    QList<ChatMessage> list;
    for (int i = from; i < to; ++i) list.append(message(chatId, i, unreadFrom));
    testing_support::runTask(controller->mergeChatMessages(chatId, list));
  }

  // A page merged as `merge` does and the loop settled; the UI thread's busy
  // time in it (the call and the events handled) in ms.
  double mergeBusy(FrameTimingApplication& app, const QString& chatId, int from, int to) {
    QList<ChatMessage> list;
    for (int i = from; i < to; ++i) list.append(message(chatId, i, 1 << 30));
    app.busyNs = 0;
    app.paintNs = 0;
    app.timing = true;
    QElapsedTimer call;
    call.start();
    QCoro::Task<> merging = controller->mergeChatMessages(chatId, list);
    const qint64 callNs = call.nsecsElapsed();
    testing_support::runTask(std::move(merging));
    settleEvents();
    app.timing = false;
    return double(callNs + app.busyNs) / 1e6;
  }

  ChatDetailScreen* open(const QString& chatId, Clock& screenClock) {
    auto* screen = new ChatDetailScreen({.chatId = chatId}, *controller, quiet.ports(screenClock, [](const QString&) {}), &window);
    screen->setGeometry(0, 0, 1280, 720);
    screen->show();
    return screen;
  }
};

// The row at the viewport's top edge and its top.
std::pair<QString, qreal> topRow(const TimelineViewport& view) {
  for (const QString& key : view.builtKeys()) {
    const std::optional<QRectF> r = view.rowRect(key);
    if (r && r->top() <= 0.5 && r->bottom() > 0.5) return {key, r->top()};
  }
  return {};
}

}  // namespace

int main() {
  FrameTimingApplication& appInstance = application();
  Bench b;

  // ---- an older page merged mid-history ----
  {
    // The screen's own build on each change, timed by two probes around its slot of the state change.
    QElapsedTimer probe;
    probe.start();
    qint64 slotBegin = 0, slotNs = 0;
    const auto first = QObject::connect(b.controller.get(), &AppController::stateChanged, [&] { slotBegin = probe.nsecsElapsed(); });
    ChatDetailScreen* screen = b.open(QStringLiteral("mid"), b.clock);
    const auto last = QObject::connect(b.controller.get(), &AppController::stateChanged,
                                       [&] { slotNs += probe.nsecsElapsed() - slotBegin; });
    spin(1500);  // the first load and its steps
    TimelineViewport& view = *screen->viewport();
    std::vector<double> costs, drifts, builds, paints, busy;
    int stalePages = 0;
    view.jumpTo((view.maxScrollExtent() + view.minScrollExtent()) / 2);
    settle();
    for (int oldest = kMidFrom; oldest >= 60; oldest -= 60) {
      settle();
      const auto [keyBefore, topBefore] = topRow(view);
      QElapsedTimer wall;
      wall.start();
      slotNs = 0;
      busy.push_back(b.mergeBusy(appInstance, QStringLiteral("mid"), oldest - 60, oldest));
      costs.push_back(double(wall.nsecsElapsed()) / 1e6);
      paints.push_back(double(appInstance.paintNs) / 1e6);
      builds.push_back(double(slotNs) / 1e6);
      const std::optional<QRectF> after = view.rowRect(keyBefore);
      drifts.push_back(after ? std::abs(after->top() - topBefore) : 1e9);
      stalePages += !shownAsPainted(b.window);
    }
    // The store's share: the same pages merged into a chat no screen shows.
    std::vector<double> storeOnly, storeBusy;
    for (int oldest = kMidFrom; oldest >= 60; oldest -= 60) {
      QElapsedTimer wall;
      wall.start();
      storeBusy.push_back(b.mergeBusy(appInstance, QStringLiteral("store"), oldest - 60, oldest));
      storeOnly.push_back(double(wall.nsecsElapsed()) / 1e6);
    }
    QObject::disconnect(first);
    QObject::disconnect(last);
    std::printf("  of which the screen's builds: median=%.3f ms, the window's repaint: median=%.3f ms; the store's merge "
                "alone (no screen): median=%.3f ms; pages whose backing store differs from a fresh paint: %d\n",
                percentile(builds, 0.5), percentile(paints, 0.5), percentile(storeOnly, 0.5), stalePages);
    std::printf("  the UI thread's busy time alone: the page median=%.3f ms max=%.3f ms; the store's merge alone "
                "median=%.3f ms\n",
                percentile(busy, 0.5), percentile(busy, 1.0), percentile(storeBusy, 0.5));
    std::printf("%-34s pages=%zu median=%.3f ms max=%.3f ms (target < 4 ms); drift max %.1f px (target 0 px)\n",
                "older page of 60 mid-history", costs.size(), percentile(costs, 0.5), percentile(costs, 1.0),
                percentile(drifts, 1.0));
    delete screen;
    settle();
  }

  // ---- a tail scan in a 10,000-message chat ----
  {
    testing_support::FakeClock fake;
    ChatDetailScreen* screen = b.open(QStringLiteral("tail"), fake);
    for (int i = 0; i < 5; ++i) {
      (void)screen->grab();
      settle();
    }
    fake.advance(std::chrono::milliseconds(4000));
    settle();
    std::vector<double> runs;
    for (int i = 0; i < 200; ++i) {
      fake.advance(std::chrono::milliseconds(200));
      screen->fields()._unreadBlockIds.clear();
      QElapsedTimer t;
      t.start();
      screen->readMarks()._scanTailForRead();
      runs.push_back(double(t.nsecsElapsed()) / 1e3);
      settle();
    }
    std::printf("%-34s median=%.1f µs p99=%.1f µs (target < 200 µs)\n", "tail scan, 10,000 messages",
                percentile(runs, 0.5), percentile(runs, 0.99));
    delete screen;
    settle();
  }

  // ---- the entry settle's frames ----
  {
    ChatDetailScreen* screen = b.open(QStringLiteral("entry"), b.clock);
    settle();
    (void)screen->grab();  // the first frame
    settle();
    appInstance.framesMs.clear();
    appInstance.frameNs = 0;
    appInstance.timing = true;
    // A frame every 16 ms, as the display asks for them; the work in between counts to the next one.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3500) {
      const qint64 next = (t.elapsed() / 16 + 1) * 16;
      while (t.elapsed() < next) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(100);
      }
      (void)screen->grab();
    }
    appInstance.timing = false;
    const ChatScreenFields& f = screen->fields();
    const std::optional<QRectF> divider = screen->viewport()->rowRect(QStringLiteral("chat-unread-divider"));
    std::printf("%-34s frames=%zu max=%.3f ms p99=%.3f ms median=%.3f ms (target no frame over 8.3 ms); "
                "settled=%d divider top=%.1f px\n",
                "entry settle", appInstance.framesMs.size(), percentile(appInstance.framesMs, 1.0),
                percentile(appInstance.framesMs, 0.99), percentile(appInstance.framesMs, 0.5),
                int(f._initialUnreadSettled), divider ? divider->top() : -1.0);
    delete screen;
    settle();
  }
  return 0;
}
