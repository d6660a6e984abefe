// The emoji index and the emoji picker, offscreen:
// - EnsureLoaded: building the whole index from the generated table on the UI
//   thread; must stay under 25 ms.
// - SearchTwoLettersRu: a two-letter query in the ru locale; under 0.5 ms.
// - ExpandShortcodes: 10,000 characters holding 200 codes; under 2 ms.
// - PickerFirstFrame: the picker over the built index, shown and painted
//   once, after other pickers of the process; under 40 ms.
// - PickerFirstFrameCold: the same for the first picker of the process, after
//   a plain window with text was painted (one iteration; run each case in a process of its own, e.g.
//   --benchmark_filter='PickerFirstFrameCold/prerendered:0/'), without and
//   with the start-up's worker having rendered the first screen's glyphs.
// - PickerScrollFrame: one scroll step of the grid and its repaint; under 8.3 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>

#include "app_ui_kit/theme.h"
#include "data/emoji/emoji_dataset.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "ui/emoji_picker/emoji_glyph_cache.h"
#include "ui/emoji_picker/emoji_picker_screen.h"

namespace app {
extern const char kEmojiTableText[];
extern const std::size_t kEmojiTableSize;
}  // namespace app

namespace {

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "emoji_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

app::EmojiDataset& built() {
  app::EmojiDataset& d = app::EmojiDataset::instance();
  d.loadNow();
  return d;
}

void EnsureLoaded(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<app::EmojiDataset> d =
        app::EmojiDataset::fromTable(QByteArrayView(app::kEmojiTableText, qsizetype(app::kEmojiTableSize)));
    d->loadNow();
    benchmark::DoNotOptimize(d->records().size());
    // The index lives as long as the process: its teardown is not part of the figure.
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(EnsureLoaded)->Unit(benchmark::kMillisecond);

void SearchTwoLettersRu(benchmark::State& state) {
  app::EmojiDataset& d = built();
  const QString query = QStringLiteral("ко");
  size_t hits = 0;
  for (auto _ : state) hits = d.search(query, QStringLiteral("ru")).size();
  state.counters["hits"] = double(hits);
}
BENCHMARK(SearchTwoLettersRu)->Unit(benchmark::kMicrosecond);

void ExpandShortcodes(benchmark::State& state) {
  app::EmojiDataset& d = built();
  const QStringList codes = {":fire:", ":thumbs_up:", ":qqq:", ":grinning_face:", ":red_heart:"};
  QString text;
  int n = 0;
  while (n < 200) {
    text += QStringLiteral("Some words of a message, ") + codes[n % codes.size()] + QStringLiteral(" and more text here. ");
    ++n;
  }
  while (text.size() < 10000) text += QStringLiteral("tail ");
  text.truncate(10000);
  QString out;
  for (auto _ : state) out = d.expandShortcodes(text, QStringLiteral("en"));
  state.counters["codes"] = n;
  state.counters["outLength"] = double(out.size());
}
BENCHMARK(ExpandShortcodes)->Unit(benchmark::kMicrosecond);

struct PickerWindow {
  testing_support::InMemoryPreferenceStore store;
  testing_support::FakeClock clock;
  app::PreferenceStoreAccess access = [this]() -> app::PreferenceStore& { return store; };
  app::RecentEmojisService recent{access};
  app::SkinToneService tones{access};
  app::PickerModeService modes{access};
  QWidget window;
  app::EmojiPickerScreen* screen = nullptr;
  PickerWindow() {
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(480, 720);
  }
  void open() {
    screen = new app::EmojiPickerScreen(
        true, true, {.dataset = &built(), .recent = &recent, .skinTone = &tones, .modes = &modes, .clock = &clock},
        &window);
    screen->resize(window.size());
    window.show();
    QCoreApplication::processEvents();  // the data after the first frame
    screen->grid()->viewport()->repaint();
  }
};

void PickerFirstFrame(benchmark::State& state) {
  qtApp();
  built();
  for (auto _ : state) {
    PickerWindow w;
    w.open();
    benchmark::DoNotOptimize(w.screen->grid()->lastPaintedRows());
  }
}
BENCHMARK(PickerFirstFrame)->Unit(benchmark::kMillisecond);

void PickerFirstFrameCold(benchmark::State& state) {
  qtApp();
  built();
  const bool prerendered = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    app::EmojiGridView::clearGlyphCache();
    {
      // The program has drawn its home screen (ordinary text, a search field) before any picker opens.
      QWidget home;
      kit::ThemeData::install(&home, kit::ThemeData::light());
      auto* field = new QLineEdit(QStringLiteral("Search chats"), &home);
      field->resize(300, 32);
      home.resize(480, 720);
      home.show();
      QCoreApplication::processEvents();
      home.repaint();
    }
    if (prerendered) {
      // What the start-up leaves behind: an empty recent list, no tone.
      const QStringList texts = app::emoji_glyphs::firstScreen(built(), {}, app::SkinTone::none);
      QElapsedTimer worker;
      worker.start();
      // Finished by the application's thread once the drawing thread has ended.
      const QFuture<void> drawn = app::emoji_glyphs::prerender(texts, 1, qApp->devicePixelRatio());
      while (!drawn.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
      state.counters["glyphs"] = double(texts.size());
      state.counters["workerMs"] = double(worker.elapsed());
    }
    state.ResumeTiming();
    PickerWindow w;
    w.open();
    benchmark::DoNotOptimize(w.screen->grid()->lastPaintedRows());
  }
}
BENCHMARK(PickerFirstFrameCold)->Arg(0)->Arg(1)->ArgName("prerendered")->Iterations(1)->Unit(benchmark::kMillisecond);

void PickerScrollFrame(benchmark::State& state) {
  qtApp();
  PickerWindow w;
  w.open();
  QScrollBar* bar = w.screen->grid()->verticalScrollBar();
  int rows = 0;
  for (auto _ : state) {
    bar->setValue(bar->value() + 44 >= bar->maximum() ? 0 : bar->value() + 44);
    w.screen->grid()->viewport()->repaint();
    rows = w.screen->grid()->lastPaintedRows();
  }
  state.counters["rowsPainted"] = rows;
  state.counters["emoji"] = double(built().records().size());
}
BENCHMARK(PickerScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
