// The composer's text tools: one keystroke in a 10,000-character composer
// text with 50 mentions, as the mention controller takes it (typing in the
// middle, typing at the end, a backspace that widens into a mention; target
// under 50 µs), and splitting a 100,000-character text into message parts
// (target under 2 ms).
#include <benchmark/benchmark.h>

#include <QString>

#include "ui/chat/mention_editing_controller.h"
#include "utils/message_text_split.h"

namespace {

using app::MentionEditingController;
using app::MentionEntity;
using app::TextEditValue;

// 50 mentions spread over 10,000 characters of words and line feeds.
void fill(MentionEditingController& c) {
  QString text;
  QList<MentionEntity> entities;
  const QString name = QStringLiteral("Dana Whitfield");
  for (int i = 0; i < 50; ++i) {
    while (text.size() < i * 200 + 100) text += (text.size() % 61 == 60) ? QStringLiteral("\n") : QStringLiteral("word ");
    entities.append({int(text.size()), int(name.size()) + 1, QStringLiteral("AAAAAAAAAAAAAAAAAAAA%1").arg(i, 2, 10, QLatin1Char('0')), name});
    text += u'@' + name + u' ';
  }
  while (text.size() < 10000) text += QStringLiteral("word ");
  c.setTextWithEntities(text.left(10000), entities);
}

// Types one letter at the offset and takes it back, as two field edits.
void Keystroke(benchmark::State& state, int at) {
  MentionEditingController c;
  fill(c);
  const QString base = c.text();
  const int offset = at < 0 ? int(base.size()) : at;
  QString typed = base;
  typed.insert(offset, u'x');
  const TextEditValue withLetter = TextEditValue::caretAt(typed, offset + 1);
  const TextEditValue without = TextEditValue::caretAt(base, offset);
  for (auto _ : state) {
    c.setValue(withLetter);
    c.setValue(without);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["mentions"] = double(c.entities().size());
}

// A backspace right after a mention (widened to the whole mention), then the mention put back.
void WidenedBackspace(benchmark::State& state) {
  MentionEditingController c;
  fill(c);
  const QList<MentionEntity> entities = c.entities();
  const QString text = c.text();
  const MentionEntity& e = entities[25];
  QString cut = text;
  cut.remove(e.end() - 1, 1);
  const TextEditValue backspaced = TextEditValue::caretAt(cut, e.end() - 1);
  for (auto _ : state) {
    c.setValue(backspaced);
    state.PauseTiming();
    c.setTextWithEntities(text, entities);
    state.ResumeTiming();
  }
}

QString longText() {
  QString text;
  int line = 0;
  while (text.size() < 100000) {
    if (line % 40 == 10) text += QStringLiteral("```cpp\n");
    text += QStringLiteral("Line %1 of the long message, with some words to cut at.\n").arg(line);
    if (line % 40 == 30) text += QStringLiteral("```\n\n");
    ++line;
  }
  return text.left(100000);
}

void Split(benchmark::State& state) {
  const QString text = longText();
  size_t parts = 0;
  for (auto _ : state) {
    const QStringList out = app::splitMessageText(text);
    parts = size_t(out.size());
    benchmark::DoNotOptimize(out);
  }
  state.counters["parts"] = double(parts);
}

// No line feeds or spaces: every cut is a hard cut found after a full scan.
void SplitWithoutBreaks(benchmark::State& state) {
  const QString text(100000, u'a');
  for (auto _ : state) benchmark::DoNotOptimize(app::splitMessageText(text));
}

}  // namespace

BENCHMARK_CAPTURE(Keystroke, middle, 5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keystroke, end, -1)->Unit(benchmark::kMicrosecond);
BENCHMARK(WidenedBackspace)->Unit(benchmark::kMicrosecond);
BENCHMARK(Split)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitWithoutBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
