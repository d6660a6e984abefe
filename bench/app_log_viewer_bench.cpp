// The log viewer over a full store of 3,000 entries: one recompute with a
// search text (label counts and the shown list; target: under 3 ms), then
// the list scrolled from top to bottom in steps of 48 px with the search
// text marked, timing the paint of every frame (target: under 8.3 ms). The
// scroll prints the median and the slowest frame, in wall and UI-thread CPU
// time.
//   app_log_viewer_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <cstdio>

#include "app_log_kit/app_log_view.h"
#include "app_log_kit/app_log_widgets.h"
#include "bench_stats.h"
#include "thread_cpu_time.h"

using namespace app;

namespace {

QList<LogEntry> fullStore() {
  static const char* labels[] = {"app", "push", "webrtc", "signalr", "socketio", "activation", "media"};
  static const char* messages[] = {
      "SoapClient.GetChatList ok in 182 ms, 200 chats",
      "Hub connection lost: timeout after 30 s, reconnecting in 5 s with backoff",
      "Notification shown for chat %1 (3 unread), sound end_03, channel socket-io",
      "ICE gathering took 4.2 s; relay candidates only, turn server at 127.0.0.2:3478",
      "SecureStorage.write | key=pelorin_ss, valueLen=44",
  };
  QList<LogEntry> entries;
  const qint64 start = localMicrosFromDateTime(QDateTime(QDate(2026, 1, 15), QTime(9, 0)));
  for (int i = 0; i < 3000; ++i) {
    LogEntry e;
    e.label = QString::fromLatin1(labels[i % 7]);
    e.level = AppLogLevel(i % 4);
    e.message = QString::fromLatin1(messages[i % 5]).replace(QStringLiteral("%1"), QString::number(i));
    if (i % 11 == 0) e.stack = QStringLiteral("#0 RealtimeHub::reconnect\n#1 QCoro::Task::resume");
    e.localMicros = start + qint64(i) * 1'250'000;
    entries << e;
  }
  return entries;
}

void BM_RecomputeWithQuery(benchmark::State& state) {
  const QList<LogEntry> entries = fullStore();
  AppLogView view({"app", "push", "webrtc", "audio-route", "signalr", "socketio", "activation", "media", "face", "xiaomi"},
                  {callLogFilterPreset("Calls only")});
  LogFilter filter;
  filter.query = QStringLiteral("Timeout");
  view.setFilter(filter);
  for (auto _ : state) {
    view.recompute(entries);
    benchmark::DoNotOptimize(view.shown().size());
  }
  state.counters["shown"] = double(view.shown().size());
}
BENCHMARK(BM_RecomputeWithQuery)->Unit(benchmark::kMillisecond);

void scrollFrames() {
  AppLogList list(QStringLiteral("No entries"));
  list.resize(420, 700);
  list.show();
  QApplication::processEvents();
  QList<LogEntry> shown = fullStore();
  std::reverse(shown.begin(), shown.end());
  list.setEntries(shown, QStringLiteral("timeout"));
  QPixmap frame(list.viewport()->size());
  QList<double> wall;
  QList<double> cpu;
  QScrollBar* bar = list.verticalScrollBar();
  for (int y = 0; y <= bar->maximum(); y += 48) {
    bar->setValue(y);
    QElapsedTimer t;
    const double cpuStart = threadCpuMs();
    t.start();
    QPainter p(&frame);
    list.paintRows(p, list.viewport()->rect());
    p.end();
    wall << t.nsecsElapsed() / 1e6;
    cpu << threadCpuMs() - cpuStart;
  }
  std::printf("scroll frames: %lld, median %.3f ms, p95 %.3f ms, slowest %.3f ms (target < 8.3 ms)\n",
              static_cast<long long>(wall.size()), median(wall), percentile(wall, 0.95), percentile(wall, 1.0));
  std::printf("UI thread CPU: median %.3f ms, slowest %.3f ms\n", median(cpu), percentile(cpu, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  scrollFrames();
  return 0;
}
