#pragma once
// What libavformat reads of a media file: its streams' codec names and its duration.
extern "C" {
#include <libavformat/avformat.h>
}

#include <QString>
#include <QStringList>

namespace app::test {

struct MediaProbe {
  QString error;
  QStringList codecs;
  double seconds = 0;
};

inline MediaProbe probeMedia(const QString& path) {
  MediaProbe p;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) {
    p.error = "cannot open";
    return p;
  }
  avformat_find_stream_info(context, nullptr);
  for (unsigned i = 0; i < context->nb_streams; ++i)
    p.codecs << QString::fromLatin1(avcodec_get_name(context->streams[i]->codecpar->codec_id));
  p.seconds = double(context->duration) / AV_TIME_BASE;
  avformat_close_input(&context);
  return p;
}

}  // namespace app::test
