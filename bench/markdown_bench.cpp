// Message markdown parse times: a 200-character chat message under the
// message document (under 30 µs), a 10,000-character mixed document (under
// 2 ms), 10,000-character pathological inputs from peers (each under 20 ms),
// as the UI thread parses them, and nested emphasis at the socket's
// 100,000-character cap, parsed and turned into spans (each under 20 ms).
// The message and the document also run through cmark (its parse and its
// tree freed, from UTF-8 made before the loop): their floors, goal within 2x.
//
//   taskset -c 0-3 build/linux/bin/markdown_bench --benchmark_repetitions=5 --benchmark_filter='Chat|Mixed'

#include <benchmark/benchmark.h>

#include <QString>

#include "app_ui_kit/markdown/message_markdown.h"
#include "utils/message_markdown.h"
#ifdef BENCH_CMARK_FLOOR
#include <cmark.h>
#endif

namespace {

// Built during static initialisation, before main calls registerAll, which uses it through both
// document builders.
const QString kId = QStringLiteral("AbCdEfGhIjKlMnOpQrStUv");

QString chatMessage() {
  // Mentions, an address, emphasis, code and a line break: 200 characters.
  QString text = QStringLiteral("Hi @") + kId +
                 QStringLiteral(", the **draft** is at https://docs.example.com/d/42 — see _section 3_ and `build.sh`.\n"
                                "Call me at +7 (900) 000-00-00 or mail team@mail.example ~~today~~ tomorrow!");
  while (text.size() < 200) text += u'.';
  // The sentence comes to 187 characters and the loop adds 13 dots. The cut takes effect if the
  // text is ever made longer than 200.
  return text.left(200);
}

QString mixedDocument() {
  // The blank lines are part of the syntax. Without the one before "---" the dashes would turn the
  // paragraph above into a heading, and the one at the end separates the next copy. Two spaces
  // before a newline make a hard line break.
  const QString block = QStringLiteral(
      "# Weekly notes\n\nThe **release** went out on _Monday_; see www.example.com/notes and ask @") +
      kId +
      QStringLiteral(".\n\n> Quoted: the ~~old~~ ++new++ plan\n> continues here.\n\n"
                     "- [x] ship the build\n- [ ] write the notes\n  1. one\n  2. two\n\n"
                     "| Item | Owner | Due |\n| :--- | :---: | ---: |\n| Build | Ann | Fri |\n| Notes | Bob | Mon |\n\n"
                     "```cpp\nint main() { return 0; }\n```\n\n"
                     "A [link](https://x.example/a \"title\") and ![pic](p.png), a `span` and a line  \nbreak.\n\n---\n\n");
  QString text;
  while (text.size() < 10000) text += block;
  // Cut by length and not at the end of a block, so the last copy may stop in the middle of a
  // construct.
  return text.left(10000);
}

void ParseMessage(benchmark::State& state, const QString& text) {
  for (auto _ : state) {
    // The nodes are destroyed at the end of each pass, so the time covers building and freeing
    // them, like the cmark floor.
    auto nodes = app::MessageMarkdown::parse(text);
    benchmark::DoNotOptimize(nodes);
  }
  // The length is counted in UTF-16 units and printed beside the result, so a wrongly built input
  // shows up there.
  state.SetLabel(QStringLiteral("%1 chars").arg(text.size()).toStdString());
}

void MessageSpans(benchmark::State& state, const QString& text) {
  const kit::SpanStyle base;
  for (auto _ : state) {
    // Takes the text itself and not parsed nodes, so this time includes a parse.
    kit::TextSpan root = app::MessageMarkdown::toTextSpan(text, base, Qt::lightGray, Qt::black, Qt::blue, Qt::gray,
                                                           Qt::white, Qt::darkGray);
    benchmark::DoNotOptimize(root);
  }
  state.SetLabel(QStringLiteral("%1 chars").arg(text.size()).toStdString());
}

#ifdef BENCH_CMARK_FLOOR
void ParseFloorCmark(benchmark::State& state, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  for (auto _ : state) {
    // cmark wants the length in bytes, which can exceed the label's character count: the chat
    // message has one dash of three bytes, so 200 characters are 202 bytes.
    cmark_node* document = cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(document);
    // The caller owns the returned tree. Without this call each pass would leak one.
    cmark_node_free(document);
  }
  state.SetLabel(QStringLiteral("%1 chars").arg(text.size()).toStdString());
}
#endif

// "open" n times, "b", "close" n times, as long as a text may be.
QString nestedAtCap(const QString& open, const QString& close) {
  constexpr int kCap = 100000;
  // One character is set aside for the "b". For "*a " and " a*" this gives 99,999 / 6 = 16,666
  // levels, or 99,997 characters, and three spaces fill the text up to the cap.
  const int n = int((kCap - 1) / (open.size() + close.size()));
  return (open.repeated(n) + u'b' + close.repeated(n)).leftJustified(kCap, u' ');
}

// The extra copy covers lengths the piece doesn't divide: 12 characters into 10,000 gives 833 + 1
// copies, 10,008 characters, cut to 10,000. An empty piece would divide by zero.
QString repeated(const QString& piece, int length) { return piece.repeated(length / piece.size() + 1).left(length); }

void registerAll() {
  benchmark::RegisterBenchmark("ChatMessage200", ParseMessage, chatMessage())->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("MixedDocument10k", ParseMessage, mixedDocument())->Unit(benchmark::kMicrosecond);
#ifdef BENCH_CMARK_FLOOR
  benchmark::RegisterBenchmark("ChatMessage200_FloorCmark", ParseFloorCmark, chatMessage())->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("MixedDocument10k_FloorCmark", ParseFloorCmark, mixedDocument())->Unit(benchmark::kMicrosecond);
#endif
  QString backtickRuns;
  // A code span closes at a backtick run of the same length as its opener, so runs of differing
  // lengths make the search for a closer long. The first run has 2 backticks and the loop ends
  // after k = 139 with one of 140, at 10,008 characters. The cut in the table shortens that last
  // run to 132.
  for (int k = 1; backtickRuns.size() < 10000; ++k) backtickRuns += u'a' + QString(k % 140 + 1, u'`');
  // Each input is 10,000 characters long. Rows such as Brackets or OpenLinks are openers without a
  // closer: a parser that scanned to the end from each "[" would take about 50 million steps
  // instead of 10,000.
  const std::pair<const char*, QString> shapes[] = {
      {"Brackets", QString(10000, u'[')},
      {"StarA", repeated(QStringLiteral("*a"), 10000)},
      {"Underscores", QString(10000, u'_')},
      {"Underscores_a", repeated(QStringLiteral("_a"), 10000)},
      {"Angles", QString(10000, u'<')},
      {"AnglesA", repeated(QStringLiteral("<a"), 10000)},
      {"Backticks", QString(10000, u'`')},
      {"BacktickRuns", backtickRuns.left(10000)},
      {"NestedQuotes5000", QString(5000, u'>') + QString(5000, u'a')},
      {"QuoteLines", repeated(QStringLiteral(">"), 5000).replace(u'>', QStringLiteral(">\n")).left(10000)},
      {"DotsNoTopLevel", repeated(QStringLiteral("a."), 10000)},
      {"IdCharacters", repeated(QStringLiteral("Ab_-9"), 10000)},
      {"EmphasisMix", repeated(QStringLiteral("*a **a ***a "), 10000)},
      {"OpenLinks", repeated(QStringLiteral("[a]("), 10000)},
      {"NestedLists", repeated(QStringLiteral("- "), 10000)},
  };
  for (const auto& [name, text] : shapes) {
    // The prefix becomes part of the name, so --benchmark_filter can pick the whole group. The
    // text is copied into the registration, which is why these local tables may go away before the
    // benchmarks run.
    benchmark::RegisterBenchmark((std::string("Pathological/") + name).c_str(), ParseMessage, text)->Unit(benchmark::kMillisecond);
  }
  const std::pair<const char*, QString> atCap[] = {
      {"NestedEmphasis", nestedAtCap(QStringLiteral("*a "), QStringLiteral(" a*"))},
      {"NestedStrong", nestedAtCap(QStringLiteral("**a "), QStringLiteral(" a**"))},
      {"NestedStrikeThrough", nestedAtCap(QStringLiteral("~~a "), QStringLiteral(" a~~"))},
      {"EmphasisInLinks", QStringLiteral("[").repeated(90) +
                              nestedAtCap(QStringLiteral("*a "), QStringLiteral(" a*")).left(100000 - 360) +
                              QStringLiteral("](u)").repeated(90)},
  };
  for (const auto& [name, text] : atCap) {
    benchmark::RegisterBenchmark((std::string("AtCap/Parse/") + name).c_str(), ParseMessage, text)->Unit(benchmark::kMillisecond);
  }
  // Index 0 ties this to the first row of atCap. Reordering that table would measure another text
  // under this name.
  benchmark::RegisterBenchmark("AtCap/Spans/NestedEmphasis", MessageSpans, atCap[0].second)->Unit(benchmark::kMillisecond);
}

}  // namespace

// Registration has to come before the run, as the benchmarks are made at run time from built texts
// and not by the BENCHMARK macro. Initialize takes the library's own flags out of argv.
int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
