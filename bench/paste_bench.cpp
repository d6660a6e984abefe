// Pasting and the composer's surroundings: htmlToMarkdown of a 65,535-
// character word-processor page as the UI thread converts it (under 16 ms),
// of a 5 MiB one (under 2 s) and of 512 KiB nested lists, divisions, quotes,
// tables and spans and of unclosed list items (each under 400 ms),
// a 2 MiB page through the clipboard's one-shot worker (under 400 ms, peak
// resident growth under 64 MiB, printed after the runs), and one frame of the
// voice recording overlay in each phase (under 1 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <fstream>
#include <string>

#include "app_ui_kit/markdown/html_to_markdown.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"
#include "ui/message_clipboard/clipboard_source.h"
#include "ui/message_clipboard/message_clipboard.h"
#include "ui/voice_recording_overlay/voice_recording_overlay.h"

namespace {

using namespace std::chrono_literals;

// A word-processor page: its style sheet, list paragraphs with markers,
// paragraphs with bold and italic runs, and a table, cut to length characters
// (closed off with a comment of the right size).
QString wordPage(qsizetype length) {
  QString page = QStringLiteral(
      "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><style><!-- p.MsoNormal {margin:0cm;"
      " font-size:11.0pt;} .s1 {font-weight:bold} span.i2 {font-style:italic} --></style></head><body>"
      "<!--StartFragment-->");
  const QString block = QStringLiteral(
      "<p class=MsoNormal>Quarterly <span class=s1>figures</span> and <span class=i2>notes</span> for the"
      " <b>team</b>, with a <a href=\"https://example.com/report\">report</a>.<o:p></o:p></p>\n"
      "<p class=MsoListParagraph style='mso-list:l0 level1 lfo1'><![if !supportLists]><span style='mso-list:Ignore'>"
      "1.<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp; </span></span><![endif]>First point"
      " <b>bold</b><o:p></o:p></p>\n"
      "<p class=MsoListParagraph style='mso-list:l0 level2 lfo1'><![if !supportLists]><span style='mso-list:Ignore'>"
      "o<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp; </span></span><![endif]>Sub point<o:p></o:p></p>\n"
      "<table class=MsoTableGrid><tr><td><p class=MsoNormal><b>Item</b></p></td><td><p class=MsoNormal>Owner</p></td></tr>"
      "<tr><td><p class=MsoNormal>Build</p></td><td><p class=MsoNormal>Ann</p></td></tr></table>\n");
  const QString tail = QStringLiteral("<!--EndFragment--></body></html>");
  while (page.size() + block.size() + tail.size() + 8 < length) page += block;
  const qsizetype pad = length - page.size() - tail.size() - 7;
  page += QStringLiteral("<!--") + QString(std::max<qsizetype>(0, pad), u'x') + QStringLiteral("-->");
  page += tail;
  return page.left(length);
}

void WordPage65535(benchmark::State& state) {
  const QString page = wordPage(65535);
  for (auto _ : state) {
    auto markdown = kit::htmlToMarkdown(page);
    benchmark::DoNotOptimize(markdown);
  }
  state.SetLabel(QStringLiteral("%1 chars").arg(page.size()).toStdString());
}

void Convert(benchmark::State& state, const QString& html) {
  for (auto _ : state) {
    auto markdown = kit::htmlToMarkdown(html);
    benchmark::DoNotOptimize(markdown);
  }
  state.SetLabel(QStringLiteral("%1 KiB").arg(html.size() / 1024).toStdString());
}

// "open" n times, a word, "close" n times: length characters or a little less.
QString nestedHtml(const QString& open, const QString& close, qsizetype length) {
  const qsizetype n = (length - 1) / (open.size() + close.size());
  return open.repeated(n) + u'x' + close.repeated(n);
}

// The clipboard offering one HTML text.
class HtmlOnly : public app::ClipboardSource {
 public:
  explicit HtmlOnly(QByteArray html) : _html(std::move(html)) {}
  std::optional<QString> plainText() override { return QString(); }
  void setPlainText(const QString&) override {}
  bool offers(const QString& mime) override { return mime == u"text/html"; }
  QByteArray data(const QString&) override { return _html; }
  void writeNoItems() override {}

 private:
  QByteArray _html;
};

qint64 statusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::strlen(key)));
  }
  return -1;
}

qint64 g_peakGrowthKb = 0;

void WorkerPage2MiB(benchmark::State& state) {
  HtmlOnly source(wordPage(2 * 1024 * 1024).toUtf8());
  testing_support::FakeClock clock;
  app::MessageClipboard clipboard({&source, &clock, [] { return QString(); }, {}});
  for (auto _ : state) {
    {  // peak resident growth of this run: reset the high-water mark first
      std::ofstream("/proc/self/clear_refs") << "5";
    }
    const qint64 before = statusKb("VmRSS:");
    auto markdown = testing_support::runTask(clipboard.readClipboardTextForMessage());
    benchmark::DoNotOptimize(markdown);
    g_peakGrowthKb = std::max(g_peakGrowthKb, statusKb("VmHWM:") - before);
  }
  state.SetLabel("2 MiB on the worker");
}

void OverlayFrame(benchmark::State& state, app::VoiceRecordingPhase phase) {
  testing_support::FakeClock clock;
  app::VoiceRecordingOverlayInputs in;
  in.phase = phase;
  in.elapsed = 65s;
  in.cancelProgress = 0.3;
  app::VoiceRecordingOverlay overlay(clock, in);
  overlay.resize(420, 48 + app::VoiceRecordingOverlay::kAboveStrip);
  QImage frame(overlay.size(), QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  int n = 0;
  for (auto _ : state) {
    clock.advance(16ms);
    QPainter p(&frame);
    overlay.paintFrame(p);
    ++n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RegisterBenchmark("HtmlToMarkdown/WordPage65535", WordPage65535)->Unit(benchmark::kMillisecond);
  const std::pair<const char*, QString> shapes[] = {
      {"WordPage5MiB", wordPage(5 * 1024 * 1024)},
      {"NestedLists512KiB", nestedHtml(QStringLiteral("<ul><li>a"), QStringLiteral("</li></ul>"), 512 * 1024)},
      {"NestedQuotes512KiB",
       nestedHtml(QStringLiteral("<blockquote>a<b>b</b>"), QStringLiteral("</blockquote>"), 512 * 1024)},
      {"NestedTables512KiB", nestedHtml(QStringLiteral("<table><tr><td>a</td><td>"),
                                        QStringLiteral("</td></tr><tr><td>c</td><td>d</td></tr></table>"), 512 * 1024)},
      {"NestedSpans512KiB", nestedHtml(QStringLiteral("<span><b>a"), QStringLiteral("</b></span>"), 512 * 1024)},
      {"NestedDivs512KiB", nestedHtml(QStringLiteral("<div>a"), QStringLiteral("</div>"), 512 * 1024)},
      {"UnclosedItems512KiB", QStringLiteral("<ul>") + QStringLiteral("<li>a <b>b</b>").repeated(512 * 1024 / 14)},
  };
  for (const auto& [name, html] : shapes) {
    benchmark::RegisterBenchmark((std::string("HtmlToMarkdown/") + name).c_str(), Convert, html)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Clipboard/WorkerPage2MiB", WorkerPage2MiB)->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RegisterBenchmark("VoiceOverlay/FramePressing", OverlayFrame, app::VoiceRecordingPhase::pressing)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("VoiceOverlay/FrameLocked", OverlayFrame, app::VoiceRecordingPhase::locked)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("WorkerPage2MiB peak resident growth: %.1f MiB\n", g_peakGrowthKb / 1024.0);
  return 0;
}
