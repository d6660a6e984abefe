// The tray:
// - GenerateTrayIcons: the eight shipped frames decoded and the four tray
//   icons made, four sizes each, ICO encoding included; under 15 ms.
// - UnchangedUpdateUnread: updateUnread with the count the tray shows
//   already (no icon, no taskbar call); under 5 µs.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>

#include "services/desktop/desktop_tray.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app::desktop;

// Reads from the Qt resources compiled into the program; a name that cannot be opened gives an
// empty array. Its signature lets it serve both decodeTrayFrames and TrayPorts::readAsset.
QByteArray shippedAsset(const QString& name) {
  QFile file(QStringLiteral(":/") + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A platform that does nothing, so only the tray's own work is timed.
class QuietPlatform : public TrayPlatform {
 public:
  void setTrayIcon(const QString&) override {}
  void setToolTip(const QString&) override {}
  void setContextMenu(const QList<TrayMenuEntry>&) override {}
  void popUpContextMenu() override {}
  void destroyTrayIcon() override {}
  void setTrayListener(TrayIconListener*) override {}
  // Setting and clearing the badge share one counter, so either kind of call shows up in
  // UnchangedUpdateUnread's check.
  void setTaskbarBadge(const TaskbarBadge&) override { ++taskbarCalls; }
  void clearTaskbarBadge() override { ++taskbarCalls; }
  void setWindowListener(TrayWindowListener*) override {}
  void setPreventClose(bool) override {}
  void hideWindow() override {}
  void destroyWindow() override {}
  // Finishes without suspending, so awaiting it adds no turn of the event loop.
  QCoro::Task<> bringWindowToFront() override { co_return; }
  QCoro::Task<bool> prepareTrayMenu() override { co_return true; }
  bool taskbarUsesLightTheme() override { return false; }
  int taskbarCalls = 0;
};

// Drops the bytes and reports completion at once, so nothing is written under the tray's folder
// and no disk time is measured.
QCoro::Task<> keepInMemory(QString, QByteArray) { co_return; }

void GenerateTrayIcons(benchmark::State& state) {
  for (auto _ : state) {
    // Reading and decoding the assets sit inside the loop, so they count towards the figure along
    // with making the icons. The benchmark argument, 0 or 1, becomes the bool.
    auto icons = makeTrayIcons(decodeTrayFrames(shippedAsset), state.range(0) != 0);
    benchmark::DoNotOptimize(icons);
  }
}
BENCHMARK(GenerateTrayIcons)->Arg(0)->Arg(1)->ArgName("light")->Unit(benchmark::kMillisecond);

void UnchangedUpdateUnread(benchmark::State& state) {
  testing_support::FakeClock clock;
  QuietPlatform platform;
  TrayPorts ports;
  ports.clock = &clock;
  ports.folder = QStringLiteral("/tray-bench");
  ports.writeFile = keepInMemory;
  ports.readAsset = shippedAsset;
  // The tray is declared after the clock and the platform it uses, so it is destroyed before them.
  WindowsTray tray(platform, std::move(ports));
  DesktopTraySettings::enabled.set(true);
  testing_support::runTask(tray.init(QStringLiteral("Open"), QStringLiteral("Quit"), nullptr));
  // Brings the shown count to 5, so every call in the loop repeats it. The snapshot below is taken
  // afterwards, which leaves this first change out of the check.
  testing_support::runTask(tray.updateUnread(5));
  const int before = platform.taskbarCalls;
  for (auto _ : state) {
    // A QCoro task starts running when it is called, so the work is done here without the event
    // loop that runTask would add to the time.
    QCoro::Task<> update = tray.updateUnread(5);
    benchmark::DoNotOptimize(update);
  }
  if (platform.taskbarCalls != before) state.SkipWithError("the unchanged count touched the taskbar");
}
BENCHMARK(UnchangedUpdateUnread)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  // Lives through all the benchmarks, and takes Qt's own options out of argv before the benchmark
  // library parses the rest.
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
