/*
 * Edits a list of statistics reports in place, from the caller's per-SSRC facts and the reports'
 * own cross references. shapeStats first indexes the reports by id, then walks them once: a
 * candidate pair reaches through that index to the two reports it names. No state is kept between
 * calls.
 */
#include "services/webrtc/gst/stats_shape.h"

namespace app::webrtc::gstengine {

QString camelCase(const QString& name) {
  QString out;
  out.reserve(name.size());
  bool upper = false;
  for (const QChar c : name) {
    if (c == QLatin1Char('-') || c == QLatin1Char('_')) {
      // A leading separator capitalises nothing and doubled ones count once: "_frame--width" gives
      // "frameWidth".
      upper = !out.isEmpty();
      continue;
    }
    out += upper ? c.toUpper() : c;
    upper = false;
  }
  return out;
}

void shapeStats(QList<StatsReport>& reports, const QHash<quint32, SsrcFacts>& bySsrc, bool iceConnected) {
  QHash<QString, StatsReport*> byId;
  // The index points into the list, so no report may be added or removed below.
  for (StatsReport& report : reports) byId.insert(report.id, &report);
  const auto idOf = [](const nlohmann::ordered_json& v, const char* key) {
    return v.contains(key) && v[key].is_string() ? QString::fromStdString(v[key].get<std::string>()) : QString();
  };
  for (StatsReport& report : reports) {
    auto& v = report.values;
    if (report.type.endsWith(QLatin1String("-rtp")) && v.contains("ssrc") && v["ssrc"].is_number()) {
      const auto found = bySsrc.find(v["ssrc"].get<quint32>());
      if (found != bySsrc.end()) {
        v["kind"] = found->kind.toStdString();
        v["mediaType"] = found->kind.toStdString();
        // A count of 0 is still written, while -1 leaves the field out; "remote-inbound-rtp" gets
        // its kind but no frame fields.
        if (report.type == QLatin1String("inbound-rtp") && found->framesDecoded >= 0) {
          v["framesDecoded"] = found->framesDecoded;
          if (found->width > 0) v["frameWidth"] = found->width;
          if (found->height > 0) v["frameHeight"] = found->height;
        }
      }
    } else if (report.type == QLatin1String("candidate-pair")) {
      // The pair names its own candidate as local; 1.22 types that report
      // "remote-candidate" (and the other one "local-candidate").
      StatsReport* local = byId.value(idOf(v, "localCandidateId"));
      StatsReport* remote = byId.value(idOf(v, "remoteCandidateId"));
      // Only a wrong type is changed, so when two pairs share a local candidate the second leaves
      // the first one's correction alone.
      if (local && local->type == QLatin1String("remote-candidate")) local->type = QStringLiteral("local-candidate");
      if (remote && remote->type == QLatin1String("local-candidate")) remote->type = QStringLiteral("remote-candidate");
      if (!v.contains("state")) v["state"] = iceConnected ? "succeeded" : "in-progress";
      if (!v.contains("nominated")) v["nominated"] = iceConnected;
    }
  }
}

}  // namespace app::webrtc::gstengine
