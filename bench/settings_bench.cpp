// The settings in the wide home, offscreen at 1280x720, the settings tab shown
// with the interface section in the chat pane:
// - StateChangeRebuild: one AppState change that both the root (the profile
//   row's name) and the open section (the text size row) show; the time is
//   the change on the UI thread up to the painted frame (layouts, the paint
//   of what changed, the retired rows freed). Must stay under 2 ms.
//   change_p50_us is the median of the rebuilds alone, before the frame.
// - OpenSectionInPane: a root row's section opened in the pane (the chat and
//   the interface section in turn), up to the painted window. Must stay
//   under 16 ms.
// - OpenSecuritySection: the security section with the companion's block
//   opened in the pane, its flags read. Must stay under 10 ms.
// Besides the mean, each reports the median and 90th percentile of the wall
// time and of the UI thread's processor time (cpu_).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "bench_stats.h"
#include "widget_frame.h"
#include "offscreen_application.h"
#include "thread_cpu_time.h"
#include "ui/home/chat_pane.h"
#include "ui/home/home_screen.h"
#include "domain/hv/hv_service.h"
#include "ui/settings/hv_app_rows.h"
#include "ui/settings/settings_root.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/text_scale_sheet.h"

using namespace app;

namespace {

void settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Fixture {
  AppState state = AppState::initial();
  QObject notifier;  // its name change is the state's change signal
  QWidget window;
  home::HomeScreen* home = nullptr;
  int serial = 0;

  Fixture() {
    bench::offscreenApplication();
    kit::Motion::setReduced(true);
    AppData d;
    d.isLoggedIn = true;
    d.accountName = QStringLiteral("Alice Archer");
    d.homeActiveTab = HomeTabId::chats;
    state = state.copyWith({.data = d, .authBootstrapped = true, .appUnlocked = true, .pinConfigured = true});
    const auto onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      QObject::connect(&notifier, &QObject::objectNameChanged, receiver, std::move(changed));
    };
    settings::SettingsServices& s = settings::SettingsServices::installed();
    s = settings::SettingsServices{};
    s.state = [this] { return state; };
    s.onStateChanged = onStateChanged;
    home::HomeServices services;
    services.state = [this] { return state; };
    services.onStateChanged = onStateChanged;
    services.setHomeActiveTab = [this](HomeTabId tab) {
      AppData next = state.data();
      next.homeActiveTab = tab;
      publish(std::move(next));
    };
    services.buildSettingsTab = [](QWidget* parent) -> QWidget* {
      return new settings::AppSettingsScreen(settings::AppSettingsScreen::Options{.isHomeTab = true}, parent);
    };
    services.settingsTabShown = [](QWidget* homeScreen) { settings::showSettingsPaneContent(homeScreen); };
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(1280, 720);
    auto* nav = new kit::Navigator(&window);
    nav->resize(window.size());
    nav->push(new kit::PageRoute([&](QWidget* c) { return home = new home::HomeScreen(services, c); }));
    window.show();
    settle();
    home->setTab(HomeTabId::settings);
    settle();
  }
  ~Fixture() { settings::SettingsServices::installed() = settings::SettingsServices{}; }

  void publish(AppData next) {
    state = state.copyWith({.data = std::move(next)});
    notifier.setObjectName(QString::number(++serial));
  }
  settings::AppSettingsScreen* root() const { return home->findChild<settings::AppSettingsScreen*>(); }
  QWidget* paneView() const {
    kit::Navigator* pane = home->chatPaneHost();
    return pane && pane->current() ? pane->current()->view() : nullptr;
  }
  // The frame after the change (the retired rows freed).
  void paint() { bench::paintPendingFrame(window); }
};

void StateChangeRebuild(benchmark::State& st) {
  Fixture f;
  if (!f.root() || !qobject_cast<settings::SettingsSectionScreen*>(f.paneView())) {
    st.SkipWithError("no settings root with a section in the pane");
    return;
  }
  std::vector<double> changeUs;  // the rebuilds alone, before the paint
  std::vector<double> us;
  std::vector<double> cpu;
  for (auto _ : st) {
    AppData next = f.state.data();
    next.accountName = QStringLiteral("Alice %1").arg(f.serial);
    next.textScale = f.serial % 2 == 0 ? 1.1 : 1.2;
    QElapsedTimer t;
    t.start();
    const double cpuStart = threadCpuUs();
    f.publish(std::move(next));
    changeUs.push_back(double(t.nsecsElapsed()) / 1e3);
    f.paint();
    const double ns = double(t.nsecsElapsed());
    cpu.push_back(threadCpuUs() - cpuStart);
    st.SetIterationTime(ns / 1e9);
    us.push_back(ns / 1e3);
    QApplication::processEvents();
  }
  // Both show the last change.
  const auto* profile = qobject_cast<kit::SettingsListRow*>(f.root()->profileRow());
  const auto* textSize = f.paneView()->findChild<kit::SettingsListRow*>(QStringLiteral("InterfaceRow_textSize"));
  if (!profile || profile->options().trailingText != f.state.data().accountName || !textSize ||
      textSize->options().trailingText != textScaleValueText(f.state.data().textScale)) {
    st.SkipWithError("the rows do not show the last change");
  }
  bench::reportLatency(st, us, cpu);
  st.counters["change_p50_us"] = median(changeUs);
}
BENCHMARK(StateChangeRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void OpenSectionInPane(benchmark::State& st) {
  Fixture f;
  if (!f.root()) {
    st.SkipWithError("no settings root");
    return;
  }
  std::vector<double> us;
  std::vector<double> cpu;
  int opened = 0;
  for (auto _ : st) {
    const SettingsSection section = opened % 2 == 0 ? SettingsSection::chat : SettingsSection::interface;
    QElapsedTimer t;
    t.start();
    const double cpuStart = threadCpuUs();
    const bool shown = settings::openSettingsSectionInPane(f.root(), section);
    f.paint();
    const double ns = double(t.nsecsElapsed());
    cpu.push_back(threadCpuUs() - cpuStart);
    st.SetIterationTime(ns / 1e9);
    us.push_back(ns / 1e3);
    auto* screen = qobject_cast<settings::SettingsSectionScreen*>(f.paneView());
    if (!shown || !screen || screen->section() != section) {
      st.SkipWithError("the section is not in the pane");
      break;
    }
    ++opened;
    settle();
  }
  bench::reportLatency(st, us, cpu);
}
BENCHMARK(OpenSectionInPane)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

// The security section opened in the pane (after the chat section), with the
// companion's block: its flags read and its rows built, up to the painted
// window. Must stay under 10 ms.
void OpenSecuritySection(benchmark::State& st) {
  Fixture f;
  UnlinkedHvService hv;
  HvSettingsPorts& companion = HvSettingsPorts::installed();
  companion.hv = &hv;
  companion.accountAddress = [] { return QString(); };
  if (!f.root()) {
    st.SkipWithError("no settings root");
    return;
  }
  std::vector<double> us;
  std::vector<double> cpu;
  for (auto _ : st) {
    settings::openSettingsSectionInPane(f.root(), SettingsSection::chat);
    settle();
    QElapsedTimer t;
    t.start();
    const double cpuStart = threadCpuUs();
    const bool shown = settings::openSettingsSectionInPane(f.root(), SettingsSection::security);
    settle();  // the flags' read completes
    f.paint();
    const double ns = double(t.nsecsElapsed());
    cpu.push_back(threadCpuUs() - cpuStart);
    st.SetIterationTime(ns / 1e9);
    us.push_back(ns / 1e3);
    if (!shown || !f.paneView() || !f.paneView()->findChild<HushvaneAppRows*>()) {
      st.SkipWithError("the security section with the companion's rows is not in the pane");
      break;
    }
  }
  companion = {};
  bench::reportLatency(st, us, cpu);
}
BENCHMARK(OpenSecuritySection)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
  bench::offscreenApplication();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
