// Selection in the chat screen over one chat of 10,000 cached messages,
// offscreen at 1280x720, with the real AppController over an in-memory
// service that answers the screen's loads with nothing new, and the program's
// composer. Prints each figure with its target.
//
// A selection tap: a press and release of the primary button on a visible
// bubble while messages are selected, through the tap decision, the
// selection's rebuild of the screen and its bars, until the event loop is
// idle: the window (shown, so its backing store is real) has painted what the
// tap dirtied in its update request. That is the tap's one frame; the bench
// counts the list's paints in it and how much of the list they covered, and
// after each tap (untimed) compares the backing store with a fresh paint of
// the window, counting taps that left stale pixels. The taps go in rounds
// over three visible bubbles A, B and C with A selected: B (one to two
// selected), C (two to three), C, B (two to one), A (the last one: selection
// mode ends, the composer comes back in place of the bar, the check marks go
// and the whole list repaints); A is selected again between rounds, untimed.
// 200 taps after 20 for warm-up. Target under 4 ms each. The UI thread's CPU
// time in the same taps is given too: on a loaded machine the wall time also
// holds the waits for a CPU.
//
// Copying the selection: 1,000 selected messages copied as labelled,
// stamped blocks onto the clipboard (the text alone, and the whole action
// with the end of selection mode). 30 runs after 3 for warm-up. Target under
// 20 ms.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/theme.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "chat_bench_api.h"
#include "state/app_controller/app_controller.h"
#include "testing/bench_state.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/actions/selection_bar_rules.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "bench_stats.h"
#include "thread_cpu_time.h"

using namespace app;

namespace {

constexpr int kMessages = 10'000;
const QString kChat = QStringLiteral("chat-0");

void settle() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// The visible message bubbles: their centres in viewport coordinates and their messages.
struct Bubble {
  QPoint at;
  QString id;
};

QList<Bubble> visibleBubbles(TimelineViewport& viewport) {
  QList<Bubble> out;
  viewport.ensureLayout();
  for (const QString& key : viewport.builtKeys()) {
    const auto [row, layout] = viewport.builtRow(key);
    const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
    const std::optional<QRectF> rect = viewport.rowRect(key);
    if (!bubble || !layout || !rect) continue;
    const QPointF centre = bubbleGeometry(*layout).bubble.translated(rect->topLeft()).center();
    if (viewport.rect().contains(centre.toPoint())) out.append({centre.toPoint(), bubble->message()->id});
  }
  return out;
}

// The paints a widget receives and the area they cover.
class PaintCount : public QObject {
 public:
  int paints = 0;
  qint64 area = 0;
  void reset() { paints = 0, area = 0; }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    ++paints;
    for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) area += qint64(r.width()) * r.height();
    return false;
  }
};

void tapAt(QWidget* viewport, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &release);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AtomicFileWriter writer;
  AppRepository repository{prefs, nullptr, dir.path(), writer};
  TailChatApi api;
  PresentActivation auth;
  RealClock clock;
  AppControllerDeps deps;
  deps.api = &api;
  deps.repository = &repository;
  deps.clock = &clock;
  deps.auth = &auth;
  deps.preferences = &prefs;
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  data.accountName = QStringLiteral("Me");
  // The open chat and one more with a few messages, as the saved document has them.
  data.chats.append(testing_support::benchChat(0));
  data.chats.append(testing_support::benchChat(1));
  QList<ChatMessage> other;
  for (int i = 0; i < 20; ++i) other.append(testing_support::benchMessage(1, i));
  data.messages = MessageCache::fromFlat(other);
  testing_support::runTask(repository.saveCache(data));
  AppController controller(deps);
  testing_support::runTask(controller.init());
  QList<ChatMessage> messages;
  for (int i = 0; i < kMessages; ++i) messages.append(testing_support::benchMessage(0, i));
  for (int i = kMessages - 50; i < kMessages; ++i) api.tail.append(wireMessageOf(messages.at(i)));
  testing_support::runTask(controller.mergeChatMessages(kChat, messages));

  QWidget window;
  kit::ThemeData::install(&window, kit::ThemeData::light());
  window.resize(1280, 720);
  window.show();
  composer::installChatComposer({.clock = &clock});
  test::QuietPorts quiet;
  auto* screen = new ChatDetailScreen({.chatId = kChat}, controller, quiet.ports(clock, [](const QString&) {}), &window);
  screen->setGeometry(0, 0, 1280, 720);
  screen->show();
  settle();
  (void)screen->grab();
  settle();
  std::printf("chat: %lld cached messages, %lld shown\n", qlonglong(controller.data().messages.chat(kChat).size()),
              qlonglong(screen->shownMessages().size()));
  std::fflush(stdout);
  if (screen->shownMessages().isEmpty()) return 1;

  // ---- a selection tap ----
  TimelineViewport& viewport = *screen->viewport();
  const QList<Bubble> bubbles = visibleBubbles(viewport);
  if (bubbles.size() < 3) {
    std::printf("fewer than three visible bubbles\n");
    return 1;
  }
  struct Kind {
    const char* name;
    std::vector<double> ms;
  };
  Kind several{"two to three and back"}, single{"one to two and back"}, last{"the last one (selection ends)"};
  std::vector<double> taps, tapsCpu, listShares;
  int mostPaints = 0, stale = 0;
  PaintCount listPaints;
  viewport.installEventFilter(&listPaints);
  const double listArea = double(viewport.width()) * viewport.height();
  QElapsedTimer timer;
  for (int n = 0; n < 220; ++n) {
    const int round = n / 5;
    const Bubble& a = bubbles.at(round % bubbles.size());
    const Bubble& b = bubbles.at((round + 1) % bubbles.size());
    const Bubble& c = bubbles.at((round + 2) % bubbles.size());
    const Bubble* order[5] = {&b, &c, &c, &b, &a};
    if (n % 5 == 0) {
      screen->selection().toggle(a.id);
      settle();
    }
    const int before = int(screen->fields()._selectedIds.size());
    listPaints.reset();
    const double cpuFrom = threadCpuMs();
    timer.start();
    tapAt(&viewport, order[n % 5]->at);
    settle();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double cpuMs = threadCpuMs() - cpuFrom;
    const int after = int(screen->fields()._selectedIds.size());
    if (std::abs(after - before) != 1) {
      std::printf("tap %d did not toggle a selection (%d to %d selected)\n", n, before, after);
      return 1;
    }
    const int paints = listPaints.paints;
    const double share = double(listPaints.area) / listArea;
    if (!shownAsPainted(window)) ++stale;
    if (n < 20) continue;
    taps.push_back(ms);
    tapsCpu.push_back(cpuMs);
    listShares.push_back(share);
    mostPaints = std::max(mostPaints, paints);
    (after == 0 ? last : std::min(before, after) == 1 ? single : several).ms.push_back(ms);
  }
  std::printf("%-36s median=%.3f ms p99=%.3f ms max=%.3f ms (target < 4 ms); %lld bubbles tapped in turn\n",
              "a selection tap to its painted frame", percentile(taps, 0.5), percentile(taps, 0.99), percentile(taps, 1.0),
              qlonglong(bubbles.size()));
  std::printf("  %-34s median=%.3f ms p99=%.3f ms max=%.3f ms\n", "the UI thread's CPU time in them", percentile(tapsCpu, 0.5),
              percentile(tapsCpu, 0.99), percentile(tapsCpu, 1.0));
  for (const Kind* kind : {&several, &single, &last})
    std::printf("  %-34s median=%.3f ms max=%.3f ms (%zu taps)\n", kind->name, percentile(kind->ms, 0.5),
                percentile(kind->ms, 1.0), kind->ms.size());
  std::printf("  %-34s at most %d paint of the list per tap, covering median %.0f%% max %.0f%% of it; %d of %d taps "
              "left stale pixels (target 0)\n",
              "the frames:", mostPaints, 100 * percentile(listShares, 0.5), 100 * percentile(listShares, 1.0), stale, 220);
  // For scale: the screen's build with nothing changed, and a repaint of the whole list.
  std::vector<double> builds, paints;
  for (int n = 0; n < 100; ++n) {
    timer.start();
    screen->rebuild();
    builds.push_back(double(timer.nsecsElapsed()) / 1e6);
    settle();
    timer.start();
    viewport.repaint();
    paints.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("  %-34s the screen's build median=%.3f ms, a repaint of the whole list median=%.3f ms\n", "for scale:",
              percentile(builds, 0.5), percentile(paints, 0.5));

  // ---- copying 1,000 selected messages ----
  ChatActing& acting = screen->acting();
  QList<ChatMessage> selected = screen->shownMessages().mid(screen->shownMessages().size() - 1'000);
  std::vector<double> textOnly, whole;
  qsizetype length = 0;
  for (int n = 0; n < 33; ++n) {
    timer.start();
    const QString text = copiedSelectionText(
        selected, [](const ChatMessage& m) { return m->text; }, [](const ChatMessage& m) { return m->senderName; },
        [](const ChatMessage&) { return QString(); });
    const double textMs = double(timer.nsecsElapsed()) / 1e6;
    length = text.size();
    for (const ChatMessage& m : selected) screen->fields()._selectedIds.insert(m->id);
    settle();
    timer.start();
    testing_support::runTask(acting._copySelectedMessages(selected));
    const double wholeMs = double(timer.nsecsElapsed()) / 1e6;
    settle();
    if (n < 3) continue;
    textOnly.push_back(textMs);
    whole.push_back(wholeMs);
  }
  std::printf("%-36s median=%.3f ms p99=%.3f ms (target < 20 ms); the text alone median=%.3f ms; %lld characters\n",
              "copying 1,000 selected messages", percentile(whole, 0.5), percentile(whole, 0.99), percentile(textOnly, 0.5),
              qlonglong(length));
  delete screen;
  settle();
  return 0;
}
