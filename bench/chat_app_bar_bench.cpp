// The title's second line of the chat screen's app bar, offscreen at
// 1280x720, over the real AppController with one one-to-one chat of 2,000
// cached messages. Prints each figure with its target.
//
// A typing change: the realtime intake's typing event (or its end) for the
// peer, published, the line reading the typers of its chat and repainting
// itself. 2,000 changes after 100 for warm-up.
//
// A presence change: the intake's update of the peer's online flag in the
// chats, committed and published; the screen sees a change of presence alone
// and updates the title and the line without a build. 1,000 after 100.
//
// Both with the line's repaint; target under 0.3 ms each. A presence change
// is also given as the UI thread's part alone: until the line is repainted,
// plus the events the UI thread handles until the save is done (the save's
// encoding and writing run on other threads). The screen's build
// and list row counts are printed before and after (neither changes), and a
// full build beside them for comparison.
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
#include "state/realtime/realtime_chat_handlers.h"
#include "testing/bench_state.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"
#include "ui/chat_detail_screen/chat_app_bar.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "bench_stats.h"

using namespace app;

namespace {

}  // namespace

int main() {
  FrameTimingApplication& application = offscreenApplication<FrameTimingApplication>("chat_app_bar_bench");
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
  // The people cache knows the peer's last activity (an hour ago).
  const QDateTime lastSeen = QDateTime::currentDateTime().addSecs(-3600);
  ports.appBar.cachedLastActivity = [lastSeen](const QString&) -> std::optional<std::optional<QDateTime>> {
    return std::optional<QDateTime>(lastSeen);
  };
  const QString chatId = QStringLiteral("chat-0");
  // The screen's own share of a published change: from a slot connected
  // before the screen's to one connected after them.
  QElapsedTimer handling;
  std::vector<double> screenShare;
  QObject::connect(&controller, &AppController::stateChanged, [&handling] { handling.start(); });
  auto* screen = new ChatDetailScreen({.chatId = chatId}, controller, ports, &window);
  screen->setGeometry(0, 0, 1280, 720);
  screen->show();
  settleEvents();
  (void)screen->grab();
  settleEvents();
  QObject::connect(&controller, &AppController::stateChanged, [&handling, &screenShare] {
    screenShare.push_back(double(handling.nsecsElapsed()) / 1e6);
  });
  auto* line = static_cast<ChatTitleSecondLine*>(screen->appBar()->secondLine());
  std::printf("chat: %lld shown messages, second line \"%s\"\n", qlonglong(screen->shownMessages().size()),
              qPrintable(line->text()));
  if (line->mode() != ChatTitleSecondLine::Mode::lastActivity) return 1;

  // Through the realtime intake, as the socket's events arrive.
  RealtimeChatHandlers realtime({.controller = &controller, .clock = &rig.clock});
  const QString peer = QStringLiteral("user-0");
  const int buildsBefore = screen->builds();
  const qint64 rowsBefore = screen->viewport()->rowsCreated();

  // ---- typing ----
  screenShare.clear();
  std::vector<double> changes;
  QElapsedTimer timer;
  for (int n = 0; n < 2'100; ++n) {
    timer.start();
    if (n % 2 == 0) {
      realtime.onTyping({chatId, peer});
    } else {
      realtime.clearTypingFor(chatId, peer);
    }
    QCoreApplication::sendPostedEvents();
    line->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (n >= 100) changes.push_back(ms);
  }
  std::printf("%-40s median=%.4f ms p99=%.4f ms max=%.4f ms (target < 0.3 ms); the screen's share median=%.4f ms\n",
              "a typing change to the repainted line", percentile(changes, 0.5), percentile(changes, 0.99),
              percentile(changes, 1.0), percentile(screenShare, 0.5));

  // ---- presence ----
  screenShare.clear();
  std::vector<double> presence, presenceUi;
  for (int n = 0; n < 1'100; ++n) {
    timer.start();
    QCoro::Task<> changing = realtime.updatePeerOnlineInChats(peer, n % 2 == 0);
    QCoreApplication::sendPostedEvents();
    line->repaint();
    const qint64 shownNs = timer.nsecsElapsed();
    application.busyNs = 0;
    application.timing = true;
    testing_support::runTask(std::move(changing));
    application.timing = false;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (n >= 100) {
      presence.push_back(ms);
      presenceUi.push_back(double(shownNs + application.busyNs) / 1e6);
    }
  }
  const int buildsAfter = screen->builds();
  const qint64 rowsAfter = screen->viewport()->rowsCreated();
  std::vector<double> builds;
  for (int n = 0; n < 200; ++n) {
    timer.start();
    screen->rebuild();
    builds.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  const std::vector<double> presenceShare = screenShare;
  std::printf("%-40s through the intake's commit median=%.4f ms p99=%.4f ms; the screen's share median=%.4f ms p99=%.4f ms "
              "(target < 0.3 ms); a full screen build for comparison: median=%.3f ms\n",
              "a presence change to the repainted line", percentile(presence, 0.5), percentile(presence, 0.99),
              percentile(presenceShare, 0.5), percentile(presenceShare, 0.99), percentile(builds, 0.5));
  std::printf("%-40s the UI thread's part alone median=%.4f ms p99=%.4f ms (target < 0.3 ms)\n",
              "a presence change to the repainted line", percentile(presenceUi, 0.5), percentile(presenceUi, 0.99));
  std::printf("screen builds during the changes: %d -> %d; list rows made: %lld -> %lld\n", buildsBefore, buildsAfter,
              qlonglong(rowsBefore), qlonglong(rowsAfter));
  delete screen;
  settleEvents();
  rig.controller.reset();
  return 0;
}
