// The chat screen over a store of 200 chats and 50,000 cached messages, the
// open chat holding 3,000 of them, offscreen at 1280x720, with the real
// AppController over an in-memory service that answers the screen's loads
// with nothing new. Prints each figure with its target.
//
// Another chat's change: an incoming message merged into one of the other
// 199 chats while the screen is open. The figure is the UI-thread time the
// screen spends on it: its slot of the state change (timed by two probes
// connected just before and just after the screen's own) plus every event
// delivered to the screen and its children until the loop is idle (its
// posted rebuilds, timers and paints; timed in QApplication::notify).
// Target under 0.3 ms.
//
// Open and close: the screen made for the chat, shown, its after-frame work
// and loads run to the end, then closed and deleted; 100 times, after 5 for
// warm-up. The heap in use (mallinfo2) after against before, target within
// 1 MB; and the listeners left on the controller and the ports, target none.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <vector>

#include "app/shell_slots.h"
#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/theme.h"
#include "bench_support.h"
#include "chat_bench_api.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "testing/bench_state.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/global_key_handlers.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "bench_stats.h"

using namespace app;

namespace {

constexpr int kChats = 200;
constexpr int kMessages = 50'000;
constexpr int kOpenChatMessages = 3'000;
const QString kOpenChat = QStringLiteral("chat-0");

// Times the events delivered to the objects under `root` (outermost only).
class TimingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  QObject* root = nullptr;
  qint64 spentNs = 0;
  std::map<int, qint64> byType;  // event type -> ns
  std::map<QByteArray, std::pair<qint64, int>> paintsByClass;  // class -> ns, count

  bool notify(QObject* receiver, QEvent* event) override {
    if (!root || _inside || !under(receiver)) return QApplication::notify(receiver, event);
    _inside = true;
    QElapsedTimer timer;
    timer.start();
    const bool done = QApplication::notify(receiver, event);
    const qint64 spent = timer.nsecsElapsed();
    spentNs += spent;
    byType[int(event->type())] += spent;
    if (event->type() == QEvent::Paint) {
      auto& [ns, count] = paintsByClass[receiver->metaObject()->className()];
      ns += spent;
      ++count;
    }
    _inside = false;
    return done;
  }

 private:
  bool under(const QObject* o) const {
    for (; o; o = o->parent()) {
      if (o == root) return true;
    }
    return false;
  }
  bool _inside = false;
};

TimingApplication& application() { return offscreenApplication<TimingApplication>("chat_screen_bench"); }

using QuietApi = QuietChatApi;

// The other 199 chats with 47,000 messages go into the saved document; the
// open chat's 3,000 are merged after the start (the saved cache keeps only
// the newest 300 of a chat, as if the user had scrolled back through them).
AppData savedDocument() {
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  QList<ChatMessage> messages;
  const int others = kMessages - kOpenChatMessages;
  for (int chat = 0; chat < kChats; ++chat) {
    Chat c = testing_support::benchChat(chat);
    if (chat == 0) c = c.copyWith({.unreadCount = 40});
    data.chats.append(c);
    if (chat == 0) continue;
    const int count = others / (kChats - 1) + (chat <= others % (kChats - 1) ? 1 : 0);
    for (int i = 0; i < count; ++i) messages.append(testing_support::benchMessage(chat, i));
  }
  data.messages = MessageCache::fromFlat(messages);
  return data;
}

size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void settle() { settleEvents(); }

struct Bench : ChatBenchRig<QuietApi> {
  int joins = 0;

  Bench() {
    testing_support::runTask(repository.saveCache(savedDocument()));
    controller = std::make_unique<AppController>(deps);
    testing_support::runTask(controller->init());
    QList<ChatMessage> open;
    for (int i = 0; i < kOpenChatMessages; ++i) open.append(testing_support::benchMessage(0, i));
    testing_support::runTask(controller->mergeChatMessages(kOpenChat, open));
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(1280, 720);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    settle();
  }

  ChatDetailScreen* open() {
    auto* screen = new ChatDetailScreen({.chatId = kOpenChat}, *controller, quiet.ports(clock, [this](const QString&) { ++joins; }), &window);
    screen->setGeometry(0, 0, 1280, 720);
    screen->show();
    settle();
    return screen;
  }

  void close(ChatDetailScreen* screen) {
    delete screen;
    settle();
  }

  // The saves the opens started (serialised off the UI thread) written out
  // and the freed memory given back: until the heap in use holds still.
  void quiesce() {
    size_t last = 0;
    for (int i = 0; i < 40; ++i) {
      QThread::msleep(50);
      settle();
      writer.flushAll();
      settle();
      malloc_trim(0);
      const size_t now = heapInUse();
      if (i > 2 && (now > last ? now - last : last - now) < 16 * 1024) return;
      last = now;
    }
  }

  // Listeners on the controller and the ports that a screen could leave.
  int listeners() const {
    return test::SignalReceivers::of(controller.get(), SIGNAL(stateChanged())) + quiet.listeners() +
           GlobalKeyHandlers::count() + (ShellSlots::activeChatEscHandler ? 1 : 0);
  }

  void incoming(int n) {
    const QString chatId = QStringLiteral("chat-%1").arg(1 + n % (kChats - 1));
    ChatMessageFields f;
    f.id = QStringLiteral("in-%1").arg(n);
    f.chatId = chatId;
    f.userId = QStringLiteral("user-1");
    f.text = QStringLiteral("hello %1").arg(n);
    f.sentAt = DateTime::local(1'800'000'000'000'000 + qint64(n) * 1'000'000);
    f.updatedAt = f.sentAt;
    f.state = ChatMessageState::created;
    testing_support::runTask(controller->mergeChatMessages(chatId, {ChatMessage(f)}));
  }
};

}  // namespace

int main() {
  TimingApplication& appInstance = application();
  Bench b;
  std::printf("state: %d chats, %lld cached messages, the open chat %lld of them\n",
              int(b.controller->data().chats.size()), qlonglong(b.controller->data().messages.size()),
              qlonglong(b.controller->data().messages.chat(kOpenChat).size()));

  // ---- another chat's change ----
  QElapsedTimer clock;
  clock.start();
  qint64 slotBegin = 0, slotNs = 0;
  QObject::connect(b.controller.get(), &AppController::stateChanged, [&] { slotBegin = clock.nsecsElapsed(); });
  ChatDetailScreen* screen = b.open();
  QObject::connect(b.controller.get(), &AppController::stateChanged, [&] { slotNs += clock.nsecsElapsed() - slotBegin; });
  appInstance.root = screen;
  // The published states, counted at the signal (the screen skips the build of a change that is not its chat's).
  int publishedStates = 0;
  QObject::connect(b.controller.get(), &AppController::stateChanged, [&] { ++publishedStates; });
  std::vector<double> slot, events, perChange;
  int changes = 0;
  for (int n = 0; n < 300; ++n) {
    appInstance.spentNs = 0;
    slotNs = 0;
    const int before = publishedStates;
    b.incoming(n);
    settle();
    const int published = publishedStates - before;
    if (n < 20 || published == 0) continue;  // warm-up
    changes += published;
    slot.push_back(double(slotNs) / 1e6 / published);
    events.push_back(double(appInstance.spentNs) / 1e6 / published);
    perChange.push_back(slot.back() + events.back());
  }
  appInstance.root = nullptr;
  std::vector<std::pair<qint64, int>> types;
  for (const auto& [type, ns] : appInstance.byType) types.push_back({ns, type});
  std::sort(types.rbegin(), types.rend());
  std::printf("events by type (QEvent::Type, share of the screen's event time):");
  qint64 all = 0;
  for (const auto& t : types) all += t.first;
  for (size_t i = 0; i < std::min<size_t>(types.size(), 5); ++i) {
    std::printf(" %d=%.0f%%", types[i].second, 100.0 * double(types[i].first) / double(std::max<qint64>(all, 1)));
  }
  std::printf("\n");
  std::vector<std::pair<qint64, QByteArray>> painted;
  for (const auto& [name, entry] : appInstance.paintsByClass) painted.push_back({entry.first, name});
  std::sort(painted.rbegin(), painted.rend());
  std::printf("paints by widget class (ms and paints per state change):");
  for (size_t i = 0; i < std::min<size_t>(painted.size(), 6); ++i) {
    const auto& entry = appInstance.paintsByClass[painted[i].second];
    std::printf(" %s=%.3f/%.1f", painted[i].second.constData(), double(entry.first) / 1e6 / changes, double(entry.second) / changes);
  }
  std::printf("\n");
  std::printf("%-34s median=%.3f ms p99=%.3f ms max=%.3f ms (target < 0.3 ms); its slot median=%.3f ms p99=%.3f ms, "
              "its events median=%.3f ms p99=%.3f ms; %.2f state changes per incoming message\n",
              "another chat's state change", percentile(perChange, 0.5), percentile(perChange, 0.99),
              percentile(perChange, 1.0), percentile(slot, 0.5), percentile(slot, 0.99), percentile(events, 0.5),
              percentile(events, 0.99), double(changes) / 280.0);
  b.close(screen);

  // ---- open and close ----
  const int listenersBefore = b.listeners();
  ChatDetailScreen* probe = b.open();
  const int listenersOpen = b.listeners() - listenersBefore;  // what the count sees of one open screen
  b.close(probe);
  for (int i = 0; i < 5; ++i) b.close(b.open());
  b.quiesce();
  const size_t heapBefore = heapInUse();
  const int joinsBefore = b.joins;
  QElapsedTimer cycles;
  cycles.start();
  for (int i = 0; i < 100; ++i) b.close(b.open());
  const double perCycle = double(cycles.elapsed()) / 100.0;
  b.quiesce();
  const size_t heapAfter = heapInUse();
  const double grewKb = (double(heapAfter) - double(heapBefore)) / 1024.0;
  std::printf("%-34s heap grew %.1f KB (target within 1024 KB), listeners left %d (target 0; %d while one is open), "
              "joins %d, %.1f ms a cycle\n",
              "open and close 100 times", grewKb, b.listeners() - listenersBefore, listenersOpen, b.joins - joinsBefore,
              perCycle);
  if (!b.api.unscriptedCalls.isEmpty()) {
    std::printf("calls the bench's service does not answer: %s\n", qPrintable(b.api.unscriptedCalls.join(QStringLiteral(", "))));
  }
  return 0;
}
