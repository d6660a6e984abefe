// The contact search over 5,000 contacts: each keystroke of a typed query
// filters, orders and lays out the results and repaints the visible rows.
// Prints the median and the slowest keystroke (target: under 5 ms), and the
// same for the UI thread's own CPU time (which leaves out the time the thread
// waited, for the scheduler on a busy machine or for helper threads).
//   contacts_filter_bench [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

#include "ui/people/contacts_screen.h"
#include "ui/people/people_list_view.h"
#include "thread_cpu_time.h"
#include "bench_stats.h"

using namespace app::people;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int runs = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--runs") runs = QByteArray(argv[i + 1]).toInt();
  }
  static const char* first[] = {"Anna", "Boris", "Chen", "Dana", "Emil", "Fatima", "Georg", "Hana", "Ivan", "Julia",
                                "Karim", "Lena", "Mateo", "Nina", "Omar", "Petra", "Quinn", "Rosa", "Sven", "Tara"};
  static const char* last[] = {"Petrova", "Brewer", "Haddad", "Dunn", "Eastwood", "Novak", "Silva", "Kowalski",
                               "Nakamura", "Okafor", "Larsen", "Moreau", "Costa", "Ivanova", "Yilmaz"};
  QList<ContactSearchItem> items;
  for (int i = 0; i < 5000; ++i) {
    items << ContactSearchItem{QStringLiteral("u%1").arg(i),
                               QStringLiteral("%1 %2 %3").arg(first[i % 20], last[(i / 20) % 15]).arg(i), QString(), i % 97 == 0};
  }
  ContactSearchScreen screen(items);
  screen.resize(420, 800);
  screen.show();
  QApplication::processEvents();
  const QString query = QStringLiteral("anna petrova 12");
  QList<double> times;
  QList<double> cpu;
  for (int run = 0; run < runs; ++run) {
    screen.setQuery(QString());
    QApplication::processEvents();
    for (int n = 1; n <= query.size(); ++n) {
      QElapsedTimer t;
      const double cpuStart = threadCpuMs();
      t.start();
      screen.setQuery(query.left(n));
      const double filtered = t.nsecsElapsed() / 1e6;
      screen.list()->viewport()->repaint();
      times << t.nsecsElapsed() / 1e6;
      cpu << threadCpuMs() - cpuStart;
      if (qEnvironmentVariableIsSet("BENCH_PHASES"))
        std::printf("%d: filter+rows %.3f total %.3f cpu %.3f\n", n, filtered, times.last(), cpu.last());
    }
  }
  std::printf("contacts: 5000, keystrokes: %lld, median %.3f ms, p95 %.3f ms, slowest %.3f ms (target < 5 ms)\n",
              static_cast<long long>(times.size()), median(times), percentile(times, 0.95), percentile(times, 1.0));
  std::printf("UI thread CPU: median %.3f ms, p95 %.3f ms, slowest %.3f ms\n", median(cpu),
              percentile(cpu, 0.95), percentile(cpu, 1.0));
  return 0;
}
