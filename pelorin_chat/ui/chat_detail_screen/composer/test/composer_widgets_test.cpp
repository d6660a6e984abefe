// The composer's widgets offscreen: the input's growth and formatters (not
// while an input method composes), the banner's cross-fade on the fake clock,
// thumbnails decoded on a worker, and the row's buttons by state.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/composer/composer_bottom_input.h"

namespace app::composer {
namespace {

void typeText(QWidget* w, const QString& text) {
  for (QChar c : text) QTest::keyClick(w, c.toLatin1());
}

TEST(ComposerInputTest, FormattersRunOnTypedCharactersButNotOnPastesOrDuringComposition) {
  ComposerInput input;
  input.resize(300, 48);
  input.setFormatterSettings({.doubleSpacePeriod = true, .autoCapitalize = true});
  input.show();
  typeText(&input, "hi  there");
  EXPECT_EQ(input.toPlainText(), "Hi. There");
  EXPECT_EQ(input.value().selectionEnd, 9);
  input.undo();  // the formatter's change was part of the last edit step
  input.clear();
  input.insertPlainText("a  b");  // a paste of several characters
  EXPECT_EQ(input.toPlainText(), "a  b");

  input.clear();
  QInputMethodEvent composing("a", {});
  QApplication::sendEvent(&input, &composing);
  EXPECT_TRUE(input.composing());
  QInputMethodEvent commit;
  commit.setCommitString("x");
  QInputMethodEvent stillComposing("k", {});
  stillComposing.setCommitString("y");
  QApplication::sendEvent(&input, &stillComposing);
  EXPECT_EQ(input.toPlainText(), "y") << "a commit with a new pre-edit is still composing: no capital";
  input.clear();
  QApplication::sendEvent(&input, &commit);
  EXPECT_FALSE(input.composing());
  EXPECT_EQ(input.toPlainText(), "X") << "the composition ended with the commit";
}

TEST(ComposerInputTest, TheInputGrowsToTheLimitAndThenScrolls) {
  ComposerInput input;
  input.resize(300, 48);
  input.show();
  const int one = input.preferredHeight();
  EXPECT_EQ(one, ComposerInput::kMinHeight);
  input.setPlainText("1\n2\n3\n4");
  EXPECT_GT(input.preferredHeight(), one);
  input.setMaxHeight(120);
  input.setPlainText(QString("line\n").repeated(40));
  EXPECT_EQ(input.preferredHeight(), 120);
  EXPECT_EQ(input.height(), 120);

  EXPECT_EQ(composerInputMaxHeight({}), 400) << "no on-screen keyboard";
  EXPECT_EQ(composerInputMaxHeight({.bottomInset = 300, .screenHeight = 900, .topPadding = 20}), 274);
  EXPECT_EQ(composerInputMaxHeight({.bottomInset = 300, .screenHeight = 900, .topPadding = 20, .otherBanner = true}),
            210);
  EXPECT_EQ(composerInputMaxHeight({.bottomInset = 300, .screenHeight = 900, .topPadding = 20, .share = true}), 114);
  EXPECT_EQ(composerInputMaxHeight({.bottomInset = 500, .screenHeight = 700, .share = true}), 96) << "never below 96";
}

QWidget* labelled(const QString& name, int height) {
  auto* w = new QWidget;
  w->setObjectName(name);
  w->setFixedHeight(height);
  return w;
}

TEST(ComposerBannerAreaTest, ANewIdentityCrossFadesOver220Milliseconds) {
  kit::Motion::setReduced(false);
  testing_support::FakeClock clock;
  ComposerBannerArea area(clock);
  area.resize(300, 0);
  area.setBanner("reply-1", labelled("reply", 48));
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_EQ(area.height(), 48);
  EXPECT_FALSE(area.outgoing());

  area.setBanner("share-a", labelled("share", 88));
  clock.advance(std::chrono::milliseconds(110));
  ASSERT_TRUE(area.outgoing());
  EXPECT_EQ(area.outgoing()->objectName(), "reply");
  EXPECT_GT(area.progress(), 0.4);
  EXPECT_LT(area.progress(), 0.6);
  EXPECT_GT(area.height(), 48);
  EXPECT_LT(area.height(), 88);
  clock.advance(std::chrono::milliseconds(120));
  EXPECT_EQ(area.progress(), 1);
  EXPECT_EQ(area.height(), 88);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_FALSE(area.outgoing());

  // The same identity is replaced in place; the empty banner shrinks the area to nothing.
  area.setBanner("share-a", labelled("share again", 88));
  EXPECT_EQ(area.progress(), 1);
  EXPECT_EQ(area.current()->objectName(), "share again");
  area.setBanner("none", nullptr);
  clock.advance(std::chrono::milliseconds(250));
  EXPECT_EQ(area.height(), 0);
}

TEST(ComposerThumbnailsTest, ImagesDecodeOnAWorkerAndBrokenOnesShowTheIcon) {
  QTemporaryDir dir;
  const QString good = dir.filePath("photo.png");
  const QString broken = dir.filePath("broken.png");
  QImage(800, 600, QImage::Format_RGB32).save(good);
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();

  AttachThumbnails thumbnails;
  AttachThumbChip goodChip(good, "image/png", &thumbnails);
  AttachThumbChip brokenChip(broken, "image/png", &thumbnails);
  EXPECT_EQ(goodChip.content(), AttachThumbChip::Content::icon) << "the icon until the worker is done";
  EXPECT_FALSE(thumbnails.thumbnail(good)) << "not decoded on the UI thread";
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails.thumbnail(good) && thumbnails.thumbnail(broken); }, 5000));
  EXPECT_EQ(goodChip.content(), AttachThumbChip::Content::image);
  EXPECT_LE(thumbnails.thumbnail(good)->width(), 2 * AttachThumbnails::kEdgePx) << "scaled while decoding";
  EXPECT_EQ(brokenChip.content(), AttachThumbChip::Content::icon);
  AttachThumbChip video(dir.filePath("clip.mp4"), "video/mp4", &thumbnails);
  EXPECT_EQ(video.content(), AttachThumbChip::Content::play);

  int removed = 0;
  int tapped = 0;
  goodChip.onRemove = [&] { ++removed; };
  goodChip.onTap = [&] { ++tapped; };
  QTest::mouseClick(&goodChip, Qt::LeftButton, {}, goodChip.badgeRect().center().toPoint());
  QTest::mouseClick(&goodChip, Qt::LeftButton, {}, QPoint(10, 45));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(tapped, 1);
}

TEST(ComposerBottomInputTest, TheSendCircleReplacesAttachAndActionWhenThereIsSomethingToSend) {
  testing_support::FakeClock clock;
  ComposerBottomInput view(clock);
  view.resize(400, 80);
  view.show();
  EXPECT_FALSE(view.sendCircle()->isVisible());
  EXPECT_TRUE(view.attachButton()->isVisible());
  view.apply({.hasContent = true, .editing = true});
  EXPECT_TRUE(view.sendCircle()->isVisible());
  EXPECT_FALSE(view.attachButton()->isVisible());
  EXPECT_FALSE(view.actionSlot()->isVisible());
  EXPECT_EQ(view.sendCircle()->icon(), ComposerIcon::check);
  view.apply({.hasContent = true, .sending = true});
  EXPECT_EQ(view.sendCircle()->icon(), ComposerIcon::arrowUp);
  EXPECT_TRUE(view.sendCircle()->busy());
  EXPECT_FALSE(view.sendCircle()->isEnabled()) << "no taps while sending";
  EXPECT_FALSE(view.emojiButton()->isEnabled());
}

}  // namespace
}  // namespace app::composer

namespace app::composer {
namespace {

TEST(ComposerInputTest, MisspelledRangesAreUnderlinedInWavyRed) {
  ComposerInput input;
  input.setPlainText("teh quick borwn fox");
  input.setMisspelled({{0, 3}, {10, 15}, {18, 40}});  // the last one no longer fits the text
  const auto marks = input.extraSelections();
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(marks[1].cursor.selectedText(), "borwn");
  EXPECT_EQ(marks[0].format.underlineStyle(), QTextCharFormat::WaveUnderline);
  EXPECT_EQ(marks[0].format.underlineColor(), QColor(0xFFDE3B3B));
  input.setMisspelled({});
  EXPECT_TRUE(input.extraSelections().isEmpty());
}

}  // namespace
}  // namespace app::composer
