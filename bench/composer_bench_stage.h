#pragma once
// What the composer benchmarks share: a one-to-one chat, an open chat
// screen offscreen at 1280x800 over AppController and a VcAppApi fake (the
// store's clock fake, the screen's real), and the timing report (median,
// 95th percentile, worst, against a target).

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "bench_stats.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "state/app_controller/app_controller.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"

namespace app::bench {

// Signed in as "me" with one chat with "peer"; the caller adds its messages.
inline AppData signedInWithOneChat(const QString& id, const QString& title) {
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  ChatFields c;
  c.id = id;
  c.title = title;
  c.participantIds = {QStringLiteral("me"), QStringLiteral("peer")};
  c.type = ChatType::p2P;
  data.chats.append(Chat(c));
  return data;
}

inline void reportTimes(const char* what, const std::vector<double>& ms, double target) {
  const double p95 = percentile(ms, 0.95);
  std::printf("%-22s n=%zu median=%.4f ms p95=%.4f ms worst=%.4f ms (target %.2f ms) %s\n", what, ms.size(),
              median(ms), p95, percentile(ms, 1.0), target, p95 < target ? "ok" : "OVER");
}

// The saved document started and one chat of it open on the screen.
struct ComposerBenchStage {
  ComposerBenchStage(vcapp::VcAppApi& api, const AppData& saved) : repository(prefs, nullptr, dir.path(), writer) {
    deps.api = &api;
    deps.repository = &repository;
    deps.clock = &storeClock;
    deps.auth = &auth;
    testing_support::runTask(repository.saveCache(saved));
    controller = std::make_unique<AppController>(deps);
    testing_support::runTask(controller->init());
  }
  ChatDetailScreen* open(const QString& chatId) {
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(1280, 800);
    auto* nav = new kit::Navigator(&window);
    nav->resize(window.size());
    ChatScreenPorts ports;
    ports.clock = &uiClock;
    nav->push(new kit::PageRoute([this, chatId, ports](QWidget* c) {
      return screen = new ChatDetailScreen({.chatId = chatId}, *controller, ports, c);
    }));
    window.show();
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    return screen;
  }

  // Whether something (an error sheet, say) lies over the widget's centre: it
  // would be painted with every change of the widget. Prints what covers it.
  bool covered(QWidget* widget) {
    QWidget* top = window.childAt(widget->mapTo(&window, widget->rect().center()));
    if (top == widget || widget->isAncestorOf(top)) return false;
    std::printf("the input is covered by %s\n", top ? top->metaObject()->className() : "nothing");
    return true;
  }

  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AtomicFileWriter writer;
  AppRepository repository;
  PresentActivation auth;
  testing_support::FakeClock storeClock;
  RealClock uiClock;
  AppControllerDeps deps;
  std::unique_ptr<AppController> controller;
  QWidget window;
  ChatDetailScreen* screen = nullptr;
};

}  // namespace app::bench
