#pragma once
// The wire forms of Engine.IO protocol 4 and socket.io protocol 5 as text
// frames over a WebSocket: an Engine.IO packet is a type digit and its data;
// a socket.io packet inside a message is a type digit, an optional namespace
// ("/chat,"), an optional acknowledgement id and a JSON value. Binary packets
// are not used here and are refused.
//
// The readers take outside input: every failure is a refusal with a reason,
// never an exception, and the JSON is read with app::parseLimitedJson (the
// nesting limit of every outside JSON).

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace sio {

using Json = nlohmann::json;

enum class EioType : char { open = '0', close = '1', ping = '2', pong = '3', message = '4', upgrade = '5', noop = '6' };

struct EioPacket {
  EioType type = EioType::noop;
  std::string_view data;  // a view into the frame
};

std::optional<EioPacket> readEioPacket(std::string_view frame);

// The open packet's data.
struct Handshake {
  std::string sid;
  int pingIntervalMs = 25000;
  int pingTimeoutMs = 20000;
  qint64 maxPayload = 1000000;
};
std::optional<Handshake> readHandshake(std::string_view data);

enum class SioType : char { connect = '0', disconnect = '1', event = '2', ack = '3', connectError = '4', binaryEvent = '5', binaryAck = '6' };

struct SioPacket {
  SioType type = SioType::event;
  std::string nsp = "/";
  std::optional<qint64> ackId;
  Json data;  // null when absent
};

// Why a packet was refused, for the log (never the payload itself).
struct SioReadError {
  std::string reason;
};

// A socket.io packet from an Engine.IO message's data; nullopt with the
// reason in *error otherwise.
std::optional<SioPacket> readSioPacket(std::string_view data, SioReadError* error = nullptr);

// Text of a socket.io packet as an Engine.IO message frame ("4" + packet).
std::string writeSioFrame(const SioPacket& packet);

}  // namespace sio
