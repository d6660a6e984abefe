// Selection in the chat screen over one chat of 10,000 cached messages,
// offscreen at 1280x720, with the real AppController over an in-memory
// service that answers the screen's loads with nothing new. Prints each
// figure with its target.
//
// A selection tap: a press and release of the primary button on a bubble of
// the viewport while messages are selected, through the tap decision, the
// selection's rebuild of the screen and the bars, to the viewport's painted
// frame (an immediate repaint after the posted work has run). 200 taps on the
// visible bubbles, after 20 for warm-up. Target under 4 ms each.
//
// Copying the selection: 1,000 selected messages copied as labelled,
// stamped blocks onto the clipboard (the text alone, and the whole action
// with the end of selection mode). 30 runs after 3 for warm-up. Target under
// 20 ms.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMouseEvent>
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
#include "ui/chat_detail_screen/parts/chat_selection.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "bench_stats.h"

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

// The centres of the visible message bubbles, in viewport coordinates.
QList<QPoint> visibleBubbles(TimelineViewport& viewport) {
  QList<QPoint> out;
  viewport.ensureLayout();
  for (const QString& key : viewport.builtKeys()) {
    const auto [row, layout] = viewport.builtRow(key);
    const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
    const std::optional<QRectF> rect = viewport.rowRect(key);
    if (!bubble || !layout || !rect) continue;
    const QPointF centre = bubbleGeometry(*layout).bubble.translated(rect->topLeft()).center();
    if (viewport.rect().contains(centre.toPoint())) out.append(centre.toPoint());
  }
  return out;
}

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
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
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
  screen->selection().toggle(screen->shownMessages().last()->id);  // selection mode with the newest message
  settle();
  (void)screen->grab();
  const QList<QPoint> bubbles = visibleBubbles(viewport);
  if (bubbles.isEmpty()) {
    std::printf("no visible bubbles\n");
    return 1;
  }
  std::vector<double> taps;
  QElapsedTimer timer;
  for (int n = 0; n < 220; ++n) {
    const QPoint at = bubbles.at(n % bubbles.size());
    timer.start();
    tapAt(&viewport, at);
    settle();
    viewport.repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (n >= 20) taps.push_back(ms);
    if (screen->fields()._selectedIds.isEmpty()) screen->selection().toggle(screen->shownMessages().last()->id), settle();
  }
  // Of which the screen's build alone (the same build with nothing changed) and a repaint alone.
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
  std::printf("%-36s the screen's build median=%.3f ms, the viewport's repaint median=%.3f ms\n", "of a tap:",
              percentile(builds, 0.5), percentile(paints, 0.5));
  std::printf("%-36s median=%.3f ms p99=%.3f ms max=%.3f ms (target < 4 ms); %lld bubbles tapped in turn\n",
              "a selection tap to its painted frame", percentile(taps, 0.5), percentile(taps, 0.99), percentile(taps, 1.0),
              qlonglong(bubbles.size()));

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
