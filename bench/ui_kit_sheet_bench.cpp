// Opening and closing a sheet with a 200-row choice list, offscreen. Each
// iteration is two frames: the push with its first paint, and the pop with
// the paint after it (the transitions' own frames repaint a snapshot and run
// untimed; CardFadeFrame times one of them). The per-frame figure must stay
// under 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QVariantAnimation>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/standard_sheets.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "ui_kit_sheet_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

struct Window {
  QWidget window;
  kit::Navigator* nav;
  QWidget* home = nullptr;
  explicit Window(QSize size) {
    kit::ThemeData::install(&window, kit::ThemeData::light());
    nav = new kit::Navigator(&window);
    window.resize(size);
    nav->setGeometry(QRect(QPoint(0, 0), size));
    nav->push(new kit::PageRoute([this](QWidget*) { return home = new QWidget; }));
    window.show();
    QApplication::processEvents();
  }
};

QList<kit::ChoiceItem> choices200() {
  QList<kit::ChoiceItem> items;
  for (int i = 0; i < 200; ++i) items.append({QStringLiteral("Choice number %1").arg(i), i});
  return items;
}

kit::ModalSheetRoute* openChoices(QWidget* home, const QList<kit::ChoiceItem>& items) {
  return static_cast<kit::ModalSheetRoute*>(
      kit::openSingleChoiceSheet(home, items, {QVariant(7), "Choose", kit::SingleChoiceSearch{"Search", "None", 8}}));
}

// Jumps every running animation under the window to its end: the exit's
// frames are not what is timed, and waiting them out in real time made the
// run take minutes for well under a second of timed work.
void finishAnimations(QWidget& window) {
  for (QVariantAnimation* a : window.findChildren<QVariantAnimation*>())
    if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->totalDuration());
}

// Runs the event loop until done() or for at most ms. The deleteLater() of a
// closed sheet is run here too: processEvents() from main() outside exec()
// never runs deferred deletes, so a sheet would stay an entry until the wait
// ran out, and the closed sheets would pile up under the next ones.
template <class Done>
void processUntil(Done done, int ms) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void openAndClose(benchmark::State& state, QSize size) {
  app();
  Window w(size);
  const QList<kit::ChoiceItem> items = choices200();
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    openChoices(w.home, items);
    w.window.render(&frame);
    w.nav->pop();
    QApplication::processEvents();
    w.window.render(&frame);
    // The exit animation is finished untimed and the sheet is gone.
    state.PauseTiming();
    processUntil([&w] {
      finishAnimations(w.window);
      return w.nav->overlay()->entries().size() <= 1;
    }, 400);
    state.ResumeTiming();
  }
  // Seconds per frame: two frames per iteration.
  state.counters["per_frame"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ChoiceSheet200_Card(benchmark::State& state) { openAndClose(state, QSize(1024, 720)); }
void BM_ChoiceSheet200_BottomSheet(benchmark::State& state) { openAndClose(state, QSize(480, 800)); }

// A steady frame with the card open after its entrance (the card itself
// painted, not its snapshot).
void BM_ChoiceSheet200_Frame(benchmark::State& state) {
  app();
  Window w(QSize(1024, 720));
  kit::ModalSheetRoute* route = openChoices(w.home, choices200());
  processUntil([route] { return route->entranceDone(); }, 2000);
  QImage frame(w.window.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) w.window.render(&frame);
  w.nav->pop();
}

// One frame of the card's fade, the entrance stopped part way: the page, the
// barrier and the card's snapshot drawn scaled at part opacity.
void BM_ChoiceSheet200_CardFadeFrame(benchmark::State& state) {
  app();
  Window w(QSize(1024, 720));
  kit::ModalSheetRoute* route = openChoices(w.home, choices200());
  processUntil([] { return false; }, 60);
  if (route->entranceDone()) {
    state.SkipWithError("the entrance ended before the frames were drawn");
    return;
  }
  QImage frame(w.window.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) w.window.render(&frame);
  w.nav->pop();
}

}  // namespace

BENCHMARK(BM_ChoiceSheet200_Card)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChoiceSheet200_BottomSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChoiceSheet200_Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChoiceSheet200_CardFadeFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
