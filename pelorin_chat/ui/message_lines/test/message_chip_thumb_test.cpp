// The chip thumbnail: a video's glyph under the play badge, an image from its
// local file before the upload and from its downloaded state after it
// (loading, ready, error, an undecodable file), the one load request after
// the first frame while shown, and other kinds' glyphs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include "testing/hostile_pictures.h"
#include "ui/message_lines/message_chip_thumb.h"

using namespace app;

namespace {

// Test bodies create their thumbs as locals, so a thumb is gone before the fixture members that
// its callbacks and the changes pointer refer to.
class ChipThumbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps referring to argc and argv for its whole life, so they are static and
    // outlive this function.
    static int argc = 1;
    static char name[] = "message_chip_thumb_test";
    static char* argv[] = {name};
    // Qt allows one application object per process, hence the check before making one.
    if (!qApp) new QApplication(argc, argv);
  }

  ChipThumbFiles files() {
    ChipThumbFiles f;
    // An id without an entry reads as nullopt, which is not the same as a loading or an error
    // state.
    f.stateOf = [this](qint64 id) -> std::optional<DownloadedFileState> {
      const auto it = states.constFind(id);
      if (it == states.cend()) return std::nullopt;
      return *it;
    };
    f.changes = &changes;
    // The fake loader just notes the request as "id:name" and loads nothing. A test moves the
    // state on by itself through publish.
    f.ensureLoaded = [this](qint64 id, const QString&, const QString& name) { asked << QString::number(id) + ":" + name; };
    return f;
  }
  void publish(qint64 id, DownloadedFileState state) {
    // The map changes before the notification, so a listener that calls stateOf while being told
    // of the change already reads the new state.
    states.insert(id, std::move(state));
    changes.set(std::make_shared<const DownloadedFilesMap>(states));
  }
  // Upload id 0 together with a local path stands for an image that has not been uploaded yet.
  static FileMessageMeta image(qint64 uploadId, QString localPath = {}) {
    FileMessageMeta m;
    m.uploadId = uploadId;
    m.contentType = "image/png";
    m.filename = "p.png";
    m.localPath = std::move(localPath);
    return m;
  }
  static QByteArray png(QColor colour, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  }
  static QByteArray redPng() { return png(Qt::red, QSize(8, 8)); }
  // grab() paints the widget into a pixmap even while it is hidden, so a test can check colours
  // without calling show first.
  static QRgb centre(QWidget& w) { return w.grab().toImage().pixel(MessageChipThumb::kSize / 2, MessageChipThumb::kSize / 2); }

  DownloadedFilesMap states;
  Observable<DownloadedFilesValue> changes{std::make_shared<const DownloadedFilesMap>()};
  QStringList asked;
};

}  // namespace

TEST_F(ChipThumbTest, AnUploadedImageFollowsItsDownloadedStateAndAsksOnceWhileShown) {
  MessageChipThumb thumb(MessageChipThumbSpec::ofImage(image(7)), files());
  EXPECT_EQ(thumb.shows(), MessageChipThumb::Shows::glyph);
  EXPECT_EQ(thumb.glyph(), kit::Icon::image);
  thumb.show();
  QApplication::processEvents();
  // Hiding and showing again gives the thumb a second chance to ask. The list compared below must
  // still hold a single entry.
  thumb.hide();
  thumb.show();
  QApplication::processEvents();
  EXPECT_EQ(asked, QStringList{"7:p.png"});  // once, after the first frame

  publish(7, DownloadedFileLoading{10, 100});
  EXPECT_EQ(thumb.shows(), MessageChipThumb::Shows::glyph);
  publish(7, DownloadedFileReady{redPng(), "image/png", std::nullopt, 8, 8});
  // The picture arrives some time after the state does, so the test waits for it. ASSERT ends the
  // test on a timeout, because the colour check that follows would then look at the glyph.
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumb.shows() == MessageChipThumb::Shows::image; }));
  EXPECT_EQ(QColor(centre(thumb)), QColor(Qt::red));
  // An error that follows a ready state replaces a picture already on show, and it is visible at
  // once, without a wait.
  publish(7, DownloadedFileError{"gone"});
  EXPECT_EQ(thumb.shows(), MessageChipThumb::Shows::brokenImage);
  MessageChipThumb broken(MessageChipThumbSpec::ofImage(image(8)), files());
  // The state says ready, yet the bytes are no picture. The broken box comes from the failed
  // decode and therefore needs a wait, unlike the error state above.
  publish(8, DownloadedFileReady{QByteArray("not a picture"), "image/png", std::nullopt, std::nullopt, std::nullopt});
  EXPECT_TRUE(QTest::qWaitFor([&] { return broken.shows() == MessageChipThumb::Shows::brokenImage; }));
}

// A downloaded picture goes to the tiles' decoder: the chip shows its glyph
// until the worker is done, and a picture refused from its header (a scan
// bomb, a huge declared size) shows the broken-image box.
TEST_F(ChipThumbTest, DownloadedPicturesAreDecodedOffTheUiThread) {
  const QByteArray bytes = png(Qt::blue, QSize(4000, 3000));
  MessageChipThumb thumb(MessageChipThumbSpec::ofImage(image(11)), files());
  publish(11, DownloadedFileReady{bytes, "image/png", std::nullopt, 4000, 3000});
  // No events run between the publish and this check, so a result handed over through the event
  // loop cannot have arrived. Decoding inside publish would already show the image here.
  EXPECT_EQ(thumb.shows(), MessageChipThumb::Shows::glyph);
  ASSERT_TRUE(QTest::qWaitFor([&] { return thumb.shows() == MessageChipThumb::Shows::image; }));
  EXPECT_EQ(QColor(centre(thumb)), QColor(Qt::blue));
  qint64 id = 12;
  // The first file is 1024 by 1024, smaller than the 4000 by 3000 picture accepted above, so its
  // size cannot be the reason for refusing it. The second one is refused with sides of 16000.
  for (const QByteArray& hostile : {testing_support::craftedJpeg(1024, 1024, 3, true, 600), testing_support::craftedJpeg(16000, 16000, 4, true)}) {
    MessageChipThumb refused(MessageChipThumbSpec::ofImage(image(id)), files());
    // The id used for the thumb is published first and then advanced, so the two files get
    // separate entries, 12 and 13.
    publish(id++, DownloadedFileReady{hostile, "image/jpeg", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.shows() == MessageChipThumb::Shows::brokenImage; }));
  }
}

TEST_F(ChipThumbTest, AViewNeverShownAsksNothing) {
  { MessageChipThumb thumb(MessageChipThumbSpec::ofImage(image(9)), files()); }
  // The thumb is already destroyed here. Running the events afterwards would bring out a request
  // that had been queued from its constructor.
  QApplication::processEvents();
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ChipThumbTest, BeforeTheUploadTheLocalFileIsDrawn) {
  QTemporaryDir dir;
  const QString path = dir.filePath("local.png");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(redPng());
  // QFile buffers its writes. Closing it puts the bytes on disk before the thumb reads the path.
  f.close();
  MessageChipThumb local(MessageChipThumbSpec::ofImage(image(0, path)), files());
  EXPECT_TRUE(QTest::qWaitFor([&] { return local.shows() == MessageChipThumb::Shows::image; }));
  local.show();
  QApplication::processEvents();
  EXPECT_TRUE(asked.isEmpty());  // nothing to download
  // The directory exists but this file was never written, so a local read that fails ends in the
  // same broken box as a failed download.
  MessageChipThumb missing(MessageChipThumbSpec::ofImage(image(0, dir.filePath("none.png"))), files());
  EXPECT_TRUE(QTest::qWaitFor([&] { return missing.shows() == MessageChipThumb::Shows::brokenImage; }));
}

TEST_F(ChipThumbTest, VideosAndOtherKinds) {
  FileMessageMeta video = image(3);
  video.contentType = "video/mp4";
  MessageChipThumb v(MessageChipThumbSpec::ofVideo(video), files());
  EXPECT_EQ(v.glyph(), kit::Icon::videocam);
  ASSERT_TRUE(v.findChild<MessageChipPlayBadge*>());
  EXPECT_EQ(v.findChild<MessageChipPlayBadge*>()->width(), 18);
  v.show();
  QApplication::processEvents();
  EXPECT_TRUE(asked.isEmpty());  // no frame is loaded for a video
  // The two samples below lie on one row, 8 pixels apart, so both fit within the 18 pixel badge:
  // the left one hits the disc, the right one the arrow.
  const QImage shot = v.grab().toImage();
  EXPECT_LT(QColor(shot.pixel(11, 18)).lightness(), 140);  // the badge's dark disc over the box
  EXPECT_EQ(QColor(shot.pixel(19, 18)), QColor(Qt::white));  // its play arrow

  // The pdf glyph is drawn with the general file icon, while the person glyph has an icon of its
  // own.
  MessageChipThumb pdf(MessageChipThumbSpec::ofIcon(MessageChipGlyph::pdf), files());
  EXPECT_EQ(pdf.glyph(), kit::Icon::file);
  MessageChipThumb person(MessageChipThumbSpec::ofIcon(MessageChipGlyph::person), files());
  EXPECT_EQ(person.glyph(), kit::Icon::person);
}
