// The desktop glue's two speed figures, offscreen:
// - initDesktopWindowState on a hidden top-level window with saved bounds:
//   the time it adds before the first frame (target under 5 ms);
// - a share of 500 files decoded and turned into its ShareSource (the file
//   checks on a worker): the longest busy step of the UI thread meanwhile,
//   from the event dispatcher's awake to its next aboutToBlock (target: no
//   step over 2 ms).
// Usage: desktop_glue_bench [--runs N]
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bench_stats.h"
#include "services/desktop/window_state.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/share/share_intake.h"

namespace {

void windowState(int runs) {
  testing_support::FakeClock clock;
  QList<qint64> micros;
  for (int run = 0; run < runs; ++run) {
    testing_support::InMemoryPreferenceStore store;
    testing_support::runTask(store.setValue(QStringLiteral("window_x"), 40));
    testing_support::runTask(store.setValue(QStringLiteral("window_y"), 30));
    testing_support::runTask(store.setValue(QStringLiteral("window_width"), 1100));
    testing_support::runTask(store.setValue(QStringLiteral("window_height"), 760));
    QWidget window;
    QElapsedTimer timer;
    timer.start();
    testing_support::runTask(app::desktop::initDesktopWindowState(&window, store, clock));
    micros << timer.nsecsElapsed() / 1000;
  }
  std::printf("initDesktopWindowState: median %lld us, max %lld us over %d runs\n", qlonglong(median(micros)),
              qlonglong(percentile(micros, 1.0)), runs);
}

QCoro::Task<> build(QList<app::SharedMediaItem> items, app::ShareSource* out, bool* done) {
  QCoro::Task<app::ShareSource> building = app::ShareIntake::instance().buildShareSourceFromFiles(std::move(items));
  *out = co_await std::move(building);
  *done = true;
}

void share(int run) {
  QTemporaryDir dir;
  QStringList entries;
  for (int i = 0; i < 500; ++i) {
    const QString path = dir.filePath(QStringLiteral("shared_%1.jpg").arg(i));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(1024, 'x'));
    entries << QStringLiteral(R"({"path":"%1","type":"image","mimeType":"image/jpeg"})").arg(path);
  }
  const QString payload = QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');

  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  QElapsedTimer clock;
  clock.start();
  qint64 awakeAt = -1, longest = 0;
  auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awakeAt = clock.nsecsElapsed(); });
  auto asleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
    if (awakeAt >= 0) longest = std::max(longest, clock.nsecsElapsed() - awakeAt);
    awakeAt = -1;
  });
  QElapsedTimer total;
  total.start();
  // The first step: decoding the payload and starting the worker.
  const qint64 before = clock.nsecsElapsed();
  const std::optional<QList<app::SharedMediaItem>> items = app::decodeSharePayload(payload);
  app::ShareSource source;
  bool done = false;
  QCoro::Task<> running = build(*items, &source, &done);
  longest = std::max(longest, clock.nsecsElapsed() - before);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QObject::disconnect(awake);
  QObject::disconnect(asleep);
  std::printf("run %d: 500-file share to its ShareSource (%lld files) in %lld ms; longest UI-thread step %.2f ms\n", run,
              qlonglong(source.files.size()), qlonglong(total.elapsed()), double(longest) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int runs = 5;
  const QStringList args = application.arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--runs"));
  if (at >= 0 && at + 1 < args.size()) runs = std::max(1, args[at + 1].toInt());
  windowState(runs * 20);
  for (int run = 1; run <= runs; ++run) share(run);
  return 0;
}
