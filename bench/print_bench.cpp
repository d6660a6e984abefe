// Printing: 100 messages with ten pictures and mixed markdown built into a PDF
// on the worker while the UI thread's timer ticks are watched; the same
// entries laid out again for another format; the text maps' rewrite (part of
// every build) alone; the preview until its pages show.
// Prints medians over the runs. Run offscreen: QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <qcorotask.h>

#include "app_print_kit/pdf_text_map.h"
#include "app_print_kit/print_preview_screen.h"
#include "ui/message_print/message_print.h"
#include "bench_stats.h"

using namespace app::message_print;

namespace {

// A gradient moved sideways by i, so each picture has its own bytes: for i = 0, 10 and 20 the red
// channel starts at 0, 200 and 144 (400 % 256).
QByteArray photo(int i) {
  QImage image(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x + i * 20) % 256, (y * 3) % 256, (x ^ y) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

std::vector<PrintEntry> entries() {
  const QStringList texts = {
      "Plain words with a link https://example.org/page and **bold**, *italic*, ~~struck~~ and `code`.",
      "# Heading\n\nA paragraph under it.\n\n- one\n- two\n  - nested\n- [x] done\n- [ ] open",
      "> a quote\n> with two lines\n\nand the answer after it, مرحبا بالعالم",
      "```\nint main() {\n  return 0;\n}\n```\n\nnমস্কার বিশ্ব",
      "| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |",
  };
  std::vector<PrintEntry> out;
  for (int i = 0; i < 100; ++i) {
    PrintEntry e;
    // The minute wraps at 60 and keeps two digits: entry 65 reads 09:05, the same headline as
    // entry 5.
    e.headline = QStringLiteral("Ann · 05.03.2025 09:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
    e.text = texts[i % texts.size()];
    // Multiples of 10 are also multiples of 5, so every picture lands on the first text, the plain
    // one with the link; the other four never carry one.
    if (i % 10 == 0) e.image = photo(i);
    out.push_back(std::move(e));
  }
  return out;
}

// The same messages as Qt's writer gives them, before the text maps are
// rewritten: a rich text document of the texts and pictures, printed.
QByteArray writtenByQt(const std::vector<PrintEntry>& list) {
  QTextDocument document;
  document.setDefaultFont(QFont(QStringLiteral("Roboto"), 11));
  QTextCursor cursor(&document);
  for (size_t i = 0; i < list.size(); ++i) {
    cursor.insertText(list[i].headline + QLatin1Char('\n'));
    if (list[i].image) {
      const QString name = QStringLiteral("photo%1").arg(i);
      // The resource is stored under the same name that insertImage() looks up; if the two
      // differed, the picture would not be found at printing.
      document.addResource(QTextDocument::ImageResource, QUrl(name), QImage::fromData(*list[i].image));
      cursor.insertImage(name);
    }
    // insertText() takes the markdown literally, so its markers stay visible characters here.
    cursor.insertText(QStringLiteral("\nThe office finds the final file. ") + list[i].text + QStringLiteral("\n\n"));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  document.print(&writer);
  return bytes;
}

// Finishes without suspending, so the preview's time holds no document build. The bytes come by
// value and live in the coroutine's own frame.
QCoro::Task<QByteArray> givenPdf(QByteArray pdf) { co_return pdf; }

}  // namespace

int main(int argc, char** argv) {
  // Must come before the fonts, documents and widgets below, which need a running application
  // object.
  QApplication app(argc, argv);
  QCoro::Task<PrintFonts> loading = PrintFonts::load();
  const PrintFonts fonts = QCoro::waitFor(std::move(loading));
  const std::vector<PrintEntry> list = entries();
  const QByteArray qtPdf = writtenByQt(list);
  std::vector<double> builds, frames, relayouts, textMaps, previews;
  QByteArray pdf;
  int pages = 0;
  for (int run = 0; run < 7; ++run) {
    // The UI thread's longest gap between 4 ms ticks while the worker builds.
    QElapsedTimer gap;
    double longest = 0;
    QTimer tick;
    tick.setInterval(4);
    // The longest gap, not the mean, is kept: a UI thread held for 20 ms between two ticks shows
    // here as at least 20, while an idle one stays near 4.
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
      gap.restart();
    });
    QElapsedTimer t;
    t.start();
    // Started before the timer, so that the first tick already has a valid start to measure from.
    gap.start();
    tick.start();
    // waitFor() runs an event loop until the task ends, which is what lets the ticks arrive during
    // the build. It also keeps fonts and list, captured by reference, alive and unchanged for the
    // builder.
    pdf = QCoro::waitFor(print::buildOnWorker([&] { return buildDocument(print::PageFormat::a4(), fonts, list, true, "Crew"); }));
    builds.push_back(double(t.nsecsElapsed()) / 1e6);
    tick.stop();
    frames.push_back(longest);

    t.restart();
    // A complete second build from the same fonts and list with the ticks stopped; its bytes are
    // dropped, and pdf stays the A4 one.
    QCoro::waitFor(print::buildOnWorker([&] { return buildDocument(print::PageFormat::letter(), fonts, list, true, "Crew"); }));
    relayouts.push_back(double(t.nsecsElapsed()) / 1e6);

    t.restart();
    // Runs directly on the UI thread, with the same input in each run.
    const QByteArray rewritten = print::withOriginalTextMaps(qtPdf);
    textMaps.push_back(double(t.nsecsElapsed()) / 1e6);
    if (rewritten == qtPdf) std::printf("the text maps of Qt's PDF did not change\n");

    QWidget window;
    window.resize(1280, 800);
    window.show();
    print::PrintRequest request;
    request.format = print::PageFormat::a4();
    // Ignores the format asked for and hands back this run's A4 bytes.
    request.build = [pdf](print::PageFormat) { return givenPdf(pdf); };
    // Restarted once the window is shown, so the figure covers the screen's construction and
    // loading but not the window's.
    t.restart();
    auto* screen = new print::PrintPreviewScreen(request, &window);
    while (screen->building()) QCoreApplication::processEvents();
    previews.push_back(double(t.nsecsElapsed()) / 1e6);
    pages = screen->pageCount();
    // Deleted after its page count is read and before window goes; this also takes it off its
    // parent's child list, so window does not delete it again.
    delete screen;
  }
  // Both figures come from the last run.
  std::printf("pages %d, %lld bytes\n", pages, static_cast<long long>(pdf.size()));
  std::printf("Qt's writing of the same messages: %lld bytes\n", static_cast<long long>(qtPdf.size()));
  // The targets are only printed beside the medians; the exit code is 0 whatever the times are.
  std::printf("build A4 on the worker: median %.1f ms (target 400)\n", median(builds));
  std::printf("UI thread longest tick gap meanwhile: median %.1f ms (target 16)\n", median(frames));
  std::printf("re-layout for Letter: median %.1f ms (target 300)\n", median(relayouts));
  std::printf("text maps rewrite of Qt's writing (part of every build): median %.1f ms\n", median(textMaps));
  std::printf("preview until its first page shows: median %.1f ms (target 150)\n", median(previews));
  return 0;
}
