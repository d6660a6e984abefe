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
//
// Read echoes during the glide: the open chat with its newest 200 messages
// unread and incoming, the screen open on its own fake clock, its read marks
// held by the service (the server's echoes may come before its answer); then
// the list glides down to its resting offset as the entry glide does (320 ms,
// ease-out cubic, a frame every 16 ms) while the 200 read echoes come through
// the realtime handlers as the socket brings them: 20 a frame over ten frames,
// in one turn or each in a turn of its own, and all 200 in one turn. The figures: the UI thread's processor time of each
// frame (the echoes of the frame, the animation tick, the builds and paints
// they cause, until the loop is idle), target under 16 ms each; and whether
// the offset moved on every frame of the glide, target every frame.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <qcorosignal.h>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/theme.h"
#include "bench_stats.h"
#include "bench_support.h"
#include "chat_bench_api.h"
#include "data/app_repository/app_repository.h"
#include "domain/realtime/socket_io_service.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "testing/bench_state.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "thread_cpu_time.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/global_key_handlers.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "ui/shell/shell_slots.h"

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

// The screen's loads answered with nothing new (the tail load with `tail`);
// read marks wait, while `holdReads` is on, until `releaseReads` fires.
class HeldReadsApi : public TailChatApi {
 public:
  bool holdReads = false;
  QTimer releaseReads;
  QCoro::Task<vcapp::SetChatMessagesStateResponse> setChatMessagesState(QStringList, ChatMessageState) override {
    if (holdReads) co_await qCoro(&releaseReads, &QTimer::timeout);
    co_return vcapp::SetChatMessagesStateResponse{};
  }
};

constexpr qint64 kAccountInternalId = 1001;

// The other 199 chats with 47,000 messages go into the saved document; the
// open chat's 3,000 are merged after the start (the saved cache keeps only
// the newest 300 of a chat, as if the user had scrolled back through them).
AppData savedDocument(int unreadTail) {
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  data.accountInternalId = kAccountInternalId;
  QList<ChatMessage> messages;
  const int others = kMessages - kOpenChatMessages;
  for (int chat = 0; chat < kChats; ++chat) {
    Chat c = testing_support::benchChat(chat);
    if (chat == 0) c = c.copyWith({.unreadCount = unreadTail > 0 ? unreadTail : 40});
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

SocketIoService::Deps socketDeps(Clock& clock) {
  SocketIoService::Deps d;
  d.clock = &clock;
  return d;
}

RealtimeChatHandlers::Deps handlerDeps(SocketIoService& socket, Clock& clock) {
  RealtimeChatHandlers::Deps d;
  d.socket = &socket;
  d.clock = &clock;
  return d;
}

// The open chat's newest `unreadTail` messages are incoming and not yet read.
struct Bench : ChatBenchRig<HeldReadsApi> {
  SocketIoService socket{socketDeps(clock)};
  RealtimeChatHandlers handlers{handlerDeps(socket, clock)};
  int joins = 0;

  explicit Bench(int unreadTail = 0) {
    testing_support::runTask(repository.saveCache(savedDocument(unreadTail)));
    deps.realtime = &handlers;
    controller = std::make_unique<AppController>(deps);
    handlers.attach(controller.get());
    testing_support::runTask(controller->init());
    QList<ChatMessage> open;
    for (int i = 0; i < kOpenChatMessages; ++i) {
      ChatMessageFields f = *testing_support::benchMessage(0, i);
      if (i >= kOpenChatMessages - unreadTail) {
        f.isMe = false;
        f.state = ChatMessageState::delivered;
      }
      open.append(ChatMessage(f));
    }
    // The tail load brings the newest page as cached, so that it prunes nothing.
    if (unreadTail > 0)
      for (qsizetype i = open.size() - 50; i < open.size(); ++i) api.tail.append(wireMessageOf(open[i]));
    testing_support::runTask(controller->mergeChatMessages(kOpenChat, open));
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(1280, 720);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    settle();
  }

  ChatDetailScreen* open() { return open(clock); }
  ChatDetailScreen* open(Clock& screenClock) {
    auto* screen = new ChatDetailScreen({.chatId = kOpenChat}, *controller, quiet.ports(screenClock, [this](const QString&) { ++joins; }), &window);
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

  // The socket's read echo of one of the open chat's messages, read by this account.
  void readEcho(const QString& messageId) {
    handlers.onChatMessageAction({{"chat_id", kOpenChat.toStdString()},
                                  {"action", "messageread"},
                                  {"message_id", messageId.toStdString()},
                                  {"action_user_id", kAccountInternalId}});
  }
};

struct GlideFigures {
  std::vector<double> framesMs;  // the UI thread's processor time of each frame
  int frames = 0;
  int stillFrames = 0;     // frames of the glide in which the offset did not move
  bool completed = false;  // the glide reached its target, not cut short
  int echoed = 0;          // the unread messages when the glide started, each echoed once
  int unreadLeft = 0;      // of those, messages still not read after the echoes
  int published = 0;       // states the observers were told of during the glide
};

// One glide with `perFrame` echoes delivered in each frame: in one turn, or
// each in a turn of its own (as socket reads come one by one).
GlideFigures glideUnderEchoes(int perFrame, bool turnEach) {
  constexpr int kUnread = 200;
  Bench b(kUnread);
  b.api.holdReads = true;
  testing_support::FakeClock screenClock;
  ChatDetailScreen* screen = b.open(screenClock);
  // The entry runs to its end: its settles, the read suppression, the marks sent (and held).
  for (int i = 0; i < 250; ++i) {
    screenClock.advance(std::chrono::milliseconds(16));
    settle();
  }
  TimelineViewport& view = *screen->viewport();
  QStringList unread;
  for (const ChatMessage& m : b.controller->chatMessagesInTimeline(kOpenChat))
    if (!m->isMe && m->state != ChatMessageState::read) unread.append(m->id);
  // From a screen's height above where the list rests down to it, as the glide runs.
  const qreal rest = view.offset();
  view.jumpTo(std::min(view.maxScrollExtent(), rest + 720));
  settle();
  bool completed = false;
  QObject::connect(&view, &TimelineViewport::animationEnded, [&completed](bool done) { completed = done; });
  int published = 0;
  QObject::connect(b.controller.get(), &AppController::stateChanged, [&published] { ++published; });
  GlideFigures out;
  view.animateTo(rest, std::chrono::milliseconds(320), QEasingCurve(QEasingCurve::OutCubic));
  qsizetype sent = 0;
  while (view.isAnimating()) {
    const qreal before = view.offset();
    const double cpu0 = threadCpuMs();
    for (int i = 0; i < perFrame && sent < unread.size(); ++i) {
      b.readEcho(unread[sent++]);
      if (turnEach) settle();
    }
    screenClock.advance(std::chrono::milliseconds(16));
    settle();
    out.framesMs.push_back(threadCpuMs() - cpu0);
    ++out.frames;
    if (view.isAnimating() && std::abs(view.offset() - before) < 0.01) ++out.stillFrames;
  }
  out.completed = completed;
  out.published = published;
  out.echoed = int(unread.size());
  const QSet<QString> echoed(unread.cbegin(), unread.cend());
  for (const ChatMessage& m : b.controller->chatMessagesInTimeline(kOpenChat))
    out.unreadLeft += echoed.contains(m->id) && m->state != ChatMessageState::read ? 1 : 0;
  b.api.releaseReads.start(0);
  settle();
  b.close(screen);
  return out;
}

void printGlide(const char* name, const GlideFigures& g) {
  std::printf("%-34s frames=%d median=%.2f ms worst=%.2f ms (target every frame < 16 ms); offset still in %d of "
              "%d frames (target 0), glide %s; %d states published, %d of the %d echoed left unread\n",
              name, g.frames, percentile(g.framesMs, 0.5), percentile(g.framesMs, 1.0), g.stillFrames, g.frames,
              g.completed ? "completed" : "cut short", g.published, g.unreadLeft, g.echoed);
}

}  // namespace

int main() {
  TimingApplication& appInstance = application();
  // ---- read echoes during the glide ----
  printGlide("200 read echoes, 20 a turn", glideUnderEchoes(20, false));
  printGlide("200 read echoes, 20 turns a frame", glideUnderEchoes(20, true));
  printGlide("200 read echoes in one turn", glideUnderEchoes(200, false));
  if (qEnvironmentVariableIsSet("BENCH_GLIDE_ONLY")) return 0;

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
