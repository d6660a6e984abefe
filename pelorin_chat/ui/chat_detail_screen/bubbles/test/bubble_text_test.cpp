// The body text with its emoji drawn over stand-ins looks as the same text laid
// out with the emoji in the colour emoji font: same line breaks, heights and
// widths, and the same pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "ui/chat_detail_screen/bubbles/bubble_facts.h"
#include "ui/chat_detail_screen/bubbles/bubble_text.h"

namespace {

using namespace app;

class BubbleTextTest : public ::testing::Test {
 protected:
  // QApplication keeps references to argc and argv for as long as it lives, so both are static.
  // The instance is created only if the process has none yet, because Qt allows just one.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "bubble_text";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  QFont body() const {
    QFont f;
    f.setPixelSize(15);
    return f;
  }
  // The emoji family comes first and the body's families follow, so characters the emoji font
  // lacks can still fall back to them. The pixel size stays that of the body.
  QFont emoji() const {
    QFont f = body();
    QStringList families = {QStringLiteral("Noto Color Emoji")};
    families += f.families();
    f.setFamilies(families);
    return f;
  }
  // The text laid out in one layout with the emoji in the emoji font.
  std::unique_ptr<QTextLayout> direct(const QString& text, qreal width, qreal* height, qreal* natural) {
    // This layout is the yardstick for layOutBody, so its wrap mode, direction and alignment have
    // to match the body's. A difference here would show up as a failure of the code under test.
    auto layout = std::make_unique<QTextLayout>(text, body());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    if (text.isRightToLeft()) option.setAlignment(Qt::AlignRight);  // as the body's lines end at the right
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : emojiRanges(text)) {
      QTextLayout::FormatRange range{start, length, {}};
      range.format.setFont(emoji());
      formats.append(range);
    }
    layout->setFormats(formats);
    layout->beginLayout();
    qreal y = 0, widest = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      // The width has to be set before the height is read, as it decides which text the line
      // takes. Each line's height then gives the next line's top.
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
      widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    *height = y;
    *natural = widest;
    return layout;
  }
};

TEST_F(BubbleTextTest, EmojiOverStandInsLookLikeTheTextInTheEmojiFont) {
  struct Case {
    const char* text;
    qreal width;
  };
  // The widths 140 and 120 force wrapping near emoji. The other rows cover explicit line
  // separators, right-to-left text, and emoji made of several code points: flags, a skin tone and
  // a joined family.
  const Case cases[] = {
      {"Thanks! 🎉", 400},
      {"👍👍 ok", 400},
      {"🎉", 400},
      {"We made it 🎉🎉 and then we went home to sleep for a very long time 😴", 140},
      {"first line\u2028🙂\u2028last 👋🏽 line", 400},
      {"صباح الخير 🌞 يا صديقي", 400},
      {"flags 🇩🇪🇫🇷 and a family 👨‍👩‍👧 here", 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    qreal height = 0, natural = 0;
    const auto expected = direct(text, c.width, &height, &natural);
    const BodyText laid =
        layOutBody(text, emojiRanges(text), body(), emoji(), c.width, text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Fatal, since with different line breaks the height and pixel comparisons would only repeat
    // the same failure.
    ASSERT_EQ(laid.layout->lineCount(), expected->lineCount());
    EXPECT_NEAR(laid.height, height, 0.5);
    EXPECT_NEAR(laid.naturalWidth, natural, 0.5);

    // The 20 extra pixels leave a margin of about 10 on each side of the text drawn at (10, 10),
    // so glyphs reaching a little past their line are compared too.
    const QSize size(int(c.width) + 20, int(height) + 20);
    QImage want(size, QImage::Format_ARGB32_Premultiplied), got(size, QImage::Format_ARGB32_Premultiplied);
    want.fill(Qt::white);
    got.fill(Qt::white);
    {
      QPainter p(&want);
      p.setPen(Qt::black);
      expected->draw(&p, QPointF(10, 10));
    }
    {
      QPainter p(&got);
      p.setPen(Qt::black);
      drawBody(p, laid, QPointF(10, 10));
    }
    int differing = 0, inked = 0;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const QRgb a = want.pixel(x, y), b = got.pixel(x, y);
        if (a != qRgb(255, 255, 255)) ++inked;
        // A pixel differs when its worst colour channel is off by more than 48, which lets slight
        // differences in edge smoothing pass.
        if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 48)
          ++differing;
      }
    // Without some minimum of ink, two blank images would count as a match.
    EXPECT_GT(inked, 50);
    // At most one pixel in 50 of the expected ink may differ: 1000 inked pixels allow 20. Ink that
    // only the tested drawing has counts as differing as well.
    EXPECT_LE(differing, inked / 50) << "of " << inked << " inked pixels";
  }
}

}  // namespace
