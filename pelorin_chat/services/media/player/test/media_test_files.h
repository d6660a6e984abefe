#pragma once
// Short media files made with ffmpeg for the tests of the real player.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testing_support {

// Writes a clip of `seconds` with a test picture of width x height and a tone,
// encoded with the given video and audio codecs (ffmpeg names), and returns
// whether ffmpeg succeeded.
inline bool makeTestClip(const QString& path, const QString& videoCodec, const QString& audioCodec,
                         int width = 320, int height = 240, double seconds = 2.0) {
  const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
  QStringList args{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(size).arg(seconds),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                   QStringLiteral("-c:v"), videoCodec, QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                   QStringLiteral("-c:a"), audioCodec, QStringLiteral("-shortest"), path};
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), args);
  return ffmpeg.waitForFinished(60'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

}  // namespace testing_support
