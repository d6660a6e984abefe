/*
 * Pins down the pure rules behind file tiles by calling them with plain values and comparing the
 * results. One group starts from a message's metadata and picks a view or a voice note key; the
 * others work on MIME types, byte counts, box sizes, durations, speeds and raw pixel bytes. The
 * tests share no state, so they can run in any order. Most expected values sit on a boundary, such
 * as a unit change, a clamp or a missing input, so a changed limit or rounding shows up here.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "ui/file_tiles/file_tile_rules.h"
#include "ui/file_tiles/test/tile_fakes.h"

namespace {

using namespace app;
using namespace std::chrono_literals;

// The default upload id stands for a file already uploaded. The voice key tests pass 0 with a
// local path to get the other case.
FileMessageMeta ruleMeta(const QString& name, const QString& type, qint64 uploadId = 5, const QString& localPath = {}) {
  return test::fileMeta(name, type, uploadId, localPath);
}

TEST(FileTileRules, ViewFollowsContentTypeThenName) {
  struct Case {
    QString name, type;
    bool hv;
    FileTileView view;
  } cases[] = {
      {"song.m4a", "video/mp4", true, FileTileView::audio},  // video type with an audio extension
      {"photo.mp3", "image/jpeg", true, FileTileView::image},  // image type wins over the extension
      {"report.PDF", "application/octet-stream", true, FileTileView::generic},
      {"clip.mp4", "video/mp4", true, FileTileView::video},
      {"memo", "audio/ogg", true, FileTileView::audio},
      {"name.", "application/octet-stream", true, FileTileView::generic},
      {"", "application/octet-stream", true, FileTileView::generic},
      {" Clip.HVF ", "application/octet-stream", true, FileTileView::container},
      {" Clip.HVF ", "image/png", true, FileTileView::container},
      {" Clip.HVF ", "image/png", false, FileTileView::image},  // no companion service: a plain file
  };
  // The three " Clip.HVF " rows differ only in type and flag. They show that spaces and case in
  // the name do not matter, and that with the flag set the extension beats even an image type.
  for (const Case& c : cases)
    EXPECT_EQ(fileTileViewOf(ruleMeta(c.name, c.type), c.hv), c.view) << c.name.toStdString() << " " << c.type.toStdString();
}

TEST(FileTileRules, CardIcons) {
  EXPECT_EQ(iconForMimeType("video/quicktime"), FileCardIcon::video);
  EXPECT_EQ(iconForMimeType("audio/mpeg"), FileCardIcon::audio);
  EXPECT_EQ(iconForMimeType("application/pdf"), FileCardIcon::pdf);
  EXPECT_EQ(iconForMimeType("text/plain"), FileCardIcon::text);
  EXPECT_EQ(iconForMimeType("application/octet-stream"), FileCardIcon::blank);  // report.PDF's type
}

TEST(FileTileRules, ByteSizes) {
  // 1048575 is one byte short of a megabyte, so it stays in KB and rounds up to 1024. The decimal
  // is dropped from 100 upwards, and GB is the largest unit, so 2 TiB reads 2048 GB.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},         {1024, "1.0 KB"},
      {102400, "100 KB"},  {1048575, "1024 KB"},     {5LL << 30, "5.0 GB"},
      {2LL << 40, "2048 GB"}, {1536, "1.5 KB"},      {99LL << 20, "99.0 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatByteSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(FileTileRules, ThumbBox) {
  // Unbounded: the window's width.
  EXPECT_EQ(thumbBoxSize(INFINITY, 900, 440, 2), QSizeF(900, 440));
  // NAN counts as unbounded too. 600 / 2 gives 300, under the 440 cap, while the 900 wide case
  // would be 450 high and is clamped.
  EXPECT_EQ(thumbBoxSize(NAN, 600, 440, 2), QSizeF(600, 300));
  // A 1:4 portrait in a 360 wide bubble: 55 % of the usable height.
  EXPECT_DOUBLE_EQ(maxMediaHeight(800, 20, 20), 418);
  // 360 / 0.25 would be 1440 high, so the cap of 418 decides; at 4:3 the 270 fits and is kept.
  EXPECT_EQ(thumbBoxSize(360, 1280, 418, 0.25), QSizeF(360, 418));
  EXPECT_EQ(thumbBoxSize(360, 1280, 418, 4.0 / 3), QSizeF(360, 270));
}

TEST(FileTileRules, DecodeSideLimitsOneSide) {
  // Height free: decoded to the box height.
  EXPECT_EQ(imageDecodeLimit({360, 270}, 4.0 / 3, 2), QSize(0, 540));
  // Height clamped (a tall portrait): decoded to the width, then cropped.
  EXPECT_EQ(imageDecodeLimit({360, 418}, 0.25, 2), QSize(720, 0));
  // Aspect not known yet: the width.
  EXPECT_EQ(imageDecodeLimit({360, 270}, std::nullopt, 1.5), QSize(540, 0));
  // A box that rounds to no pixels gives the default QSize, not a limit of 0 x 0.
  EXPECT_EQ(imageDecodeLimit({0.2, 0}, std::nullopt, 1), QSize());
}

TEST(FileTileRules, VoiceKeys) {
  const FileMessageMeta a = ruleMeta("a.m4a", "audio/mp4", 0, "/tmp/voice-a.m4a");
  const FileMessageMeta b = ruleMeta("b.m4a", "audio/mp4", 0, "/tmp/voice-b.m4a");
  EXPECT_NE(voiceNoteKey(a), voiceNoteKey(b));
  EXPECT_GE(voiceNoteKey(a), 0);
  // With no upload id the key comes from the path alone, so another name for the same file keeps
  // the key.
  EXPECT_EQ(voiceNoteKey(a), voiceNoteKey(ruleMeta("x", "audio/mp4", 0, "/tmp/voice-a.m4a")));
  EXPECT_EQ(voiceNoteKey(ruleMeta("c.m4a", "audio/mp4", 42, "/tmp/voice-a.m4a")), 42);  // uploaded: the upload id
}

TEST(FileTileRules, VoiceTimesAndBar) {
  EXPECT_EQ(voiceTimeText(0ms, 65s), "00:00 / 01:05");
  EXPECT_EQ(voiceTimeText(0ms, std::nullopt), "00:00 / --:--");
  // Minutes run on past the hour, and the next line shows that a part of a second is cut off, not
  // rounded up.
  EXPECT_EQ(formatHms(2h), "120:00");
  EXPECT_EQ(formatHms(75min + 999ms), "75:00");
  // An unknown or zero duration leaves the bar empty instead of dividing by zero; a position past
  // the end stops at 1.
  EXPECT_EQ(voiceBarValue(10s, std::nullopt), 0);
  EXPECT_EQ(voiceBarValue(10s, 0ms), 0);
  EXPECT_DOUBLE_EQ(voiceBarValue(13s, 65s), 0.2);
  EXPECT_EQ(voiceBarValue(70s, 65s), 1);
}

TEST(FileTileRules, SpeedCycle) {
  EXPECT_EQ(nextVoiceSpeed(1.0), 1.5);
  EXPECT_EQ(nextVoiceSpeed(1.5), 2.0);
  EXPECT_EQ(nextVoiceSpeed(2.0), 1.0);
  // A speed outside the cycle goes back to 1.0.
  EXPECT_EQ(nextVoiceSpeed(1.25), 1.0);
  EXPECT_EQ(voiceSpeedLabel(1.0), QString::fromUtf8("1×"));
  EXPECT_EQ(voiceSpeedLabel(1.5), QString::fromUtf8("1.5×"));
  EXPECT_EQ(voiceSpeedLabel(2.0), QString::fromUtf8("2×"));
}

TEST(FileTileRules, UniformFrames) {
  QImage black(64, 36, QImage::Format_RGBA8888);
  black.fill(Qt::black);
  EXPECT_TRUE(looksUniform(black.constBits(), black.sizeInBytes()));
  EXPECT_TRUE(looksUniform(nullptr, 0));
  QImage pattern = black.copy();
  for (int y = 0; y < pattern.height(); ++y)
    for (int x = 0; x < pattern.width(); ++x)
      if ((x / 8 + y / 8) % 2) pattern.setPixelColor(x, y, Qt::white);
  EXPECT_FALSE(looksUniform(pattern.constBits(), pattern.sizeInBytes()));
  // A difference only between sampled pixels goes unseen (about 64 samples).
  QImage speck = black.copy();
  // Pixel 1 is bytes 4 to 7 of 9,216, and about 64 samples lie some 144 bytes apart.
  speck.setPixelColor(1, 0, Qt::white);
  EXPECT_TRUE(looksUniform(speck.constBits(), speck.sizeInBytes()));
}

}  // namespace
