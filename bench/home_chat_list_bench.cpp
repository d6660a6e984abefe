// The home's chat list with 1,000 chats, offscreen at 1280x720. NewMessage:
// one chat gets a new message and moves to the top; the time is the state
// change on the UI thread up to the painted frame (model diff, row signals,
// repaint). Must stay under 1 ms. Scroll: the list scrolled end to end in
// steps of 24 px, each step one painted frame; reports the 99th percentile
// frame time and the share of frames under 8.3 ms (must be 99 % or more).
// Besides the mean, NewMessage reports the median and 90th percentile of the
// wall time and of the UI thread's processor time (cpu_), which tells the
// work apart from the waits of a loaded machine; Scroll adds the 99th
// percentile of the frames' processor time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <string>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "ui/home/chat_list_view.h"
#include "ui/home/chats_page.h"
#include "ui/home/home_screen.h"
#include "thread_cpu_time.h"
#include "bench_stats.h"
#include "offscreen_application.h"

using namespace app;

namespace {

Chat makeChat(int i, const QDateTime& at) {
  ChatFields f;
  f.id = QStringLiteral("chat-%1").arg(i);
  f.title = QStringLiteral("Person number %1").arg(i);
  f.lastMessage = QStringLiteral("The last message of chat %1, long enough to wrap onto a second line of the row").arg(i);
  f.lastMessageId = QStringLiteral("m-%1").arg(i);
  f.unreadCount = i % 7 == 0 ? i % 13 : 0;
  f.type = i % 5 == 0 ? ChatType::privateGroup : ChatType::p2P;
  f.lastMessageIsMe = i % 3 == 0;
  f.lastMessageState = ChatMessageState::delivered;
  f.lastMessageAt = DateTime::fromQDateTime(at);
  return Chat(f);
}

struct Fixture {
  AppState state = AppState::initial();
  std::function<void()> changed;
  QWidget window;
  home::HomeScreen* home = nullptr;
  home::ChatListView* list = nullptr;
  int serial = 0;

  Fixture() {
    bench::offscreenApplication();
    kit::Motion::setReduced(true);
    AppData d;
    d.isLoggedIn = true;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) d.chats.append(makeChat(i, now.addSecs(-60 * i)));
    state = state.copyWith({.data = d});
    home::HomeServices services;
    services.state = [this] { return state; };
    services.onStateChanged = [this](QObject*, std::function<void()> fn) { changed = std::move(fn); };
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(1280, 720);
    auto* nav = new kit::Navigator(&window);
    nav->resize(window.size());
    nav->push(new kit::PageRoute([&](QWidget* c) { return home = new home::HomeScreen(services, c); }));
    window.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    list = home->chatsPage()->currentList();
  }

  // A chat from the lower half gets a message and moves to the top.
  void newMessage() {
    AppData d = state.data();
    const int from = 500 + (serial * 37) % 499;
    Chat moved = d.chats.at(from).copyWith({.lastMessage = QStringLiteral("fresh %1").arg(serial),
                                            .lastMessageAt = DateTime::fromQDateTime(QDateTime::currentDateTime()),
                                            .unreadCount = d.chats.at(from)->unreadCount + 1});
    ++serial;
    d.chats.removeAt(from);
    d.chats.prepend(moved);
    state = state.copyWith({.data = std::move(d)});
    changed();
  }
};

// The median and the 90th percentile of the times, in microseconds, as
// counters beside the mean (the machine is shared: the mean carries the
// iterations that lost the processor).
void reportPercentiles(benchmark::State& st, std::vector<double> us, const char* prefix = "") {
  if (us.empty()) return;
  st.counters[std::string(prefix) + "p50_us"] = median(us);
  st.counters[std::string(prefix) + "p90_us"] = percentile(us, 0.9);
}

void NewMessage(benchmark::State& st) {
  Fixture f;
  std::vector<double> us;
  std::vector<double> cpu;
  for (auto _ : st) {
    QElapsedTimer t;
    t.start();
    const double cpuStart = threadCpuUs();
    f.newMessage();
    f.list->viewport()->repaint();  // the frame of the changed rows, painted now
    const double ns = double(t.nsecsElapsed());
    cpu.push_back(threadCpuUs() - cpuStart);
    st.SetIterationTime(ns / 1e9);
    us.push_back(ns / 1e3);
    QApplication::processEvents();
  }
  if (f.list->chatModel()->rowCount() != 1000) st.SkipWithError("row count changed");
  reportPercentiles(st, std::move(us));
  reportPercentiles(st, std::move(cpu), "cpu_");
}
BENCHMARK(NewMessage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// The parts of NewMessage: the state change without the paint, and the row
// diff of the model alone (rows prebuilt).
void NewMessageWithoutPaint(benchmark::State& st) {
  Fixture f;
  std::vector<double> us;
  for (auto _ : st) {
    QElapsedTimer t;
    t.start();
    f.newMessage();
    const double ns = double(t.nsecsElapsed());
    st.SetIterationTime(ns / 1e9);
    us.push_back(ns / 1e3);
    f.list->viewport()->repaint();
    QApplication::processEvents();
  }
  reportPercentiles(st, std::move(us));
}
BENCHMARK(NewMessageWithoutPaint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// A full repaint of the list's viewport with nothing changed.
void FullRepaint(benchmark::State& st) {
  Fixture f;
  for (auto _ : st) {
    QElapsedTimer t;
    t.start();
    f.list->viewport()->repaint();
    st.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(FullRepaint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void RowDiffOnly(benchmark::State& st) {
  Fixture f;
  QList<home::ChatRow> rows = f.list->chatModel()->rows();
  for (auto _ : st) {
    home::ChatRow moved = rows.takeAt(700);
    rows.prepend(moved);
    QElapsedTimer t;
    t.start();
    f.list->chatModel()->set(rows);
    st.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    QApplication::processEvents();
  }
}
BENCHMARK(RowDiffOnly)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void Scroll(benchmark::State& st) {
  Fixture f;
  QScrollBar* bar = f.list->verticalScrollBar();
  std::vector<double> frames;
  std::vector<double> cpuFrames;
  for (auto _ : st) {
    frames.clear();
    cpuFrames.clear();
    for (int value = bar->minimum(); value <= bar->maximum(); value += 24) {
      QElapsedTimer t;
      t.start();
      const double cpuStart = threadCpuUs();
      bar->setValue(value);
      f.list->viewport()->repaint();
      frames.push_back(double(t.nsecsElapsed()) / 1e6);
      cpuFrames.push_back((threadCpuUs() - cpuStart) / 1e3);
    }
    bar->setValue(0);
    QApplication::processEvents();
  }
  const auto under = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms < 8.3; });
  st.counters["frames"] = double(frames.size());
  st.counters["p99_ms"] = percentile(frames, 0.99);
  st.counters["under_8.3ms_pct"] = 100.0 * double(under) / double(frames.size());
  st.counters["cpu_p99_ms"] = percentile(cpuFrames, 0.99);
}
BENCHMARK(Scroll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  bench::offscreenApplication();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
