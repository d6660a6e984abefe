// Typing 1,000 characters into the amount field, offscreen: each iteration is
// one key press through the field's filter, grouping and report, as the UI
// thread runs it. The per-keystroke figure must stay under 50 µs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/theme.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "ui_kit_amount_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

void TypeThousandCharacters(benchmark::State& state) {
  app();
  QWidget window;
  kit::ThemeData::install(&window, kit::ThemeData::light());
  QString reported;
  kit::AppAmountField::Options o;
  o.onChanged = [&](const QString& raw) { reported = raw; };
  auto* field = new kit::AppAmountField(o, &window);
  field->setGeometry(0, 0, 360, 48);
  window.resize(400, 100);
  window.show();
  field->input()->setFocus();
  QApplication::processEvents();
  // Digits with a separator now and then: the field keeps growing until the
  // separator closes the integer part, then drops what follows.
  const QString typed = QStringLiteral("1234567890");
  qint64 keys = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      if (i % 100 == 0) field->setAmount({});
      const QChar c = (i % 100 == 60) ? QChar(u',') : typed[i % typed.size()];
      QKeyEvent press(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field->input(), &press);
    }
    keys += 1000;
    benchmark::DoNotOptimize(reported);
  }
  // Seconds per key (the inverse of keys per second): printed with its SI
  // prefix, so 61 µs reads "61u".
  state.counters["per_key"] = benchmark::Counter(double(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TypeThousandCharacters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
