#pragma once
// The pieces of the SignalR protocol that need no network: the negotiate and
// WebSocket URLs of a hub URL, the negotiate reply, the JSON hub protocol's
// records (each ends in the 0x1E record separator) and the messages the
// client sends. The hub connection (hub_connection.h) puts them on the wire.

#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace signalr {

using Json = nlohmann::json;

inline constexpr char kRecordSeparator = '\x1e';

// "<hub>/negotiate?<query>&negotiateVersion=1": the path gets "/negotiate",
// the hub's own query stays.
QUrl negotiateUrl(const QUrl& hub);
// The WebSocket URL: https becomes wss (http ws), with "id" = the token.
QUrl webSocketUrl(const QUrl& hub, const QString& connectionToken);
// The URL for log lines: scheme, host, port and path, never the query.
QString redactedUrl(const QUrl& url);

struct NegotiateReply {
  QString connectionId;
  QString connectionToken;  // the connection id for negotiate version 0
};
// Reads a negotiate reply; on failure gives nothing and sets *error. A reply
// that redirects ("url") or offers no WebSocket text transport is refused.
std::optional<NegotiateReply> readNegotiateReply(std::string_view body, QString* error);

// Splits complete records off the front of buffer (which keeps the rest).
std::vector<std::string> takeRecords(std::string& buffer);

enum class MessageType { invocation = 1, streamItem = 2, completion = 3, streamInvocation = 4, cancelInvocation = 5,
                         ping = 6, close = 7 };

struct HubMessage {
  int type = 0;
  QString target;        // invocation
  Json arguments;        // invocation: always an array
  QString error;         // close
  bool allowReconnect = false;  // close
};
// Reads one record; nothing (and *error) for a record that is no hub message
// (one nested deeper than app::kMaxOutsideJsonDepth included).
std::optional<HubMessage> readHubMessage(std::string_view record, QString* error);
// The handshake reply: true when accepted, else false with *error.
bool readHandshakeReply(std::string_view record, QString* error);

std::string handshakeRequest();  // {"protocol":"json","version":1} + separator
std::string pingMessage();       // {"type":6} + separator

}  // namespace signalr
