/*
 * Decides what a file tile shows, in functions that keep no state between calls. Metadata picks
 * the view, with the container test ahead of the plain one. For thumbnails, a height cap limits
 * the box, and the box with the aspect decides which side bounds the decode.
 */
#include "ui/file_tiles/file_tile_rules.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "domain/hv/hv_helpers.h"

namespace app {

FileTileView plainFileViewOf(const FileMessageMeta& meta) {
  if (meta.contentType.startsWith(QLatin1String("image/"))) return FileTileView::image;
  if (meta.isVideo()) return FileTileView::video;
  if (FileMessageMeta::isAudioContent(meta.contentType, meta.filename)) return FileTileView::audio;
  return FileTileView::generic;
}

FileTileView fileTileViewOf(const FileMessageMeta& meta, bool hvRegistered) {
  // The name is tested before the content type, so a container sent as image/png is still a
  // container.
  if (hvRegistered && hvLooksHvfFilename(meta.filename)) return FileTileView::container;
  return plainFileViewOf(meta);
}

FileCardIcon iconForMimeType(const QString& contentType) {
  if (contentType.startsWith(QLatin1String("video/"))) return FileCardIcon::video;
  if (contentType.startsWith(QLatin1String("audio/"))) return FileCardIcon::audio;
  if (contentType == QLatin1String("application/pdf")) return FileCardIcon::pdf;
  if (contentType.startsWith(QLatin1String("text/"))) return FileCardIcon::text;
  return FileCardIcon::blank;
}

QString formatByteSize(qint64 bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
  double v = double(bytes);
  int divisions = 0;
  while (v >= 1024 && divisions < 3) {
    v /= 1024;
    ++divisions;
  }
  // 1536 bytes become 1.5 after one division and read "1.5 KB"; 153600 become 150 and read "150
  // KB".
  const int decimals = divisions > 0 && v < 100 ? 1 : 0;
  return QString::number(v, 'f', decimals) + QLatin1Char(' ') + QLatin1String(kUnits[divisions]);
}

QString formatHms(std::chrono::milliseconds duration) {
  const qint64 s = std::max<qint64>(0, duration.count() / 1000);
  return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

qreal maxMediaHeight(qreal windowHeight, qreal topInset, qreal bottomInset) {
  return std::max<qreal>(0, windowHeight - topInset - bottomInset) * 0.55;
}

QSizeF thumbBoxSize(qreal offeredWidth, qreal windowWidth, qreal maxHeight, qreal aspect) {
  const qreal w = std::isfinite(offeredWidth) ? offeredWidth : windowWidth;
  // std::clamp needs its upper bound at or above 0, hence the inner max. Width 320 at aspect 0.5
  // wants 640 and is cut to a maxHeight of 385.
  const qreal h = aspect > 0 ? std::clamp<qreal>(w / aspect, 0, std::max<qreal>(0, maxHeight)) : 0;
  return {w, h};
}

QSize imageDecodeLimit(QSizeF box, std::optional<qreal> aspect, qreal dpr) {
  // A clamped height leaves the box wider than the picture: 320x385 is about 0.83 against an
  // aspect of 0.5, so the width is used. The tolerance absorbs rounding.
  const bool heightFree = aspect && box.height() > 0 && box.width() / box.height() <= *aspect * (1 + 1e-9);
  if (heightFree) {
    const int h = int(std::lround(dpr * box.height()));
    return h < 1 ? QSize() : QSize(0, h);
  }
  const int w = int(std::lround(dpr * box.width()));
  return w < 1 ? QSize() : QSize(w, 0);
}

qint64 voiceNoteKey(const FileMessageMeta& meta) {
  // The fixed seed gives one path the same key on each call, and the mask keeps that key from
  // being negative.
  if (meta.isOptimistic() && !meta.localPath.isEmpty()) return qint64(qHash(meta.localPath, 0) & 0x7FFFFFFF);
  return meta.uploadId;
}

qreal voiceBarValue(std::chrono::milliseconds position, std::optional<std::chrono::milliseconds> total) {
  if (!total || total->count() < 1) return 0;
  return std::clamp<qreal>(qreal(position.count()) / qreal(total->count()), 0, 1);
}

QString voiceTimeText(std::chrono::milliseconds position, std::optional<std::chrono::milliseconds> total) {
  return formatHms(position) + QStringLiteral(" / ") + (total ? formatHms(*total) : QStringLiteral("--:--"));
}

QString voiceSpeedLabel(double speed) {
  const bool whole = std::abs(speed - std::round(speed)) < 1e-9;
  return QString::number(speed, 'f', whole ? 0 : 1) + QChar(0x00D7);
}

double nextVoiceSpeed(double speed) {
  static const double kCycle[] = {1.0, 1.5, 2.0};
  for (int i = 0; i < 3; ++i)
    if (std::abs(speed - kCycle[i]) < 1e-9) return kCycle[(i + 1) % 3];
  return 1.0;
}

bool looksUniform(const uchar* rgba, qsizetype byteCount) {
  const qsizetype n = byteCount / 4;
  if (n == 0 || !rgba) return true;
  // Rounding up caps the samples at 64: 1000 pixels give a step of 16 and 62 comparisons. The loop
  // starts one step in, since pixel 0 is the reference.
  const qsizetype step = std::clamp<qsizetype>((n + 63) / 64, 1, n);
  for (qsizetype i = step; i < n; i += step)
    if (std::memcmp(rgba, rgba + i * 4, 4) != 0) return false;
  return true;
}

}  // namespace app
