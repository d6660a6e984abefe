#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "testing/hostile_pictures.h"
#include "ui/file_tiles/file_message_tile.h"
#include "ui/file_tiles/file_tile_host.h"
#include "ui/file_tiles/test/tile_fakes.h"
#include "ui/file_tiles/test/tile_fixtures.h"
#include "ui/file_tiles/thumb_decoder.h"

namespace {

using namespace app;
using namespace std::chrono_literals;

FileMessageMeta tileMeta(const QString& name, const QString& type, qint64 uploadId = 5, qint64 size = 2048) {
  return test::fileMeta(name, type, uploadId, {}, size);
}

// A host over fakes, with the sheets and opens it asked for.
struct Rig : test::FakeTileServices {
  QStringList errors, opened;
  std::unique_ptr<FileTileHost> host;
  kit::ThemeData theme = kit::ThemeData::light();

  explicit Rig(bool withHv = false, bool withPosters = true) {
    test::sharedTileFixtures();
    ThumbImageCache::instance().clear();
    FileTilePorts p = ports(withHv, withPosters);
    p.actions.showError = [this](const QString& m) { errors.append(m); };
    p.actions.showErrorWithShare = [this](const QString& m, const QString&) { errors.append("share:" + m); };
    p.actions.openFileFromMeta = [this](const FileMessageMeta& m) { opened.append("file:" + m.filename); };
    p.actions.openImageFullscreen = [this](const FileMessageMeta& m) { opened.append("image:" + m.filename); };
    p.actions.openVideoFullscreen = [this](const FileMessageMeta& m) { opened.append("video:" + m.filename); };
    host = std::make_unique<FileTileHost>(p);
    host->setWindowMetrics({1280, 800}, 0, 0, 1);
  }
  FileMessageTile tile(const FileMessageMeta& m, const QString& key = "m1", bool secret = false) {
    return FileMessageTile({key, m, QColor(Qt::black), secret}, host.get());
  }
  // Lays out and paints the tile once, then lets its work run.
  QImage paint(const FileMessageTile& t, qreal width = 360) {
    const auto l = t.layout(width, theme);
    QImage image(l->size.toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    t.paint(p, QRectF(QPointF(0, 0), l->size), *l, theme);
    p.end();
    settle();
    return image;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ThumbDecodeQueue::instance().waitForDone();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

TEST(FileMessageTile, DispatchAndCards) {
  Rig rig(true);
  struct Case {
    FileMessageMeta m;
    FileTileView view;
  } cases[] = {
      {tileMeta("song.m4a", "video/mp4"), FileTileView::audio},
      {tileMeta("photo.mp3", "image/jpeg"), FileTileView::image},
      {tileMeta("report.PDF", "application/octet-stream"), FileTileView::generic},
      {tileMeta(" Clip.HVF ", "application/octet-stream"), FileTileView::container},
  };
  for (const Case& c : cases) EXPECT_EQ(rig.tile(c.m).layout(360, rig.theme)->view, c.view) << c.m.filename.toStdString();
  EXPECT_EQ(rig.tile(cases[0].m).layout(360, rig.theme)->size, QSizeF(284, 44));
  EXPECT_EQ(rig.tile(cases[2].m).layout(360, rig.theme)->icon, FileCardIcon::blank);

  // Empty names and size 0: "File" and "0 B" on the card; "file.hvf" and no size line on the container.
  const auto generic = rig.tile(tileMeta("", "application/pdf", 5, 0)).layout(360, rig.theme);
  EXPECT_EQ(generic->nameLines, QStringList{"File"});
  EXPECT_EQ(generic->sizeText, "0 B");
  EXPECT_EQ(generic->icon, FileCardIcon::pdf);
  const auto container = rig.tile(tileMeta("", "application/octet-stream", 5, 0)).layout(360, rig.theme);
  EXPECT_EQ(container->view, FileTileView::generic);  // an empty name is no container name
  const auto hvf = rig.tile(tileMeta(".hvf", "application/octet-stream", 5, 0)).layout(360, rig.theme);
  EXPECT_EQ(hvf->view, FileTileView::container);
  EXPECT_TRUE(hvf->sizeText.isEmpty());
  // A long name takes two lines at most, and the card stays within the width.
  const auto longName = rig.tile(tileMeta(QString("quarterly-report-").repeated(12) + ".pdf", "application/pdf")).layout(300, rig.theme);
  EXPECT_EQ(longName->nameLines.size(), 2);
  EXPECT_LE(longName->size.width(), 300);
}

TEST(FileMessageTile, ContainerInSecretModeShowsItsDecryptedCopy) {
  Rig rig(true);
  const FileMessageMeta box = tileMeta("Clip.hvf", "application/octet-stream", 9);
  rig.containers.copies.insert(9, HvDecryptedFile{test::sharedTileFixtures().portrait, "portrait.jpg", "image/jpeg", 4000});
  EXPECT_EQ(rig.tile(box, "m1", true).layout(360, rig.theme)->view, FileTileView::image);
  EXPECT_EQ(rig.tile(box, "m1", true).layout(360, rig.theme)->meta.uploadId, 9);
  EXPECT_EQ(rig.tile(box, "m1", false).layout(360, rig.theme)->view, FileTileView::container);
  // Without the companion service a container is a plain file.
  Rig plain(false);
  EXPECT_EQ(plain.tile(box).layout(360, plain.theme)->view, FileTileView::generic);
}

TEST(FileMessageTile, ContainerDecryptionStates) {
  const FileMessageMeta box = tileMeta("Clip.hvf", "application/octet-stream", 9);
  const HvDecryptedFile copy{"/tmp/clip.pdf", "clip.pdf", "application/pdf", 4000};
  // Linked and online: decrypted after the first frame without a tap, then shown as the copy.
  {
    Rig rig(true);
    rig.containers.result = copy;
    const auto t = rig.tile(box, "m1", true);
    EXPECT_EQ(rig.containers.autoCalls, 0);
    rig.paint(t);
    EXPECT_EQ(rig.containers.autoCalls, 1);
    EXPECT_EQ(t.layout(360, rig.theme)->view, FileTileView::generic);
    EXPECT_EQ(t.layout(360, rig.theme)->meta.filename, "clip.pdf");
    EXPECT_EQ(t.layout(360, rig.theme)->meta.uploadId, 9);
    // Not in secret mode: the card, without any tap, and no decryption.
    Rig plain(true);
    plain.containers.result = copy;
    const auto card = plain.tile(box, "m1", false);
    plain.paint(card);
    EXPECT_EQ(plain.containers.autoCalls, 0);
    EXPECT_FALSE(card.tapAt({5, 5}, *card.layout(360, plain.theme)));
  }
  // Failed once: no second automatic attempt, until the link comes back online; a tap always tries.
  {
    Rig rig(true);
    const auto t = rig.tile(box, "m1", true);
    rig.paint(t);
    rig.paint(t);
    EXPECT_EQ(rig.containers.autoCalls, 1);
    EXPECT_EQ(t.layout(360, rig.theme)->view, FileTileView::container);
    rig.containers.isOffline = true;
    rig.containers.notify();
    rig.containers.isOffline = false;
    rig.containers.notify();
    rig.settle();
    EXPECT_EQ(rig.containers.autoCalls, 2);
    rig.containers.result = copy;
    const auto tap = t.tapAt({5, 5}, *t.layout(360, rig.theme));
    ASSERT_TRUE(tap);
    tap();
    rig.settle();
    EXPECT_EQ(rig.containers.tapCalls, 1);
    EXPECT_EQ(t.layout(360, rig.theme)->view, FileTileView::generic);
  }
  // Offline, not linked or concealed: no automatic attempt; the card offers the tap.
  for (int i = 0; i < 3; ++i) {
    Rig rig(true);
    rig.containers.isOffline = i == 0;
    rig.containers.isLinked = i != 1;
    if (i == 2) rig.containers.concealed.insert(9);
    const auto t = rig.tile(box, "m1", true);
    rig.paint(t);
    EXPECT_EQ(rig.containers.autoCalls, 0) << i;
    EXPECT_TRUE(t.tapAt({5, 5}, *t.layout(360, rig.theme))) << i;
  }
  // Secret mode turned off and on for an open chat: decrypted again without a tap.
  {
    Rig rig(true);
    rig.paint(rig.tile(box, "m1", true));
    rig.paint(rig.tile(box, "m1", false));
    EXPECT_EQ(rig.containers.autoCalls, 1);
    rig.containers.result = copy;
    rig.paint(rig.tile(box, "m1", true));
    EXPECT_EQ(rig.containers.autoCalls, 2);
    EXPECT_EQ(rig.tile(box, "m1", true).layout(360, rig.theme)->view, FileTileView::generic);
  }
  // A container being sent starts no decryption and no listener.
  {
    Rig rig(true);
    FileMessageMeta sending = box;
    sending.uploadId = 0;
    sending.localPath = "/tmp/Clip.hvf";
    rig.paint(rig.tile(sending, "m1", true));
    EXPECT_EQ(rig.containers.autoCalls, 0);
    EXPECT_EQ(rig.containers.listenerCount(), 0);
  }
}

TEST(FileMessageTile, LoadingStartsAfterTheFirstFrameForMediaOnly) {
  Rig rig;
  const auto tile = rig.tile(tileMeta("a.jpg", "image/jpeg", 11));
  const auto l = tile.layout(360, rig.theme);
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  tile.paint(p, QRectF(QPointF(), l->size), *l, rig.theme);
  EXPECT_TRUE(rig.downloads.loads.isEmpty());  // not during the frame
  rig.settle();
  EXPECT_EQ(rig.downloads.loads, QList<qint64>{11});
  tile.paint(p, QRectF(QPointF(), l->size), *l, rig.theme);
  rig.settle();
  EXPECT_EQ(rig.downloads.loads, QList<qint64>{11});  // once
  p.end();

  rig.paint(rig.tile(tileMeta("b.pdf", "application/pdf", 12), "m2"));
  rig.paint(rig.tile(tileMeta("voice.ogg", "audio/ogg", 13), "m3"));
  FileMessageMeta sending = tileMeta("c.jpg", "image/jpeg", 0);
  sending.localPath = test::sharedTileFixtures().portrait;
  rig.paint(rig.tile(sending, "m4"));
  EXPECT_EQ(rig.downloads.loads, (QList<qint64>{11, 13}));  // no generic card, nothing while sending
}

TEST(FileMessageTile, DownloadErrorHandler) {
  Rig rig;
  const FileMessageMeta m = tileMeta("b.pdf", "application/pdf", 12);
  EXPECT_FALSE(rig.host->handleDownloadErrorIfAny(m));
  rig.downloads.set(12, DownloadedFileError{""});
  const auto tile = rig.tile(m);
  const auto l = tile.layout(360, rig.theme);
  auto tap = tile.tapAt({5, 5}, *l);
  ASSERT_TRUE(tap);
  tap();
  rig.settle();
  EXPECT_EQ(rig.errors, QStringList{"File is still loading"});
  EXPECT_EQ(rig.downloads.invalidated, QList<qint64>{12});
  EXPECT_EQ(rig.downloads.loads, QList<qint64>{12});  // loaded again after the eviction
  EXPECT_TRUE(rig.opened.isEmpty());                  // the tap did nothing more
  rig.downloads.set(12, DownloadedFileReady{"%PDF", "application/pdf", std::nullopt, std::nullopt, std::nullopt});
  tile.tapAt({5, 5}, *l)();
  EXPECT_EQ(rig.opened, QStringList{"file:b.pdf"});
  // The error's own text when it has one.
  rig.downloads.set(12, DownloadedFileError{"HTTP 404"});
  EXPECT_TRUE(rig.host->handleDownloadErrorIfAny(m));
  EXPECT_EQ(rig.errors.last(), "HTTP 404");
  // A file being sent takes no taps on its card or thumbnail.
  FileMessageMeta sending = tileMeta("c.pdf", "application/pdf", 0);
  sending.localPath = "/tmp/c.pdf";
  EXPECT_FALSE(rig.tile(sending).tapAt({5, 5}, *rig.tile(sending).layout(360, rig.theme)));
}

TEST(FileMessageTile, PortraitBoxCroppedWhenDownloadedFittedWhenLocal) {
  Rig rig;
  rig.host->setWindowMetrics({1280, 800}, 0, 0, 1);
  FileMessageMeta m = tileMeta("portrait.jpg", "image/jpeg", 21);
  m.width = 100;
  m.height = 400;
  rig.downloads.set(21, DownloadedFileReady{test::readAll(test::sharedTileFixtures().portrait), "image/jpeg", std::nullopt, 100, 400});
  const auto down = rig.tile(m, "down");
  const auto l = down.layout(360, rig.theme);
  EXPECT_EQ(l->size, QSizeF(360, 440));  // 55 % of the window height
  EXPECT_EQ(l->decodeLimit, QSize(360, 0));
  rig.paint(down);
  QImage shown = rig.paint(down);
  EXPECT_GT(qAlpha(shown.pixel(2, 220)), 200) << "a downloaded picture fills its box";

  FileMessageMeta local = m;
  local.uploadId = 0;
  local.localPath = test::sharedTileFixtures().portrait;
  const auto sending = rig.tile(local, "local");
  EXPECT_TRUE(sending.layout(360, rig.theme)->localFile);
  rig.paint(sending);
  shown = rig.paint(sending);
  EXPECT_EQ(qAlpha(shown.pixel(2, 220)), 0) << "a local picture is shown whole, narrower than the box";
  EXPECT_GT(qAlpha(shown.pixel(180, 220)), 200);
}

// The bubble of a sent picture turns from its local file to the upload; the
// upload's tile paints at once with the picture decoded while it was sent,
// even when the local file is gone by then.
TEST(FileMessageTile, ASentPictureKeepsItsDecodedPictureUnderTheUpload) {
  Rig rig;
  QTemporaryDir dir;
  const QString sentFile = dir.filePath("sent.jpg");
  const QByteArray bytes = test::readAll(test::sharedTileFixtures().portrait);
  test::writeAll(sentFile, bytes);
  FileMessageMeta sending = tileMeta("sent.jpg", "image/jpeg", 0);
  sending.width = 100;
  sending.height = 400;
  sending.localPath = sentFile;
  const auto optimistic = rig.tile(sending, "local-1");
  rig.paint(optimistic);  // decodes the local file once
  const QSize limit = optimistic.layout(360, rig.theme)->decodeLimit;
  ASSERT_NE(ThumbImageCache::instance().find(thumbKeyOfFile(sentFile, limit)), nullptr);

  EXPECT_EQ(ThumbImageCache::instance().keepFileAsUpload(sentFile, 51), 1);
  EXPECT_EQ(ThumbImageCache::instance().keepFileAsUpload(sentFile, 51), 0);  // kept already
  ASSERT_TRUE(QFile::remove(sentFile));
  // Two sent copies, the second not handed over: its tile has to decode first.
  for (qint64 uploadId : {51, 52}) {
    rig.downloads.set(uploadId, DownloadedFileReady{bytes, "image/jpeg", std::nullopt, 100, 400});
    FileMessageMeta sent = sending;
    sent.uploadId = uploadId;
    const auto tile = rig.tile(sent, QStringLiteral("s%1").arg(uploadId));
    ASSERT_FALSE(tile.layout(360, rig.theme)->localFile);
    ASSERT_EQ(tile.layout(360, rig.theme)->decodeLimit, limit);
    const bool handedOver = uploadId == 51;
    const QImage first = rig.paint(tile);
    EXPECT_EQ(qAlpha(first.pixel(180, 220)) > 200, handedOver) << uploadId;
  }
}

TEST(FileMessageTile, UnknownSizesUseDefaultAspectsUntilKnown) {
  Rig rig;
  const FileMessageMeta image = tileMeta("photo.jpg", "image/jpeg", 31);
  const auto t = rig.tile(image);
  EXPECT_EQ(t.layout(360, rig.theme)->size, QSizeF(360, 270));  // 4:3
  EXPECT_EQ(rig.tile(tileMeta("clip.mp4", "video/mp4", 32), "v").layout(320, rig.theme)->size, QSizeF(320, 180));  // 16:9
  // Unbounded: the window's width.
  EXPECT_EQ(t.layout(INFINITY, rig.theme)->size.width(), 1280);
  const QString before = t.revision();
  rig.downloads.set(31, DownloadedFileReady{test::readAll(test::sharedTileFixtures().portrait), "image/jpeg", std::nullopt, std::nullopt, std::nullopt});
  rig.paint(t);
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.host->imageAspect("m1", image).has_value(); }, 5000));
  EXPECT_DOUBLE_EQ(*rig.host->imageAspect("m1", image), 0.25);
  EXPECT_EQ(rig.downloads.noted, QList<qint64>{31});
  EXPECT_NE(t.revision(), before);  // the bubble lays out again
}

TEST(FileMessageTile, HugeOrBrokenPictureShowsTheErrorBox) {
  Rig rig;
  // A PNG of 30,000 x 30,000, a progressive scan bomb, a JPEG declaring 16000 x 16000 in CMYK.
  const QByteArray pictures[] = {test::readAll(test::sharedTileFixtures().hugePng), testing_support::craftedJpeg(1024, 1024, 3, true, 600),
                                 testing_support::craftedJpeg(16000, 16000, 4, true)};
  qint64 id = 41;
  for (const QByteArray& bytes : pictures) {
    FileMessageMeta m = tileMeta("huge.png", "image/png", id);
    m.width = m.height = 1000;
    rig.downloads.set(id, DownloadedFileReady{bytes, "image/png", std::nullopt, std::nullopt, std::nullopt});
    const auto t = rig.tile(m);
    rig.paint(t);
    const QImage shown = rig.paint(t);
    // The error box is filled with the surface colour; a failed decode is not retried on every paint.
    EXPECT_EQ(shown.pixelColor(3, 3).rgb(), rig.theme.colors.surfaceContainerHighest.rgb()) << id;
    EXPECT_FALSE(ThumbDecodeQueue::instance().running(thumbKeyOfUpload(id, QSize(0, 360)))) << id;
    ++id;
  }
}

TEST(FileMessageTile, VideoPosterThenPlayerThenLiveCapture) {
  // A cached poster: shown, and the video is not downloaded.
  {
    Rig rig;
    rig.posters.cached = VideoPoster{test::sharedTileFixtures().patternFrame, 64, 36};
    const auto t = rig.tile(tileMeta("clip.mp4", "video/mp4", 51));
    rig.paint(t);
    EXPECT_EQ(rig.host->videoOf("m1").posterFile, test::sharedTileFixtures().patternFrame);
    EXPECT_TRUE(rig.downloads.loads.isEmpty());
  }
  for (const bool blank : {true, false}) {
    Rig rig;
    const FileMessageMeta m = tileMeta("clip.mp4", "video/mp4", 52);
    const auto t = rig.tile(m);
    rig.paint(t);
    EXPECT_EQ(rig.downloads.loads, QList<qint64>{52});  // no poster cached: loaded
    rig.downloads.set(52, DownloadedFileReady{{}, "video/mp4", QString("/tmp/clip.mp4"), std::nullopt, std::nullopt});
    rig.paint(t);
    EXPECT_EQ(rig.posters.makes, QList<qint64>{52});  // the poster service gives no frame
    rig.players.frame = QImage(blank ? test::sharedTileFixtures().blackFrame : test::sharedTileFixtures().patternFrame);
    rig.paint(t);
    EXPECT_EQ(rig.players.files, QStringList{"/tmp/clip.mp4"});
    ASSERT_TRUE(rig.host->videoOf("m1").player);
    EXPECT_EQ(*rig.host->videoAspect("m1", m), 64.0 / 36);
    rig.paint(t);
    rig.clock.advance(399ms);
    EXPECT_EQ(rig.host->liveCaptures(), 0);
    rig.clock.advance(1ms);
    rig.settle();
    EXPECT_EQ(rig.host->liveCaptures(), 1);
    if (blank) {
      EXPECT_TRUE(rig.posters.saved.isEmpty()) << "a black frame is never stored";
      EXPECT_TRUE(rig.host->videoOf("m1").player);
    } else {
      EXPECT_EQ(rig.posters.saved.size(), 1);
      EXPECT_TRUE(rig.host->videoOf("m1").posterFile);
      EXPECT_FALSE(rig.host->videoOf("m1").player) << "the player is dropped once a poster exists";
      EXPECT_TRUE(rig.players.last.expired());
    }
    rig.paint(t);
    rig.clock.advance(1s);
    EXPECT_EQ(rig.host->liveCaptures(), 1);  // at most once
  }
}

TEST(FileMessageTile, PlayerIsReleasedOnceItsTileIsNoLongerShown) {
  Rig rig(false, false);
  bool shown = true;
  rig.host->isShown = [&shown](const QString&) { return shown; };
  rig.players.frame = QImage(test::sharedTileFixtures().blackFrame);  // blank: the live frame stays, no poster
  rig.downloads.set(81, DownloadedFileReady{{}, "video/mp4", QString("/tmp/v.mp4"), std::nullopt, std::nullopt});
  const auto t = rig.tile(tileMeta("v.mp4", "video/mp4", 81));
  rig.paint(t);
  rig.paint(t);
  ASSERT_TRUE(rig.host->videoOf("m1").player);
  rig.clock.advance(2s);
  EXPECT_TRUE(rig.host->videoOf("m1").player);  // still shown
  shown = false;
  rig.clock.advance(2s);
  EXPECT_FALSE(rig.host->videoOf("m1").player);
  EXPECT_TRUE(rig.players.last.expired());
}

TEST(FileMessageTile, UnsupportedVideoOpensInTheSystemProgram) {
  Rig rig(false, false);
  rig.players.unsupported = "no decoder";
  const FileMessageMeta m = tileMeta("clip.avi", "video/x-msvideo", 61);
  rig.downloads.set(61, DownloadedFileReady{{}, "video/x-msvideo", QString("/tmp/clip.avi"), std::nullopt, std::nullopt});
  const auto t = rig.tile(m);
  rig.paint(t);  // no poster service: the player is started at once
  rig.paint(t);
  EXPECT_TRUE(rig.host->videoOf("m1").unsupported);
  t.tapAt({5, 5}, *t.layout(360, rig.theme))();
  EXPECT_EQ(rig.opened, QStringList{"file:clip.avi"});
  // A playable video's tap opens the viewer.
  Rig other(false, false);
  other.players.frame = QImage(test::sharedTileFixtures().patternFrame);
  other.downloads.set(61, DownloadedFileReady{{}, "video/mp4", QString("/tmp/clip.mp4"), std::nullopt, std::nullopt});
  const auto v = other.tile(tileMeta("clip.mp4", "video/mp4", 61));
  other.paint(v);
  v.tapAt({5, 5}, *v.layout(360, other.theme))();
  EXPECT_EQ(other.opened, QStringList{"video:clip.mp4"});
}

TEST(FileMessageTile, VoiceBubbleTimesSpeedAndFailedDownload) {
  Rig rig;
  FileMessageMeta a = tileMeta("a.m4a", "audio/mp4", 71);
  a.durationMs = 65'000;
  FileMessageMeta b = tileMeta("b.m4a", "audio/mp4", 72);
  rig.downloads.set(71, DownloadedFileReady{{}, "audio/mp4", QString("/tmp/a.m4a"), std::nullopt, std::nullopt});
  const auto ta = rig.tile(a, "a"), tb = rig.tile(b, "b");
  rig.paint(ta);
  EXPECT_EQ(rig.host->audioOf("a", a).timeText, "00:00 / 01:05");
  EXPECT_EQ(rig.host->audioOf("b", b).timeText, "00:00 / --:--");
  EXPECT_EQ(rig.host->audioOf("b", b).bar, 0);
  EXPECT_FALSE(rig.host->audioOf("b", b).tappable);  // not requested yet
  EXPECT_EQ(rig.voice.probed.last(), qMakePair(QString("/tmp/a.m4a"), qint64(71)));

  // The speed pill changes every bubble's label and plays nothing.
  const auto la = ta.layout(360, rig.theme);
  ta.tapAt(la->pill.center(), *la)();
  EXPECT_EQ(rig.host->audioOf("b", b).speedLabel, QString::fromUtf8("1.5×"));
  EXPECT_TRUE(rig.voice.played.isEmpty());

  // Play a, then b: a keeps its total and goes back to 00:00.
  ta.tapAt({10, 10}, *la)();
  rig.settle();
  VoicePlaybackState s = rig.voice.s.value();
  s.position = 30s;
  s.duration = 65s;
  rig.voice.s.set(s);
  EXPECT_TRUE(rig.host->audioOf("a", a).playing);
  EXPECT_EQ(rig.host->audioOf("a", a).timeText, "00:30 / 01:05");
  rig.downloads.set(72, DownloadedFileReady{{}, "audio/mp4", QString("/tmp/b.m4a"), std::nullopt, std::nullopt});
  rig.paint(tb);
  tb.tapAt({10, 10}, *tb.layout(360, rig.theme))();
  rig.settle();
  EXPECT_EQ(rig.host->audioOf("a", a).timeText, "00:00 / 01:05");
  EXPECT_FALSE(rig.host->audioOf("a", a).playing);
  EXPECT_TRUE(rig.host->audioOf("b", b).playing);
  // Tapping the playing note pauses it.
  tb.tapAt({10, 10}, *tb.layout(360, rig.theme))();
  rig.settle();
  EXPECT_EQ(rig.voice.pauses, 1);

  // A failed download: play icon and tappable; the first tap shows the error and loads again (spinner).
  FileMessageMeta c = tileMeta("c.m4a", "audio/mp4", 73);
  rig.downloads.set(73, DownloadedFileError{"HTTP 500"});
  const auto tc = rig.tile(c, "c");
  EXPECT_TRUE(rig.host->audioOf("c", c).tappable);
  EXPECT_FALSE(rig.host->audioOf("c", c).loading);
  tc.tapAt({10, 10}, *tc.layout(360, rig.theme))();
  rig.settle();
  EXPECT_EQ(rig.errors, QStringList{"HTTP 500"});
  EXPECT_TRUE(rig.downloads.loads.contains(73));
  EXPECT_TRUE(rig.host->audioOf("c", c).loading);
}

TEST(FileMessageTile, TwoVoiceNotesBeingSentPlayTheirOwnFiles) {
  Rig rig;
  FileMessageMeta a = tileMeta("a.m4a", "audio/mp4", 0), b = tileMeta("b.m4a", "audio/mp4", 0);
  a.localPath = "/tmp/send-a.m4a";
  b.localPath = "/tmp/send-b.m4a";
  const auto ta = rig.tile(a, "a"), tb = rig.tile(b, "b");
  rig.paint(ta);
  rig.paint(tb);
  // Both are probed under their own path keys; a probe result shows the total.
  ASSERT_EQ(rig.voice.probed.size(), 2);
  EXPECT_NE(rig.voice.probed[0].second, rig.voice.probed[1].second);
  VoicePlaybackState s = rig.voice.s.value();
  s.probedMs.insert(voiceNoteKey(b), 9000);
  rig.voice.s.set(s);
  EXPECT_EQ(rig.host->audioOf("b", b).timeText, "00:00 / 00:09");

  ta.tapAt({10, 10}, *ta.layout(360, rig.theme))();
  rig.settle();
  EXPECT_TRUE(rig.host->audioOf("a", a).playing);
  EXPECT_FALSE(rig.host->audioOf("b", b).playing) << "two sending notes (upload id 0) are told apart";
  tb.tapAt({10, 10}, *tb.layout(360, rig.theme))();
  rig.settle();
  ASSERT_EQ(rig.voice.played.size(), 2);
  EXPECT_EQ(rig.voice.played[1].first, "/tmp/send-b.m4a");  // b plays its own file, not a's
  EXPECT_EQ(rig.voice.pauses, 0);
  EXPECT_FALSE(rig.host->audioOf("a", a).playing);
  EXPECT_TRUE(rig.host->audioOf("b", b).playing);
}

}  // namespace
