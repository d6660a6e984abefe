// Message text offscreen: the span tree and layout of a 500-character
// formatted message at 360 px, no block of it laid out before (target under
// 150 µs; beside it the same with blocks repeated from message to message), a
// screenful of 30 such paragraphs repainted over a bubble's fill (under 3 ms;
// their first and second paints, painting directly and building afresh are
// printed beside it), and a 1920×1080 chat wallpaper painted from its cache
// (under 2 ms); a message naming users (two mentions and a card link drawn as
// pills) built and laid out. Prints each figure (median of the runs) with its
// target.
#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app_ui_kit/rich_text/rich_paragraph.h"
#include "app_ui_kit/theme.h"
#include "ui/user_pills/user_pills.h"
#include "ui/wallpaper/chat_wallpaper_layer.h"
#include "utils/emoji_font.h"
#include "utils/message_markdown.h"
#include "bench_stats.h"

namespace {

using namespace app;

// Headings, emphasis, a link, an address, a phone number, inline code, a list
// and a quote: 500 characters. `variant` goes into every block (the heading,
// each paragraph, each list row and the quote), so no block of one message is
// laid out for another, as in a chat of different messages. With
// `repeatedBlocks` only the heading and the first paragraph change: the list
// rows, the quote and the last paragraph repeat from message to message, and
// their laid-out blocks are shared.
QString formattedMessage(int variant, bool repeatedBlocks = false) {
  const QString mark = repeatedBlocks ? QString() : QStringLiteral(" %1").arg(variant);
  QString text = QStringLiteral(
                     "## Release notes %1\n**The build** went out on _Monday_; see https://pelorin.example/notes/%1 "
                     "and ~~old~~ ++new++ `build.sh`.\n"
                     "- [x] ship the installer%2\n- [ ] write the notes for www.example.com%2\n"
                     "- call +7 (900) 000-00-00 before noon%2\n"
                     "> Quoted: keep the **release** short%2\n\n"
                     "Questions%2 go to team@mail.example or [the board](https://example.com/board). ")
                     .arg(variant)
                     .arg(mark);
  while (text.size() < 500) text += QStringLiteral("More words follow here. ");
  return text.left(500);
}

struct Look {
  QFont font;
  kit::SpanStyle base;
  QColor text = QColor(0x1F, 0x1F, 0x1F), code;
  MessageQuoteChrome quote;
  MessageSpanCallbacks callbacks;
  Look() {
    font = kit::TextStyle{15, 400, text}.font();
    base.color = text;
    base.fontSize = 15;
    code = text;
    code.setAlphaF(0.1f);
    quote = MessageMarkdown::quoteChromeForBubble(false, text);
    callbacks.onLinkTap = [](const kit::SpanLink&) {};
  }
  kit::RichParagraph paragraph(const QString& message) const {
    kit::TextSpan root = MessageMarkdown::toTextSpan(message, base, code, text, QColor(0x32, 0x6A, 0xFB), quote.bar,
                                                     quote.fill, quote.text, callbacks);
    kit::RichParagraph p(std::move(root), font);
    p.layOut(360);
    return p;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kit::setEmojiFontFamilies(emojiFontFallback());  // as the program sets them at start
  kit::setTextSymbolFontFamilies(textSymbolFontFallback());
  const Look look;
  for (int i = 0; i < 50; ++i) look.paragraph(formattedMessage(i));  // fonts and glyphs warm

  // The figures depend on the system's font (its shaping tables, and which
  // characters fall back to the colour emoji font).
  std::printf("body font: %s\n", qPrintable(QFontInfo(look.font).family()));

  // 1. One message: toTextSpan and layout at 360 px.
  {
    const auto timed = [&](bool repeatedBlocks) {
      std::vector<double> runs;
      qreal sum = 0;
      for (int run = 0; run < 401; ++run) {
        const QString message = formattedMessage(100 + run, repeatedBlocks);
        QElapsedTimer t;
        t.start();
        sum += look.paragraph(message).size().height();
        runs.push_back(t.nsecsElapsed() / 1e3);
      }
      return sum > 0 ? median(runs) : -1.0;
    };
    const double allNew = timed(false), repeated = timed(true);
    if (allNew < 0 || repeated < 0) return 1;
    std::printf(
        "toTextSpan + layout of a 500-character formatted message at 360 px, every block new: %.1f us (target < 150 "
        "us); with its list rows, quote and last paragraph repeated from the message before (their layouts "
        "shared): %.1f us\n",
        allNew, repeated);
  }

  // 2. A screenful: 30 such paragraphs, built and laid out (as the timeline
  // keeps them), painted over a bubble's opaque fill. The figure is a repaint
  // from the pictures kept at their second paint. Beside it: the first paint
  // (direct) and the second (painting the pictures) of fresh paragraphs each
  // run, painting directly, and building afresh.
  {
    const QColor bubble(Qt::white);
    const auto screenful = [&](int first) {
      std::vector<kit::RichParagraph> screen;
      for (int i = 0; i < 30; ++i) screen.push_back(look.paragraph(formattedMessage(first + i)));
      return screen;
    };
    const std::vector<kit::RichParagraph> screen = screenful(1000);
    qreal height = 0;
    for (const kit::RichParagraph& paragraph : screen) height += paragraph.size().height();
    // One column, each paragraph on its own white (no overlaps).
    QImage image(400, int(height) + 40, QImage::Format_ARGB32_Premultiplied);
    enum class Way { direct, kept };
    const auto paint = [&](const std::vector<kit::RichParagraph>& paragraphs, Way way) {
      QElapsedTimer t;
      t.start();
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(look.text);
      qreal y = 20;
      for (const kit::RichParagraph& paragraph : paragraphs) {
        if (way == Way::kept)
          paragraph.paintOnBackdrop(p, QPointF(20, y), bubble);
        else
          paragraph.paint(p, QPointF(20, y));
        y += paragraph.size().height();
      }
      p.end();
      return t.nsecsElapsed() / 1e6;
    };
    // The kept pictures give the pixels of painting directly.
    image.fill(bubble);
    paint(screen, Way::direct);
    const QImage direct = image;
    image.fill(bubble);
    paint(screen, Way::kept);
    image.fill(bubble);
    paint(screen, Way::kept);
    if (image != direct) {
      std::printf("painting from the kept pictures changed pixels\n");
      return 1;
    }
    std::vector<double> repaints, firsts, seconds, directs, builds;
    for (int run = 0; run < 41; ++run) {
      image.fill(bubble);
      repaints.push_back(paint(screen, Way::kept));
      image.fill(bubble);
      directs.push_back(paint(screen, Way::direct));
      const std::vector<kit::RichParagraph> fresh = screenful(5000 + run * 30);
      image.fill(bubble);
      firsts.push_back(paint(fresh, Way::kept));
      image.fill(bubble);
      seconds.push_back(paint(fresh, Way::kept));
      QElapsedTimer t;
      t.start();
      qreal sum = 0;
      for (int i = 0; i < 30; ++i) sum += look.paragraph(formattedMessage(run * 30 + i)).size().height();
      builds.push_back(t.nsecsElapsed() / 1e6);
      if (sum <= 0) return 1;
    }
    std::printf(
        "a screenful of 30 such paragraphs painted: %.2f ms (target < 3 ms; a repaint, from their kept pictures); "
        "their first paint: %.2f ms, second (keeping the pictures): %.2f ms; painted directly: %.2f ms; built and "
        "laid out afresh: %.2f ms\n",
        median(repaints), median(firsts), median(seconds), median(directs), median(builds));
  }

  // 3. The wallpaper at 1920×1080 from its cache.
  {
    QWidget window;
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(1920, 1080);
    auto* layer = new ChatWallpaperLayer(&window);
    layer->setGeometry(window.rect());
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer first;
    first.start();
    layer->render(&image);  // the plain background; the picture is composed on a worker
    const double firstPaintMs = first.nsecsElapsed() / 1e6;
    while (!layer->pictureReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double composeMs = first.nsecsElapsed() / 1e6;
    std::vector<double> runs;
    for (int run = 0; run < 31; ++run) {
      QElapsedTimer t;
      t.start();
      layer->render(&image);
      runs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf(
        "a 1920x1080 wallpaper paint from its cache: %.2f ms (target < 2 ms; first paint on the UI thread: %.1f ms, "
        "picture ready after: %.1f ms)\n",
        median(runs), firstPaintMs, composeMs);
  }
  // 4. Users in the text: two mentions (an app contact, a one-to-one chat's
  // peer) and a card link of a contact, each a pill, built and laid out.
  {
    UserPillState pills;
    pills.data.pelorinContacts = {PelorinContact{QStringLiteral("gretaUserIdxxxxxxxxx01"), QStringLiteral("Greta Gardner")},
                                  PelorinContact{QStringLiteral("bob"), QStringLiteral("Bob Brewer")}};
    ChatFields chat;
    chat.id = QStringLiteral("p");
    chat.type = ChatType::p2P;
    chat.title = QStringLiteral("Uma Underwood");
    chat.participantIds = {QStringLiteral("me"), QStringLiteral("umaUserIdxxxxxxxxxx001")};
    pills.data.chats = {Chat(chat)};
    Look named = look;
    named.callbacks = messageTextCallbacks(kMentionColor, &pills);
    // The three users are pills (they read back by name), not text or links.
    const QString shown =
        named.paragraph(QStringLiteral("@gretaUserIdxxxxxxxxx01 @umaUserIdxxxxxxxxxx001 https://pelorin.example/card?user-id=bob"))
            .plainText();
    if (shown != QStringLiteral("@Greta Gardner @Uma Underwood Bob Brewer")) {
      std::printf("the pills did not resolve: %s\n", qPrintable(shown));
      return 1;
    }
    std::vector<double> runs;
    qreal sum = 0;
    for (int run = 0; run < 401; ++run) {
      const QString message =
          QStringLiteral("Ask @gretaUserIdxxxxxxxxx01 or @umaUserIdxxxxxxxxxx001 about draft %1; my card: "
                         "https://pelorin.example/card?user-id=bob")
              .arg(run);
      QElapsedTimer t;
      t.start();
      sum += named.paragraph(message).size().height();
      runs.push_back(t.nsecsElapsed() / 1e3);
    }
    if (sum <= 0) return 1;
    std::printf("toTextSpan + layout of a text with two mentions and a card link (three pills) at 360 px: %.1f us\n",
                median(runs));
  }
  return 0;
}
