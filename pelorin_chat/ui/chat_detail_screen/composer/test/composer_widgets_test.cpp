// The composer's widgets offscreen: the input's growth and formatters (not
// while an input method composes), its placeholder, caret and text at the
// reading edge, the banner's cross-fade on the fake clock,
// thumbnails decoded on a worker, what the banners hold, and the row's
// buttons by state.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>
#include <utility>

#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/motion.h"
#include "ui/message_lines/message_summary_banner.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/composer/composer_bottom_input.h"
#include "ui/chat_detail_screen/composer/composer_pill.h"

namespace app::composer {
namespace {

// Goes through toLatin1(), so the text must be Latin-1; the Hebrew letter further down needs a
// hand-made key event. One click per character makes every letter its own edit, which is what the
// formatters react to.
void typeText(QWidget* w, const QString& text) {
  for (QChar c : text) QTest::keyClick(w, c.toLatin1());
}

TEST(ComposerInputTest, FormattersRunOnTypedCharactersButNotOnPastesOrDuringComposition) {
  ComposerInput input;
  input.resize(300, 48);
  input.setFormatterSettings({.doubleSpacePeriod = true, .autoCapitalize = true});
  input.show();
  // Three changes add up here: the first letter becomes a capital, the second space turns "Hi "
  // into "Hi. ", and the t after the period becomes a capital. Both strings have 9 characters, so
  // the caret belongs at 9, after the last letter.
  typeText(&input, "hi  there");
  EXPECT_EQ(input.toPlainText(), "Hi. There");
  EXPECT_EQ(input.value().selectionEnd, 9);
  input.undo();  // the formatter's change was part of the last edit step
  input.clear();
  // Four characters arrive in one edit, so neither the double space nor the small first letter may
  // be touched.
  input.insertPlainText("a  b");  // a paste of several characters
  EXPECT_EQ(input.toPlainText(), "a  b");

  input.clear();
  // This event carries a pre-edit string and no commit: the "a" is shown while composing but is
  // not yet part of the document.
  QInputMethodEvent composing("a", {});
  QApplication::sendEvent(&input, &composing);
  EXPECT_TRUE(input.composing());
  // Built with an empty pre-edit, so sending it both inserts "x" and ends the composition. It is
  // sent last, after the case that commits and goes on composing.
  QInputMethodEvent commit;
  commit.setCommitString("x");
  QInputMethodEvent stillComposing("k", {});
  stillComposing.setCommitString("y");
  // One event does both: "y" enters the document while "k" stays as pre-edit, so toPlainText()
  // gives "y" without the "k".
  QApplication::sendEvent(&input, &stillComposing);
  EXPECT_EQ(input.toPlainText(), "y") << "a commit with a new pre-edit is still composing: no capital";
  input.clear();
  QApplication::sendEvent(&input, &commit);
  EXPECT_FALSE(input.composing());
  EXPECT_EQ(input.toPlainText(), "X") << "the composition ended with the commit";
}

// The leftmost and rightmost columns of the image that differ from its top-left pixel; none for a blank image.
std::optional<std::pair<int, int>> inkColumns(const QImage& image) {
  // The corner pixel stands for the background, so the widget must draw nothing there; otherwise
  // the empty columns would count as ink.
  const QRgb background = image.pixel(0, 0);
  std::optional<std::pair<int, int>> columns;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(x, y) == background) continue;
      // The columns are visited from left to right: the first hit fixes the left end and later
      // hits move the right one. Ink in columns 5 and 9 gives (5, 9); the gap between them is not
      // reported.
      columns = columns ? std::make_pair(columns->first, x) : std::make_pair(x, x);
      break;
    }
  }
  return columns;
}

TEST(ComposerInputTest, ThePlaceholderStandsAtTheReadingEdgeUntilThereIsText) {
  // The same Arabic placeholder is used both times, so the side it stands on must come from the
  // field's layout direction and not from the direction of its letters.
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    ComposerInput input;
    input.setLayoutDirection(direction);
    input.resize(400, 48);
    input.setPlaceholder(QStringLiteral("\u0627\u0643\u062a\u0628 \u0631\u0633\u0627\u0644\u0629"));
    input.show();
    const std::optional<std::pair<int, int>> ink = inkColumns(input.viewport()->grab().toImage());
    ASSERT_TRUE(ink) << "the placeholder is drawn";
    // The field is 400 wide, so 200 is its middle. Checking the leftmost column here, and the
    // rightmost one below, puts the whole placeholder in one half and not just part of it.
    if (direction == Qt::RightToLeft) {
      EXPECT_GT(ink->first, 200) << "right to left it stands at the right";
    } else {
      EXPECT_LT(ink->second, 200) << "left to right it stands at the left";
    }
    // Once there is text the placeholder goes: only the typed dot is drawn.
    input.setPlainText(QStringLiteral("."));
    // A focused field may draw its caret, which would count as ink beside the dot.
    input.clearFocus();
    const std::optional<std::pair<int, int>> typed = inkColumns(input.viewport()->grab().toImage());
    ASSERT_TRUE(typed);
    // The span is measured rather than the side: a dot is a few pixels wide, while a placeholder
    // still drawn would stretch it well past 10.
    EXPECT_LT(typed->second - typed->first, 10);
  }
}

TEST(ComposerInputTest, TheCaretAndTheTextStandAtTheReadingEdgeEachParagraphInItsOwnDirection) {
  // The keyboard is a left-to-right one here (the offscreen platform's): Qt
  // would put an empty line's caret at the left whatever the field's direction.
  ASSERT_EQ(QGuiApplication::inputMethod()->inputDirection(), Qt::LeftToRight);
  const QString arabic = QStringLiteral("\u0633\u0644\u0627\u0645");
  struct Case {
    const char* name;
    Qt::LayoutDirection direction;
    QString text;
    int block;              // the paragraph looked at
    bool leftToRightText;   // its characters run left to right
  };
  for (const Case& c : {Case{"empty, right to left", Qt::RightToLeft, {}, 0, true},
                        Case{"empty, left to right", Qt::LeftToRight, {}, 0, true},
                        Case{"Latin, right to left", Qt::RightToLeft, QStringLiteral("hello"), 0, true},
                        Case{"Latin, left to right", Qt::LeftToRight, QStringLiteral("hello"), 0, true},
                        Case{"Arabic, right to left", Qt::RightToLeft, arabic, 0, false},
                        Case{"Arabic, left to right", Qt::LeftToRight, arabic, 0, false},
                        Case{"an empty line after Latin, right to left", Qt::RightToLeft, QStringLiteral("hello\n"), 1, true},
                        Case{"Latin after Arabic, right to left", Qt::RightToLeft, arabic + "\nhello", 1, true}}) {
    SCOPED_TRACE(c.name);
    ComposerInput input;
    input.setLayoutDirection(c.direction);
    input.resize(400, 96);
    input.show();
    input.insertPlainText(c.text);
    // Blocks are counted from 0, so "hello\n" has the empty paragraph as block 1.
    const QTextBlock block = input.document()->findBlockByNumber(c.block);
    // Moves the input's real caret to an offset within the paragraph and reads where it is drawn,
    // so the check covers what the user sees and not just the layout.
    const auto caretX = [&](int position) {
      QTextCursor at(block);
      at.setPosition(block.position() + position);
      input.setTextCursor(at);
      return input.cursorRect().center().x();
    };
    // A block's length includes its paragraph separator: "hello" has length 6 and its end is at
    // offset 5. An empty paragraph has length 1, so start and end are the same place and there is
    // no direction to compare.
    const int start = caretX(0), end = caretX(block.length() - 1);
    if (block.length() > 1) {
      EXPECT_EQ(end > start, c.leftToRightText);
    }
    // The paragraph keeps to the field's reading edge.
    if (c.direction == Qt::RightToLeft) {
      // The larger x is taken because the caret nearest the right edge differs by text: for Arabic
      // it is the one at the start, for Latin the one at the end. It must lie within 16 px of the
      // edge, so beyond 384 in a field 400 wide.
      EXPECT_GT(std::max(start, end), 400 - 12 - 4);
    } else {
      EXPECT_LT(std::min(start, end), 12 + 4);
    }
  }
  // Typed and deleted again, or turned while empty: the caret follows the field's direction.
  ComposerInput input;
  input.resize(400, 48);
  input.show();
  // The direction changes after the field is shown and while it is empty, so the caret has to move
  // without an edit to trigger it.
  input.setLayoutDirection(Qt::RightToLeft);
  EXPECT_GT(input.cursorRect().center().x(), 200);
  typeText(&input, "ab");
  // One Backspace for each typed letter. The emptied paragraph must not keep the left-to-right
  // direction of the Latin text it held.
  QTest::keyClick(&input, Qt::Key_Backspace);
  QTest::keyClick(&input, Qt::Key_Backspace);
  ASSERT_TRUE(input.toPlainText().isEmpty());
  EXPECT_GT(input.cursorRect().center().x(), 200);
  input.setLayoutDirection(Qt::LeftToRight);
  EXPECT_LT(input.cursorRect().center().x(), 200);
}

TEST(ComposerInputTest, TheInputGrowsToTheLimitAndThenScrolls) {
  ComposerInput input;
  input.resize(300, 48);
  input.show();
  const int one = input.preferredHeight();
  EXPECT_EQ(one, ComposerInput::kMinHeight);
  // No height limit has been set yet, so the default one applies to this text and to the wrapped
  // one below.
  input.setPlainText("1\n2\n3\n4");
  EXPECT_GT(input.preferredHeight(), one);
  EXPECT_EQ(input.verticalScrollBar()->maximum(), 0) << "below the limit all lines fit: no scroll bar";
  // A single paragraph of 300 characters: the height has to follow the wrapped lines, as counting
  // paragraphs would give one line.
  input.setPlainText(QString("wrapping words ").repeated(20));
  EXPECT_GT(input.preferredHeight(), one);
  EXPECT_EQ(input.verticalScrollBar()->maximum(), 0) << "a paragraph wrapped to several lines fits too";
  input.setMaxHeight(120);
  input.setPlainText(QString("line\n").repeated(40));
  EXPECT_EQ(input.preferredHeight(), 120);
  // The test does not resize the input after setting the limit, so the widget must have taken the
  // new height itself.
  EXPECT_EQ(input.height(), 120);
  EXPECT_GT(input.verticalScrollBar()->maximum(), 0) << "past the limit the text scrolls";

  EXPECT_EQ(composerInputMaxHeight({}), 400) << "no on-screen keyboard";
  // The three expected limits share one screen, so they show what the banners cost: from 274,
  // another banner takes 64 and leaves 210, and a share takes 160 and leaves 114.
  EXPECT_EQ(composerInputMaxHeight({.bottomInset = 300, .screenHeight = 900, .topPadding = 20}), 274);
  EXPECT_EQ(composerInputMaxHeight({.bottomInset = 300, .screenHeight = 900, .topPadding = 20, .otherBanner = true}),
            210);
  EXPECT_EQ(composerInputMaxHeight({.bottomInset = 300, .screenHeight = 900, .topPadding = 20, .share = true}), 114);
  // The keyboard leaves 200 of the 700 here, against 600 of the 900 above, so a share banner would
  // push the limit under its floor.
  EXPECT_EQ(composerInputMaxHeight({.bottomInset = 500, .screenHeight = 700, .share = true}), 96) << "never below 96";
}

QWidget* labelled(const QString& name, int height) {
  auto* w = new QWidget;
  w->setObjectName(name);
  w->setFixedHeight(height);
  return w;
}

TEST(ComposerBannerAreaTest, ANewIdentityCrossFadesOver220Milliseconds) {
  // The motion setting is shared by the whole program, so it is set here rather than taken as some
  // earlier test left it; with reduced motion there might be no fade to measure.
  kit::Motion::setReduced(false);
  testing_support::FakeClock clock;
  ComposerBannerArea area(clock);
  area.resize(300, 0);
  area.setBanner("reply-1", labelled("reply", 48));
  // Longer than the 220 ms fade, so the first banner has settled before the second one arrives.
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_EQ(area.height(), 48);
  EXPECT_FALSE(area.outgoing());

  area.setBanner("share-a", labelled("share", 88));
  // Half of the 220 ms: the progress should be near 0.5 and the height somewhere between the old
  // 48 and the new 88. The bounds are loose, so the exact easing curve does not matter.
  clock.advance(std::chrono::milliseconds(110));
  ASSERT_TRUE(area.outgoing());
  EXPECT_EQ(area.outgoing()->objectName(), "reply");
  EXPECT_GT(area.progress(), 0.4);
  EXPECT_LT(area.progress(), 0.6);
  EXPECT_GT(area.height(), 48);
  EXPECT_LT(area.height(), 88);
  // 110 + 120 = 230 ms, just past the end of the fade.
  clock.advance(std::chrono::milliseconds(120));
  EXPECT_EQ(area.progress(), 1);
  EXPECT_EQ(area.height(), 88);
  // The outgoing banner is looked for after a pass of the event loop, so its removal may be queued
  // instead of done within the clock step.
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
  // The name and the content type say PNG but the bytes do not, so the failure comes from decoding
  // and not from a missing file.
  f.write("not a picture");
  f.close();

  AttachThumbnails thumbnails;
  AttachThumbChip goodChip(good, "image/png", &thumbnails);
  AttachThumbChip brokenChip(broken, "image/png", &thumbnails);
  EXPECT_EQ(goodChip.content(), AttachThumbChip::Content::icon) << "the icon until the worker is done";
  EXPECT_FALSE(thumbnails.thumbnail(good)) << "not decoded on the UI thread";
  // The wait runs the event loop, which lets the worker's results reach the chips. A broken file
  // gets an entry too, which tells "failed" from "not decoded yet"; without it this wait would run
  // into its timeout.
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails.thumbnail(good) && thumbnails.thumbnail(broken); }, 5000));
  EXPECT_EQ(goodChip.content(), AttachThumbChip::Content::image);
  EXPECT_LE(thumbnails.thumbnail(good)->width(), 2 * AttachThumbnails::kEdgePx) << "scaled while decoding";
  EXPECT_EQ(brokenChip.content(), AttachThumbChip::Content::icon);
  // No clip.mp4 is ever written: the play sign has to come from the content type, without opening
  // the file.
  AttachThumbChip video(dir.filePath("clip.mp4"), "video/mp4", &thumbnails);
  EXPECT_EQ(video.content(), AttachThumbChip::Content::play);

  int removed = 0;
  int tapped = 0;
  goodChip.onRemove = [&] { ++removed; };
  goodChip.onTap = [&] { ++tapped; };
  // The first click hits the badge, the second the picture away from it. Counts of exactly one
  // show that a click on the badge does not also count as a tap on the chip.
  QTest::mouseClick(&goodChip, Qt::LeftButton, {}, goodChip.badgeRect().center().toPoint());
  QTest::mouseClick(&goodChip, Qt::LeftButton, {}, QPoint(10, 45));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(tapped, 1);
}

// What the banners of a reply, a forward, a location and a contact hold.
class ComposerBannerContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::MapTileSettings tiles;  // no public tile host from a test
    tiles.urlTemplate = QStringLiteral("https://127.0.0.1:9/{z}/{x}/{y}.png");
    // The tile loader is shared, so it must be set up before a test builds a map that could ask it
    // for tiles.
    kit::MapTileLoader::configureShared(tiles);
    ChatFields dana;
    // The forward test names this id as its recipient; the avatar's URL is found through this
    // chat.
    dana.id = "c2";
    dana.title = "Dana";
    dana.iconUrl = "/avatars/dana.png";
    data.chats = {Chat(dana)};
  }
  // Fills the targets, lets chooseComposerBanner pick the banner and builds it on the page. The
  // targets persist between calls, so a test that builds a second banner resets them first, or the
  // earlier choice would still be set.
  QWidget* build(const std::function<void(ComposerTargets&)>& set) {
    set(targets);
    const BannerChoice choice = chooseComposerBanner(targets);
    // The inputs point at the fixture's own members and not at locals, so they stay valid after
    // build() returns.
    BannerInputs in{&targets, &data, &l10n, BannerPorts::over(data, l10n), "", nullptr, ChipThumbFiles{}};
    QWidget* banner = buildComposerBanner(choice, in, {}, &page);
    page.resize(420, 120);
    // The page has no layout, so the banner gets its size by hand: the page's width and the height
    // it asks for.
    banner->resize(420, banner->sizeHint().height());
    page.show();
    // Delivers the pending show and layout events, so sizes and positions are final when a test
    // reads them.
    QCoreApplication::processEvents();
    return banner;
  }
  const AppLocalizations l10n = lookupAppLocalizations(AppLocale::fromName(u"en"));
  AppData data;
  ComposerTargets targets;
  // Declared last and so destroyed first: a banner that is a child of the page goes before the
  // targets, data and strings its inputs point at.
  QWidget page;
};

TEST_F(ComposerBannerContentTest, ReplyAndForwardUseTheSummaryBannerWithItsThumbnail) {
  // The text is empty, so the summary "Photo" has to come from the image content type in the meta;
  // the type field just says "file".
  ChatMessageFields photo{.id = "m1", .chatId = "c9", .type = QString("file"), .senderName = "Ann", .text = ""};
  photo.meta = R"({"type":"file","data":{"upload_id":5,"content_type":"image/jpeg","filename":"IMG_0042.jpg"}})";
  auto* reply = qobject_cast<MessageSummaryBanner*>(build([&](ComposerTargets& t) { t.replyTo = ChatMessage(photo); }));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->spec().title, "Ann");
  EXPECT_EQ(reply->spec().summary.text, "Photo");
  ASSERT_TRUE(reply->thumb()) << "the photo's thumbnail leads the text";
  ASSERT_TRUE(reply->trailingButton());
  EXPECT_EQ(reply->trailingButton()->height(), reply->height()) << "the close control stretches to the banner";
  targets = {};
  QWidget* forward = build([&](ComposerTargets& t) {
    t.forwardSource = ForwardSource{.messages = {ChatMessage(photo)}, .recipientChatIds = QStringList{"c2"}};
  });
  // The forward banner holds its summary as a child beside the recipient's pill, while for the
  // reply the summary banner is the banner itself; hence findChild here and a cast above.
  auto* row = forward->findChild<MessageSummaryBanner*>();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->spec().summary.text, "Photo");
  EXPECT_TRUE(row->thumb());
  // The recipient's pill shows the chat's picture.
  const QList<kit::AsyncAvatar*> avatars = forward->findChildren<kit::AsyncAvatar*>();
  ASSERT_EQ(avatars.size(), 1);
  EXPECT_EQ(avatars.first()->url(), "/avatars/dana.png");
}

TEST_F(ComposerBannerContentTest, TheLocationTileShowsTheMapAndTheContactItsAvatar) {
  QWidget* location = build([](ComposerTargets& t) { t.attachLocation = PickedLocation{52.52, 13.405, 0, {}}; });
  auto* map = location->findChild<kit::LocationMapPreview*>();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), QSize(72, 72));
  // The 72 px map overhangs the 56 px tile by 16, and the alignment divides that up: -16 * (0.55 +
  // 1) / 2 = -12.4 across and -16 * (-0.8 + 1) / 2 = -1.6 down, rounded to (-12, -2).
  EXPECT_EQ(map->pos(), QPoint(-12, -2)) << "placed at (0.55, -0.8) in the 56 px tile";
  EXPECT_DOUBLE_EQ(map->latitude(), 52.52);
  EXPECT_EQ(map->zoom(), 15);
  auto* tile = qobject_cast<AttachThumbChip*>(map->parentWidget());
  ASSERT_TRUE(tile);
  int removed = 0;
  tile->onRemove = [&] { ++removed; };
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->badgeRect().center().toPoint());
  EXPECT_EQ(removed, 1) << "the close badge stays above the map";

  targets = {};
  QWidget* contact = build([](ComposerTargets& t) {
    t.shareContact = PelorinContact{.id = "u7", .name = "Carol", .avatarUrl = "/avatars/carol.png"};
  });
  auto* avatar = contact->findChild<kit::AsyncAvatar*>();
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->url(), "/avatars/carol.png");
  EXPECT_EQ(avatar->sizeHint(), QSize(28, 28));
}

TEST(ComposerBottomInputTest, TheSendCircleReplacesAttachAndActionWhenThereIsSomethingToSend) {
  testing_support::FakeClock clock;
  ComposerBottomInput view(clock);
  view.resize(400, 80);
  // isVisible() is false for children of a hidden parent, so the view must be shown before the
  // buttons' states mean anything.
  view.show();
  EXPECT_FALSE(view.sendCircle()->isVisible());
  EXPECT_TRUE(view.attachButton()->isVisible());
  view.apply({.hasContent = true, .editing = true});
  EXPECT_TRUE(view.sendCircle()->isVisible());
  EXPECT_FALSE(view.attachButton()->isVisible());
  EXPECT_FALSE(view.actionSlot()->isVisible());
  EXPECT_EQ(view.sendCircle()->icon(), kit::Icon::check);
  // The state is replaced as a whole and not merged: editing is left out and falls back to its
  // default, so the check mark gives way to the arrow.
  view.apply({.hasContent = true, .sending = true});
  EXPECT_EQ(view.sendCircle()->icon(), kit::Icon::arrowUp);
  EXPECT_TRUE(view.sendCircle()->busy());
  EXPECT_FALSE(view.sendCircle()->isEnabled()) << "no taps while sending";
  EXPECT_FALSE(view.emojiButton()->isEnabled());
}

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
  // The pictures may come in different pixel formats, as a backing store and a grab can; one
  // common format keeps that from counting as a difference.
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  // 255 is the largest possible difference, so pictures of unequal size fail every "at most" check
  // instead of being read out of bounds.
  if (x.size() != y.size()) return 255;
  int largest = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row);
      const QRgb q = y.pixel(col, row);
      // Takes the worst single channel, not a sum: (10, 20, 30) against (12, 20, 25) gives 5. One
      // wrong pixel is therefore enough to show, however large the picture.
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

// A wallpaper-like background: compositing faults show on it.
QImage backdrop(QSize size, qreal ratio) {
  // The image is sized in device pixels, so 400 x 128 at 1.5 becomes 600 x 192. Once the ratio is
  // set the painter works in logical units, which is why the gradient and the fill use the plain
  // size.
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(0xFF8FB3D9));
  g.setColorAt(1, QColor(0xFF20304A));
  p.fillRect(QRect(QPoint(0, 0), size), g);
  return image;
}

TEST(ComposerPillTest, TheCopiedPillMatchesTheFilledAndStrokedOneInEveryLookAndPart) {
  const QColor light(0xFFFFFFFF), dark(0xFF1E2633), accent(0xFF326AFB), outline(0xFFC9CED6);
  struct Case {
    const char* what;
    ComposerPillLook look;
    qreal ratio;
    QPoint at = {8, 4};
  } cases[] = {
      {"unfocused", {.size = {384, 56}, .fill = light, .border = outline}, 1},
      {"focused: the accent border", {.size = {384, 56}, .fill = light, .border = accent}, 1},
      {"joined: square top, no top border", {.size = {384, 56}, .joined = true, .fill = light, .border = accent}, 1},
      {"grown", {.size = {384, 120}, .fill = light, .border = accent}, 1},
      {"dark", {.size = {384, 120}, .fill = dark, .border = outline}, 1},
      {"twice the pixels", {.size = {384, 120}, .fill = dark, .border = outline}, 2},
      {"between device pixels", {.size = {384, 120}, .fill = dark, .border = outline}, 1.5, {7, 3}},
  };
  const QSize area(400, 128);
  ComposerPillImage copied;  // one image for all: each new look must be drawn again
  for (const Case& c : cases) {
    // In the last case the ratio of 1.5 puts (7, 3) at device position (10.5, 4.5), so the pill's
    // edges fall between pixels and a copy moved to whole ones would differ.
    const QPoint at = c.at;
    QImage stroked = backdrop(area, c.ratio);
    {
      // The inner scope ends the painter before the image is compared.
      QPainter p(&stroked);
      paintComposerPill(p, QRectF(at, QSizeF(c.look.size)), c.look);
    }
    QImage viaCopy = backdrop(area, c.ratio);
    {
      // In two parts, as a repaint of the input and then one of the rest.
      QPainter p(&viaCopy);
      p.setClipRect(QRect(56, 4, 280, 40));
      copied.paint(p, at, c.look);
      // The exact complement of the first clip, so each pixel is composited once. An overlap would
      // blend the half-transparent edge pixels twice and a gap would leave bare backdrop. At 1.5
      // the clip's edges still fall on whole device pixels: 56 becomes 84 and 280 becomes 420.
      p.setClipRegion(QRegion(QRect(QPoint(0, 0), area)).subtracted(QRect(56, 4, 280, 40)));
      copied.paint(p, at, c.look);
    }
    // Source-over in another order rounds each channel a unit or two apart.
    EXPECT_LE(largestDifference(stroked, viaCopy), 2) << c.what;
    QImage otherBorder = backdrop(area, c.ratio);
    {
      QPainter p(&otherBorder);
      ComposerPillLook wrong = c.look;
      // Swaps in the other of the two border colours, so the control picture differs from the
      // right one in nothing else.
      wrong.border = c.look.border == accent ? outline : accent;
      paintComposerPill(p, QRectF(at, QSizeF(c.look.size)), wrong);
    }
    EXPECT_GT(largestDifference(stroked, otherBorder), 10) << c.what << ": the comparison sees the border";
  }
}

// The offscreen window's backing store, as the last paints left it.
QImage backingStoreOf(QWidget& window) {
  // The cast relies on the offscreen platform, whose backing store paints into a QImage. copy()
  // makes the result independent of later paints.
  return static_cast<QImage*>(window.backingStore()->paintDevice())->copy();
}

// The bottom input at the foot of a shown, active window, its input focused;
// the caret steady, so that it shows in the backing store and in a fresh paint.
struct ShownBottomInput {
  explicit ShownBottomInput(int inputHeight, Qt::LayoutDirection direction = Qt::LeftToRight) {
    QApplication::setCursorFlashTime(0);
    // Set before the view is created, so that the view and its input inherit the direction.
    window.setLayoutDirection(direction);
    window.setAutoFillBackground(true);
    window.resize(420, inputHeight + 40);
    view = new ComposerBottomInput(clock, &window);
    view->setGeometry(0, 40, 420, inputHeight);
    window.show();
    window.activateWindow();
    // Kept in a field because gtest's ASSERT macros cannot be used in a constructor; each test
    // checks it first, since without an active window the input would have no focus and draw no
    // caret.
    active = QTest::qWaitForWindowActive(&window);
    input = view->input();
    input->setFocus();
    QCoreApplication::processEvents();
  }
  // Declared before the window so that it outlives it: the view is the window's child and was
  // given this clock.
  testing_support::FakeClock clock;
  QWidget window;
  ComposerBottomInput* view = nullptr;
  ComposerInput* input = nullptr;
  bool active = false;
};

TEST(ComposerBottomInputTest, RepaintingOnlyTheInputLeavesTheSameScreenAsAFreshPaint) {
  ShownBottomInput shown(120);
  ASSERT_TRUE(shown.active);
  QWidget& window = shown.window;
  ComposerBottomInput* view = shown.view;
  ComposerInput* input = shown.input;
  auto sameAsFresh = [&](const char* step) {
    // Lets the pending partial repaints reach the backing store. window.grab() then paints
    // everything anew into a separate picture, so a stale spot shows up as a difference; the
    // tolerance is 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(largestDifference(backingStoreOf(window), window.grab().toImage()), 0) << step;
  };
  for (QChar c : QString("typing until the words wrap onto the next line of the input")) {
    QTest::keyClick(input, c.toLatin1());
    // Paints at once after every key, so that several letters are not merged into one larger
    // repaint that would hide what a single one leaves behind.
    input->repaint();
  }
  sameAsFresh("typed and wrapped");
  QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
  input->repaint();
  sameAsFresh("a line feed");
  input->clearFocus();
  sameAsFresh("the focus left: the border changes colour");
  view->apply({.joined = true});
  input->setFocus();
  sameAsFresh("joined to a picker above");
}

TEST(ComposerInputTest, RightToLeftEachTypedLetterLeavesTheSameScreenAsAFreshPaint) {
  // The text stands at the right edge: a letter typed at its end moves the
  // letters before it.
  ShownBottomInput shown(120, Qt::RightToLeft);
  ASSERT_TRUE(shown.active);
  for (QChar c : QString("typing at the end of a line")) {
    QTest::keyClick(shown.input, c.toLatin1());
    QCoreApplication::processEvents();
    // ASSERT stops at the first letter that goes wrong; a later full repaint could otherwise cover
    // the trace.
    ASSERT_EQ(largestDifference(backingStoreOf(shown.window), shown.window.grab().toImage()), 0) << "after " << c.toLatin1();
  }
}

// The regions a widget was asked to paint.
struct PaintedRegions : QObject {
  QRegion painted;
  bool eventFilter(QObject*, QEvent* e) override {
    // The regions add up until the test resets them, so an edit that paints in several steps is
    // counted in full. Returning false lets the viewport go on and paint as usual.
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

TEST(ComposerInputTest, AnEditRepaintsOnlyWhatItChangedAndLeavesTheSameScreenAsAFreshPaint) {
  ShownBottomInput shown(220);
  ASSERT_TRUE(shown.active);
  QWidget& window = shown.window;
  ComposerInput* input = shown.input;
  const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen");
  input->setValue(TextEditValue::caretAt(text, int(text.size())));
  QCoreApplication::processEvents();
  // Three lines or more give the cases a middle line, with text both above and below it.
  ASSERT_GE(input->document()->firstBlock().layout()->lineCount(), 3) << "the paragraph wraps";
  PaintedRegions spy;
  // The text is painted on the viewport, so that is where the paint events arrive, not at the
  // input itself.
  input->viewport()->installEventFilter(&spy);
  const int lineHeight = input->fontMetrics().lineSpacing();
  // Measured when called, so after the edit it gives the paragraph's new height.
  auto paragraphHeight = [&] {
    return input->document()->documentLayout()->blockBoundingRect(input->document()->firstBlock()).height();
  };
  enum class Repaint { caretAndRest, wholeParagraph, anyPart };
  struct Case {
    const char* what;
    int caret;  // -1: the end
    std::function<void()> edit;
    Repaint repaint;
  };
  // The third case swaps n for u; with unequal widths the lines could wrap anew and it would no
  // longer test a change away from the caret that moves nothing.
  ASSERT_EQ(input->fontMetrics().horizontalAdvance(u'n'), input->fontMetrics().horizontalAdvance(u'u'));
  // The cases run in order on one text and build on each other: the Hebrew letter is deleted by
  // the case after it, and the next one needs the paragraph free of right-to-left text again.
  const std::vector<Case> cases{
      {"a letter typed at the end", -1, [&] { QTest::keyClick(input, 's'); }, Repaint::caretAndRest},
      {"a letter typed at the start: the lines may wrap anew", 0, [&] { QTest::keyClick(input, 'x'); }, Repaint::anyPart},
      {"a letter in the middle line replaced by one as wide, away from the caret", -1,
       [&] {
         QString next = input->toPlainText();
         // After the x typed at the start, "nine" begins at index 41, so the search from 40 finds
         // its first letter and makes it "uine".
         next[next.indexOf(u'n', 40)] = u'u';
         input->setValue(TextEditValue::caretAt(next, int(next.size())));
       },
       Repaint::anyPart},
      {"Backspace in the middle line", 45, [&] { QTest::keyClick(input, Qt::Key_Backspace); }, Repaint::anyPart},
      {"a Hebrew letter at the end", -1,
       [&] {
         // Made by hand because typeText's Latin-1 route cannot carry this letter.
         QKeyEvent shin(QEvent::KeyPress, 0x05E9, Qt::NoModifier, QStringLiteral("\u05E9"));
         QApplication::sendEvent(input, &shin);
       },
       Repaint::wholeParagraph},
      {"the Hebrew letter deleted again", -1, [&] { QTest::keyClick(input, Qt::Key_Backspace); }, Repaint::wholeParagraph},
      {"a letter in a paragraph without right-to-left text once more", -1, [&] { QTest::keyClick(input, 'y'); },
       Repaint::caretAndRest},
      {"words that wrap onto a new line", -1,
       [&] {
         const int lines = input->document()->firstBlock().layout()->lineCount();
         QTest::keyClicks(input, QStringLiteral(" sixteen seventeen eighteen nineteen twenty"));
         EXPECT_GT(input->document()->firstBlock().layout()->lineCount(), lines);
       },
       Repaint::anyPart},
  };
  for (const Case& c : cases) {
    const QString now = input->toPlainText();
    input->setValue(TextEditValue::caretAt(now, c.caret < 0 ? int(now.size()) : c.caret));
    // Flushes the repaint caused by placing the caret, before the region is reset; otherwise it
    // would be counted as part of the edit.
    QCoreApplication::processEvents();
    // Taken before the edit, as the limits below are about where the change began, not where the
    // caret ends up.
    const QRect caret = input->cursorRect();
    spy.painted = QRegion();
    c.edit();
    QCoreApplication::processEvents();
    const QRect painted = spy.painted.boundingRect();
    if (c.repaint == Repaint::caretAndRest) {
      // One line height of slack to the left, because a new letter may change how its neighbour is
      // drawn. The bounding box is tested, so a repaint reaching back to the start of the line
      // fails.
      EXPECT_GE(painted.left(), caret.left() - lineHeight) << c.what << ": the text before the caret stays";
      EXPECT_GE(painted.top(), caret.top() - 2) << c.what << ": the lines above stay";
      EXPECT_LE(painted.bottom(), caret.bottom() + 2) << c.what;
    }
    if (c.repaint == Repaint::wholeParagraph) {
      EXPECT_GE(painted.height(), paragraphHeight()) << c.what << ": bidi ordering is the paragraph's";
    }
    // Checked in every case, anyPart included: a small repaint is worth something only if the
    // screen still matches a full one.
    EXPECT_EQ(largestDifference(backingStoreOf(window), window.grab().toImage()), 0) << c.what;
  }
}

}  // namespace
}  // namespace app::composer

namespace app::composer {
namespace {

TEST(ComposerInputTest, MisspelledRangesAreUnderlinedInWavyRed) {
  ComposerInput input;
  input.setPlainText("teh quick borwn fox");
  // The ranges are start and end, with the end left out: 0 to 3 is "teh" and 10 to 15 is "borwn".
  // The text has 19 characters, so 18 to 40 runs past it and is dropped whole, not cut to the last
  // letter; hence two marks.
  input.setMisspelled({{0, 3}, {10, 15}, {18, 40}});  // the last one no longer fits the text
  const auto marks = input.extraSelections();
  ASSERT_EQ(marks.size(), 2);
  EXPECT_EQ(marks[1].cursor.selectedText(), "borwn");
  EXPECT_EQ(marks[0].format.underlineStyle(), QTextCharFormat::WaveUnderline);
  EXPECT_EQ(marks[0].format.underlineColor(), QColor(0xFFDE3B3B));
  // An empty list replaces the old ranges, so the underlines go without any change to the text.
  input.setMisspelled({});
  EXPECT_TRUE(input.extraSelections().isEmpty());
}

}  // namespace
}  // namespace app::composer
