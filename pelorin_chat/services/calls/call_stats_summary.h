#pragma once
// One connection's statistics reports boiled down for the call reports: the
// chosen candidate pair with its two candidates, and each inbound, outbound
// and remote-inbound stream with bit rates from the byte counters of the
// previous sample. A value that is missing or not a number is null.

#include <QList>
#include <QString>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "services/webrtc/webrtc_engine.h"

namespace app {

// What one sample leaves for the next one of the same connection.
struct StatsCounters {
  std::map<QString, double> bytes;  // by report id
  std::optional<double> sampleTime;  // ms, the first report's timestamp
};

// {"role", "ice", "pc", "pair", "inbound", "outbound", "remoteInbound"};
// `ice` and `pc` are the last state names (none: null). Updates `counters`.
nlohmann::ordered_json summarizeStats(const QList<webrtc::StatsReport>& reports, StatsCounters& counters,
                                      const QString& role, const std::optional<QString>& ice,
                                      const std::optional<QString>& pc);

}  // namespace app
