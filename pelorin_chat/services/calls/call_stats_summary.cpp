/*
 * Turns one sample of WebRTC statistics reports into a single JSON object. summarizeStats indexes
 * the reports by id, walks them once to pick a candidate pair and to collect the streams, and then
 * looks up the two candidates of that pair. The small readers above it accept numbers and flags
 * given as JSON values or as text. Bit rates need two samples, so the caller has to pass the same
 * counters for one connection each time, in sample order.
 */
#include "services/calls/call_stats_summary.h"

#include <QHash>
#include <cmath>

namespace app {

namespace {

using Json = nlohmann::ordered_json;

// A JSON number is taken as it is; a text is trimmed and parsed, so " 42.5 " gives 42.5. Text that
// does not parse, or parses to an infinity or NaN, counts as no value, like a missing key or
// another JSON type.
std::optional<double> numberOf(const Json& values, const char* key) {
  const auto found = values.find(key);
  if (found == values.end()) return std::nullopt;
  if (found->is_number()) return found->get<double>();
  if (found->is_string()) {
    bool ok = false;
    const double parsed = QString::fromStdString(found->get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(parsed)) return parsed;
  }
  return std::nullopt;
}

// The number as the report gave it (a text parsed), else null.
Json number(const Json& values, const char* key) {
  const auto found = values.find(key);
  if (found != values.end() && found->is_number()) return *found;
  const std::optional<double> parsed = numberOf(values, key);
  if (!parsed) return nullptr;
  // A whole number from a text becomes an integer, so "120" is written as 120 and not 120.0. The
  // bound stays just below 2^53, up to which a double holds every integer exactly; larger values
  // stay doubles.
  if (*parsed == std::trunc(*parsed) && std::fabs(*parsed) < 9e15) return static_cast<qint64>(*parsed);
  return *parsed;
}

// round(value × factor), else null.
Json scaled(const Json& values, const char* key, double factor) {
  const std::optional<double> value = numberOf(values, key);
  if (!value) return nullptr;
  // Halves round away from zero: a jitter of 0.0125 s with factor 1000 gives 13.
  return static_cast<qint64>(std::llround(*value * factor));
}

Json raw(const Json& values, const char* key) {
  const auto found = values.find(key);
  return found == values.end() ? Json(nullptr) : *found;
}

// Only a JSON true or the exact text "true" counts; the number 1 does not.
bool isTrue(const Json& values, const char* key) {
  const auto found = values.find(key);
  if (found == values.end()) return false;
  return (found->is_boolean() && found->get<bool>()) || (found->is_string() && found->get<std::string>() == "true");
}

QString textOf(const Json& values, const char* key) {
  const auto found = values.find(key);
  return found != values.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Follows the id stored in the pair to the candidate's own report; null when no report has that
// id.
Json candidate(const QHash<QString, const webrtc::StatsReport*>& byId, const Json& pair, const char* idKey) {
  const auto found = byId.find(textOf(pair, idKey));
  if (found == byId.end()) return nullptr;
  const Json& values = found.value()->values;
  return Json{{"type", raw(values, "candidateType")},
              {"protocol", raw(values, "protocol")},
              {"network", raw(values, "networkType")},
              {"relayProtocol", raw(values, "relayProtocol")}};
}

Json optionalText(const std::optional<QString>& text) {
  return text ? Json(text->toStdString()) : Json(nullptr);
}

}  // namespace

Json summarizeStats(const QList<webrtc::StatsReport>& reports, StatsCounters& counters, const QString& role,
                    const std::optional<QString>& ice, const std::optional<QString>& pc) {
  QHash<QString, const webrtc::StatsReport*> byId;
  // The index holds pointers into `reports`, which stays unchanged for the whole call; nothing
  // returned refers to them. If two reports share an id, the later one is found.
  for (const webrtc::StatsReport& report : reports) byId.insert(report.id, &report);
  const std::optional<double> sampleTime =
      reports.isEmpty() ? std::nullopt : std::optional<double>(reports.first().timestamp);
  std::optional<double> interval;
  // A rate needs time that moved forward. On the first sample, or with an equal or earlier
  // timestamp, the interval stays empty and every rate is null, which also rules out a division by
  // zero.
  if (sampleTime && counters.sampleTime && *counters.sampleTime < *sampleTime) {
    interval = (*sampleTime - *counters.sampleTime) / 1000.0;
  }

  std::map<QString, double> bytes;
  const auto kbps = [&](const webrtc::StatsReport& report, const char* key) -> Json {
    const std::optional<double> counter = numberOf(report.values, key);
    if (!counter) return nullptr;
    // The counter is kept even when no rate can be given yet, so that the next sample has
    // something to compare with.
    bytes[report.id] = *counter;
    const auto previous = counters.bytes.find(report.id);
    if (previous == counters.bytes.end() || !interval) return nullptr;
    // Bytes to kilobits, then per second: from 250000 to 500000 bytes in 2 s is 250000 * 8 / 1000
    // = 2000 kilobits, so 1000 kbps.
    return static_cast<qint64>(std::llround(((*counter - previous->second) * 8 / 1000) / *interval));
  };

  const webrtc::StatsReport* chosen = nullptr;
  Json inbound = Json::array();
  Json outbound = Json::array();
  Json remoteInbound = Json::array();
  for (const webrtc::StatsReport& report : reports) {
    const Json& v = report.values;
    if (report.type == QLatin1String("candidate-pair")) {
      // A nominated or selected pair replaces whatever was chosen before, while a merely succeeded
      // one only fills an empty place. With succeeded A, nominated B and succeeded C in this
      // order, B is chosen.
      if (isTrue(v, "nominated") || isTrue(v, "selected")) {
        chosen = &report;
      } else if (!chosen && textOf(v, "state") == QLatin1String("succeeded")) {
        chosen = &report;
      }
    } else if (report.type == QLatin1String("inbound-rtp")) {
      inbound.push_back(Json{{"kind", v.contains("kind") ? raw(v, "kind") : raw(v, "mediaType")},
                             {"kbps", kbps(report, "bytesReceived")},
                             {"packetsReceived", number(v, "packetsReceived")},
                             {"packetsLost", number(v, "packetsLost")},
                             {"jitterMs", scaled(v, "jitter", 1000)},
                             {"fps", number(v, "framesPerSecond")},
                             {"width", number(v, "frameWidth")},
                             {"height", number(v, "frameHeight")},
                             {"framesDecoded", number(v, "framesDecoded")},
                             {"framesDropped", number(v, "framesDropped")}});
    } else if (report.type == QLatin1String("outbound-rtp")) {
      outbound.push_back(Json{{"kind", raw(v, "kind")},
                              {"kbps", kbps(report, "bytesSent")},
                              {"packetsSent", number(v, "packetsSent")},
                              {"fps", number(v, "framesPerSecond")},
                              {"width", number(v, "frameWidth")},
                              {"height", number(v, "frameHeight")},
                              {"qualityLimitation", raw(v, "qualityLimitationReason")}});
    } else if (report.type == QLatin1String("remote-inbound-rtp")) {
      remoteInbound.push_back(Json{{"kind", raw(v, "kind")},
                                   {"rttMs", scaled(v, "roundTripTime", 1000)},
                                   {"packetsLost", number(v, "packetsLost")},
                                   {"jitterMs", scaled(v, "jitter", 1000)},
                                   {"fractionLost", number(v, "fractionLost")}});
    }
  }

  Json pair = nullptr;
  if (chosen) {
    const Json& v = chosen->values;
    // Round trip time goes from seconds to milliseconds and the bit rates from bits to kilobits
    // per second: 2500000 becomes 2500.
    pair = Json{{"state", raw(v, "state")},
                {"nominated", raw(v, "nominated")},
                {"rttMs", scaled(v, "currentRoundTripTime", 1000)},
                {"availableOutKbps", scaled(v, "availableOutgoingBitrate", 1.0 / 1000)},
                {"availableInKbps", scaled(v, "availableIncomingBitrate", 1.0 / 1000)},
                {"local", candidate(byId, v, "localCandidateId")},
                {"remote", candidate(byId, v, "remoteCandidateId")}};
  }

  // Replaced only after the loop, since kbps still reads the previous counters there. The whole
  // map is swapped, so streams that are gone leave no entry behind.
  counters.bytes = std::move(bytes);
  counters.sampleTime = sampleTime;
  return Json{{"role", role.toStdString()}, {"ice", optionalText(ice)},        {"pc", optionalText(pc)},
              {"pair", pair},               {"inbound", inbound},             {"outbound", outbound},
              {"remoteInbound", remoteInbound}};
}

}  // namespace app
