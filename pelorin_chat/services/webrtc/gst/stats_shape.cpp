#include "services/webrtc/gst/stats_shape.h"

namespace app::webrtc::gstengine {

QString camelCase(const QString& name) {
  QString out;
  out.reserve(name.size());
  bool upper = false;
  for (const QChar c : name) {
    if (c == QLatin1Char('-') || c == QLatin1Char('_')) {
      upper = !out.isEmpty();
      continue;
    }
    out += upper ? c.toUpper() : c;
    upper = false;
  }
  return out;
}

void shapeStats(QList<StatsReport>& reports, const QHash<quint32, SsrcFacts>& bySsrc, bool iceConnected) {
  QHash<QString, QString> typeById;
  for (const StatsReport& report : reports) typeById.insert(report.id, report.type);
  for (StatsReport& report : reports) {
    auto& v = report.values;
    if (report.type.endsWith(QLatin1String("-rtp")) && v.contains("ssrc") && v["ssrc"].is_number()) {
      const auto found = bySsrc.find(v["ssrc"].get<quint32>());
      if (found != bySsrc.end()) {
        v["kind"] = found->kind.toStdString();
        v["mediaType"] = found->kind.toStdString();
        if (report.type == QLatin1String("inbound-rtp") && found->framesDecoded >= 0) {
          v["framesDecoded"] = found->framesDecoded;
          if (found->width > 0) v["frameWidth"] = found->width;
          if (found->height > 0) v["frameHeight"] = found->height;
        }
      }
    } else if (report.type == QLatin1String("candidate-pair")) {
      const auto idOf = [&v](const char* key) {
        return v.contains(key) && v[key].is_string() ? QString::fromStdString(v[key].get<std::string>()) : QString();
      };
      const QString local = idOf("localCandidateId");
      const QString remote = idOf("remoteCandidateId");
      if (typeById.value(local) == QLatin1String("remote-candidate") ||
          typeById.value(remote) == QLatin1String("local-candidate")) {
        v["localCandidateId"] = remote.toStdString();
        v["remoteCandidateId"] = local.toStdString();
      }
      if (!v.contains("state")) v["state"] = iceConnected ? "succeeded" : "in-progress";
      if (!v.contains("nominated")) v["nominated"] = iceConnected;
    }
  }
}

}  // namespace app::webrtc::gstengine
