// Every file tile kind and state in one column, light and dark, painted into
// $PELORIN_SCREENSHOT_DIR for people to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/file_tiles/file_message_tile.h"
#include "ui/file_tiles/file_tile_host.h"
#include "ui/file_tiles/test/tile_fakes.h"
#include "ui/file_tiles/test/tile_fixtures.h"
#include "ui/file_tiles/thumb_decoder.h"

namespace {

using namespace app;
using namespace std::chrono_literals;
using test::fileMeta;

// Finished decodes are handed back through the event loop, and a delivered result can lead to
// further work. So events are run, the decoder is waited for, and this repeats; the last batch of
// events delivers what the final wait completed.
void settle() {
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ThumbDecodeQueue::instance().waitForDone();
  }
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(FileTileScreenshots, EveryKindAndState) {
  test::ensureGuiApp();
  test::TileFixtures fx;
  // Without the fixture pictures the tiles would only show failures, so the test stops here.
  ASSERT_TRUE(fx.ok);
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/file_tiles");
  QDir().mkpath(dir);
  for (const bool dark : {false, true}) {
    // The cache outlives a pass. Left filled, it would let the dark pass draw the light pass's
    // pictures without decoding.
    ThumbImageCache::instance().clear();
    test::FakeTileServices fakes;
    // These names bind to the members by position, so they must follow the order in which the
    // struct declares them. They are references: a state inserted below changes the fake itself.
    auto& [clock, downloads, posters, players, voice, hv, containers, posterDir] = fakes;
    // Declared after the fakes, so it is destroyed before the objects its ports refer to.
    FileTileHost host(fakes.ports(true));
    host.setWindowMetrics({1280, 640}, 0, 0, 1);
    const kit::ThemeData theme = dark ? kit::ThemeData::dark() : kit::ThemeData::light();
    const QColor bubble = dark ? QColor::fromRgb(0x1F1F1F) : QColor(Qt::white);
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);

    // A row's index becomes its tile's key in paintColumn, so rows must not be added or moved
    // between paints.
    struct Row {
      QString label;
      FileMessageMeta meta;
      bool secret = false;
    };
    QList<Row> rows;
    const auto add = [&](const QString& label, FileMessageMeta m, bool secret = false) { rows.append({label, m, secret}); };
    add("PDF card", fileMeta("offer-v3.pdf", "application/pdf", 1, {}, 918337));
    add("blank card, no name, 0 B", fileMeta("", "application/octet-stream", 2, {}, 0));
    add("text card, long name", fileMeta(QString("meeting-notes-").repeated(6) + ".txt", "text/plain", 3, {}, 5120));
    add("container card", fileMeta("holiday-plans.hvf", "application/octet-stream", 4, {}, 49152));
    FileMessageMeta loading = fileMeta("a.jpg", "image/jpeg", 10);
    loading.width = 800;
    loading.height = 600;
    downloads.states.insert(10, DownloadedFileLoading{0, 0});
    add("picture loading, no total", loading);
    // Copies keep the 800 x 600 size and change only the upload id, which is what the download
    // states are stored under.
    FileMessageMeta ring = loading;
    ring.uploadId = 11;
    downloads.states.insert(11, DownloadedFileLoading{600, 1000});
    add("picture loading 60 %", ring);
    FileMessageMeta portrait = fileMeta("portrait.jpg", "image/jpeg", 12);
    // At 360 wide a 100 x 400 picture would stand 1440 high, which is why this row shows cropping.
    downloads.states.insert(12, DownloadedFileReady{test::readAll(fx.portrait), "image/jpeg", std::nullopt, 100, 400});
    add("portrait downloaded (cropped)", portrait);
    FileMessageMeta local = fileMeta("portrait.jpg", "image/jpeg", 0, fx.portrait);
    add("portrait being sent (fitted)", local);
    FileMessageMeta photo = fileMeta("photo.jpg", "image/jpeg", 13);
    downloads.states.insert(13, DownloadedFileReady{{}, "image/jpeg", fx.photo, 4000, 3000});
    add("photo 4000 x 3000", photo);
    // No download state is inserted for id 14 yet; the error follows after the first paint.
    FileMessageMeta failed = loading;
    failed.uploadId = 14;
    add("picture download failed", failed);
    FileMessageMeta huge = fileMeta("huge.png", "image/png", 15);
    // The message and the file declare the same size. At four bytes a pixel it would take 3.6 GB
    // to decode.
    huge.width = huge.height = 30000;
    downloads.states.insert(15, DownloadedFileReady{test::readAll(fx.hugePng), "image/png", std::nullopt, std::nullopt, std::nullopt});
    add("PNG declaring 30,000 x 30,000", huge);
    FileMessageMeta poster = fileMeta("harbour.mp4", "video/mp4", 20);
    add("video with its poster", poster);
    // The local path is a still picture, not a clip: the frame shown comes from the fake player,
    // set below.
    FileMessageMeta live = fileMeta("clip.mp4", "video/mp4", 0, fx.patternFrame);
    add("video being sent (live frame)", live);
    FileMessageMeta videoLoading = fileMeta("clip.mp4", "video/mp4", 21);
    downloads.states.insert(21, DownloadedFileLoading{1, 4});
    add("video loading", videoLoading);
    FileMessageMeta voiceNote = fileMeta("voice.m4a", "audio/mp4", 30);
    voiceNote.durationMs = 65'000;
    downloads.states.insert(30, DownloadedFileReady{{}, "audio/mp4", QString("/tmp/voice.m4a"), std::nullopt, std::nullopt});
    add("voice note", voiceNote);
    FileMessageMeta playing = fileMeta("voice2.m4a", "audio/mp4", 31);
    // 7,200,000 ms, the case where the time text needs three digits for its minutes (120:00).
    playing.durationMs = 2 * 3600 * 1000;
    downloads.states.insert(31, DownloadedFileReady{{}, "audio/mp4", QString("/tmp/voice2.m4a"), std::nullopt, std::nullopt});
    add("voice note playing, 1.5x, 2 h", playing);
    FileMessageMeta voiceLoading = fileMeta("voice3.m4a", "audio/mp4", 32);
    downloads.states.insert(32, DownloadedFileLoading{});
    add("voice note loading, no total", voiceLoading);

    // The poster read and the live frame come from the fakes; the first round starts them.
    posters.cached = VideoPoster{fx.photo, 4000, 3000};
    // 20 is the upload id of the "video with its poster" row, so the other video rows are not
    // meant to get this poster.
    posters.cachedOnlyFor = 20;
    players.frame = QImage(fx.patternFrame);
    // Works in two passes, because the image must be created at its full height before anything is
    // painted. The first lays out each tile and adds up the heights, the second paints with those
    // same layouts. Both must advance equally: 18 for the label, the tile, 24 for the bubble's
    // margins and 16 for the gap.
    const auto paintColumn = [&] {
      QList<std::pair<FileMessageTile, std::shared_ptr<const FileTileLayout>>> tiles;
      qreal height = 16;
      for (int i = 0; i < rows.size(); ++i) {
        // Tiles are rebuilt on each call, but the key stays the same, so the host can find what an
        // earlier paint started.
        FileMessageTile tile({QString::number(i), rows[i].meta, ink, rows[i].secret}, &host);
        auto layout = tile.layout(360, theme);
        height += 18 + layout->size.height() + 24 + 16;
        tiles.append({tile, layout});
      }
      // 420 is the 360 wide tile with 30 on each side.
      QImage image(QSize(420, int(height)), QImage::Format_ARGB32_Premultiplied);
      image.fill(theme.colors.surface);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      qreal y = 16;
      for (int i = 0; i < tiles.size(); ++i) {
        const auto& [tile, layout] = tiles[i];
        p.setPen(theme.colors.onSurfaceVariant);
        p.drawText(QRectF(30, y, 360, 16), rows[i].label);
        y += 18;
        // The bubble reaches 12 beyond the tile on each side, so the tile starts 12 lower to keep
        // clear of the label.
        const QRectF box(30, y + 12, layout->size.width(), layout->size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(bubble);
        p.drawRoundedRect(box.adjusted(-12, -12, 12, 12), 14, 14);
        tile.paint(p, box, *layout, theme);
        y += layout->size.height() + 24 + 16;
      }
      // Ended by hand, since the painter would otherwise still be active on the image when it is
      // returned.
      p.end();
      return image;
    };
    // The image is thrown away: this paint only makes the tiles ask for their pictures, posters
    // and players.
    paintColumn();
    settle();
    downloads.states.insert(14, DownloadedFileError{"HTTP 500"});  // failed after its first frame
    VoicePlaybackState s = voice.s.value();
    // Matches the upload id of the "voice note playing" row, as an uploaded note's key is its
    // upload id.
    s.currentKey = 31;
    s.playing = true;
    s.position = 30s;
    s.speed = 1.5;
    voice.s.set(s);
    // Lets the tiles react to the error and the playback state before the paint that is kept.
    paintColumn();
    settle();
    const QImage shot = paintColumn();
    // The label must match exactly; an unknown one gives an empty key, which belongs to no row.
    const auto keyOf = [&](const QString& label) {
      for (int i = 0; i < rows.size(); ++i)
        if (rows[i].label == label) return QString::number(i);
      return QString();
    };
    // No pixels are compared, so these two checks make sure the poster and the live player were
    // really reached and the rows do not just show placeholders.
    EXPECT_TRUE(host.videoOf(keyOf("video with its poster")).posterFile);
    EXPECT_TRUE(host.videoOf(keyOf("video being sent (live frame)")).player);
    ASSERT_TRUE(shot.save(dir + (dark ? "/file_tiles_dark.png" : "/file_tiles_light.png")));
  }
}

}  // namespace
