// The title's second line of the chat screen's app bar, offscreen at
// 1280x720, over the real AppController with one one-to-one chat of 2,000
// cached messages. Prints each figure with its target.
//
// A typing change: the published state gains or loses the peer's typing; the
// line reads the typers of its chat, changes its text and repaints itself
// (its own repaint measured with it). The screen does not build and the list
// is not touched (the build and row counts are printed before and after).
// 2,000 changes after 100 for warm-up. Target under 0.3 ms each.
//
// A presence change: the peer goes on or off line. The line changes from the
// facts of the screen's build ("online" or the last-seen date) and repaints;
// measured is the line's part alone. The screen's build that the changed chat
// record causes is printed beside it for reference.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/theme.h"
#include "bench_support.h"
#include "chat_bench_api.h"
#include "data/app_repository/app_repository.h"
#include "state/app_controller/app_controller.h"
#include "testing/bench_state.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

using namespace app;

namespace {

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ChatBenchRig<TailChatApi> rig;
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  data.chats.append(testing_support::benchChat(0));
  QList<ChatMessage> messages;
  for (int i = 0; i < 2'000; ++i) messages.append(testing_support::benchMessage(0, i));
  testing_support::runTask(rig.repository.saveCache(data));
  rig.controller = std::make_unique<AppController>(rig.deps);
  AppController& controller = *rig.controller;
  testing_support::runTask(controller.init());
  for (const ChatMessage& m : messages.mid(messages.size() - 30)) {
    vcapp::ChatMessage a;
    a.id = m->id;
    a.text = m->text;
    a.userId = m->isMe ? QStringLiteral("me") : m->userId;
    a.created = ApiDateTime::utc(m->sentAt.microsecondsSinceEpoch());
    a.updated = a.created;
    rig.api.tail.append(a);
  }
  testing_support::runTask(controller.mergeChatMessages(QStringLiteral("chat-0"), messages));

  QWidget& window = rig.window;
  kit::ThemeData::install(&window, kit::ThemeData::light());
  window.resize(1280, 720);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  ChatScreenPorts ports = rig.quiet.ports(rig.clock, [](const QString&) {});
  ports.appBar.cachedLastActivity = [](const QString&) -> std::optional<std::optional<QDateTime>> {
    return std::optional<QDateTime>(QDateTime::currentDateTime().addSecs(-3600));
  };
  const QString chatId = QStringLiteral("chat-0");
  auto* screen = new ChatDetailScreen({.chatId = chatId}, controller, ports, &window);
  screen->setGeometry(0, 0, 1280, 720);
  screen->show();
  settleEvents();
  (void)screen->grab();
  settleEvents();
  auto* line = static_cast<ChatTitleSecondLine*>(screen->appBar()->secondLine());
  std::printf("chat: %lld shown messages, second line \"%s\"\n", qlonglong(screen->shownMessages().size()),
              qPrintable(line->text()));
  if (line->mode() != ChatTitleSecondLine::Mode::lastActivity) return 1;

  // ---- typing ----
  const AppState quiet0 = controller.state();
  const AppState typing = quiet0.copyWith({.typingByChat = TypingByChat{{chatId, {QStringLiteral("user-0")}}}});
  const int buildsBefore = screen->builds();
  const qint64 rowsBefore = screen->viewport()->rowsCreated();
  std::vector<double> changes;
  QElapsedTimer timer;
  for (int n = 0; n < 2'100; ++n) {
    timer.start();
    line->onTypingState(n % 2 == 0 ? typing : quiet0);
    line->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (n >= 100) changes.push_back(ms);
  }
  std::printf("%-40s median=%.4f ms p99=%.4f ms max=%.4f ms (target < 0.3 ms); screen builds %d -> %d, rows made %lld -> %lld\n",
              "a typing change to the repainted line", percentile(changes, 0.5), percentile(changes, 0.99),
              percentile(changes, 1.0), buildsBefore, screen->builds(), qlonglong(rowsBefore),
              qlonglong(screen->viewport()->rowsCreated()));

  // ---- presence ----
  std::vector<double> presence, builds;
  for (int n = 0; n < 2'100; ++n) {
    timer.start();
    line->showLastActivity(QStringLiteral("user-0"), chatId, n % 2 == 0);
    line->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (n >= 100) presence.push_back(ms);
  }
  for (int n = 0; n < 200; ++n) {
    timer.start();
    screen->rebuild();
    builds.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("%-40s median=%.4f ms p99=%.4f ms (target < 0.3 ms); the screen's build it comes with: median=%.3f ms\n",
              "a presence change to the repainted line", percentile(presence, 0.5), percentile(presence, 0.99),
              percentile(builds, 0.5));
  delete screen;
  settleEvents();
  rig.controller.reset();
  return 0;
}
