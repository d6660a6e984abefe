// The composer spell engine's UI-thread work per keystroke, with 300
// misspelled spans in the text (target: under 0.2 ms):
// - CaretMove: the caret moves one place inside the checked text (the
//   listener, the span under the caret with its cached suggestions, the
//   toolbar and revert-chip state the composer reads).
// - TypeLetter: one letter typed at the end, or its backspace (the listener with the
//   autocorrection test and the debounce restart, then the same reads).
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app_spell_kit/spell_composer_engine.h"
#include "fake_spell_channel.h"
#include "testing/fake_clock.h"

namespace {

using namespace std::chrono_literals;

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "spell_engine_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

struct Stage {
  Stage() {
    qtApp();
    channel->misspelled[QStringLiteral("teh")] = {QStringLiteral("the"), QStringLiteral("ten")};
    QString text;
    for (int i = 0; i < 300; ++i) text += QStringLiteral("teh word ");
    app::SpellComposerEngineDeps deps;
    deps.autocorrectEnabled = [] { return true; };
    deps.text = &holder;
    deps.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
    deps.channel = channel;
    deps.clock = &clock;
    engine = std::make_unique<app::SpellComposerEngine>(std::move(deps));
    holder.setValue({text, 1, 1});
    clock.advance(350ms);
  }
  // What the composer reads on each change.
  void read() {
    benchmark::DoNotOptimize(engine->spans().size());
    benchmark::DoNotOptimize(engine->suggestionAtCursor());
    benchmark::DoNotOptimize(engine->autocorrectOriginal());
    benchmark::DoNotOptimize(engine->groupHasFocus());
  }
  std::shared_ptr<app::spell_test::FakeSpellChannel> channel = std::make_shared<app::spell_test::FakeSpellChannel>();
  testing_support::FakeClock clock;
  app::BasicSpellTextController holder;
  std::unique_ptr<app::SpellComposerEngine> engine;
};

void CaretMove(benchmark::State& state) {
  Stage stage;
  if (stage.engine->spans().size() != 300) state.SkipWithError("the spans were not checked");
  const QString text = stage.holder.value().text;
  int caret = 0;
  for (auto _ : state) {
    caret = (caret + 1) % int(text.size());
    stage.holder.setValue({text, caret, caret});
    stage.read();
  }
}
BENCHMARK(CaretMove)->Unit(benchmark::kMicrosecond);

void TypeLetter(benchmark::State& state) {
  Stage stage;
  const QString base = stage.holder.value().text;
  const QString typed = base + QLatin1Char('x');
  bool letter = false;
  for (auto _ : state) {
    // A letter, then its backspace: the text stays about 2,700 units long.
    letter = !letter;
    const QString& text = letter ? typed : base;
    stage.holder.setValue({text, int(text.size()), int(text.size())});
    stage.read();
  }
}
BENCHMARK(TypeLetter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
