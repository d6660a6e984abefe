#include "sio_packet.h"

#include <charconv>

#include "app_core_kit/limited_json.h"

namespace sio {

std::optional<EioPacket> readEioPacket(std::string_view frame) {
  if (frame.empty()) return std::nullopt;
  const char t = frame.front();
  if (t < '0' || t > '6') return std::nullopt;
  return EioPacket{static_cast<EioType>(t), frame.substr(1)};
}

namespace {

std::optional<int> positiveInt(const Json& v) {
  if (!v.is_number_integer() && !v.is_number_unsigned()) return std::nullopt;
  const auto n = v.get<long long>();
  if (n <= 0 || n > 24LL * 3600 * 1000) return std::nullopt;
  return int(n);
}

}  // namespace

std::optional<Handshake> readHandshake(std::string_view data) {
  const auto json = app::parseLimitedJson(data);
  if (!json || !json->is_object()) return std::nullopt;
  const auto sid = json->find("sid");
  if (sid == json->end() || !sid->is_string() || sid->get_ref<const std::string&>().empty()) return std::nullopt;
  Handshake h;
  h.sid = sid->get<std::string>();
  if (const auto it = json->find("pingInterval"); it != json->end()) {
    const auto v = positiveInt(*it);
    if (!v) return std::nullopt;
    h.pingIntervalMs = *v;
  }
  if (const auto it = json->find("pingTimeout"); it != json->end()) {
    const auto v = positiveInt(*it);
    if (!v) return std::nullopt;
    h.pingTimeoutMs = *v;
  }
  if (const auto it = json->find("maxPayload"); it != json->end() && it->is_number_integer() && it->get<long long>() > 0) {
    h.maxPayload = it->get<long long>();
  }
  return h;
}

std::optional<SioPacket> readSioPacket(std::string_view data, SioReadError* error) {
  auto fail = [error](const char* reason) -> std::optional<SioPacket> {
    if (error) error->reason = reason;
    return std::nullopt;
  };
  if (data.empty()) return fail("empty packet");
  const char t = data.front();
  if (t < '0' || t > '6') return fail("unknown packet type");
  SioPacket p;
  p.type = static_cast<SioType>(t);
  if (p.type == SioType::binaryEvent || p.type == SioType::binaryAck) return fail("binary packets are not supported");
  size_t i = 1;
  if (i < data.size() && data[i] == '/') {
    const size_t comma = data.find(',', i);
    if (comma == std::string_view::npos) {
      p.nsp = std::string(data.substr(i));
      i = data.size();
    } else {
      p.nsp = std::string(data.substr(i, comma - i));
      i = comma + 1;
    }
  }
  size_t digitsEnd = i;
  while (digitsEnd < data.size() && data[digitsEnd] >= '0' && data[digitsEnd] <= '9') ++digitsEnd;
  if (digitsEnd > i) {
    if (digitsEnd - i > 15) return fail("acknowledgement id too long");
    qint64 id = 0;
    std::from_chars(data.data() + i, data.data() + digitsEnd, id);
    p.ackId = id;
    i = digitsEnd;
  }
  if (i < data.size()) {
    auto json = app::parseLimitedJson(data.substr(i));
    if (!json) return fail("payload is not JSON within the nesting limit");
    p.data = std::move(*json);
  }
  switch (p.type) {
    case SioType::event:
      if (!p.data.is_array() || p.data.empty() || !p.data.front().is_string()) return fail("event without a name");
      break;
    case SioType::ack:
      if (!p.ackId || !p.data.is_array()) return fail("acknowledgement without id or arguments");
      break;
    case SioType::connect:
    case SioType::connectError:
      if (!p.data.is_null() && !p.data.is_object()) return fail("connect data is not an object");
      break;
    default:
      break;
  }
  return p;
}

std::string writeSioFrame(const SioPacket& packet) {
  std::string out;
  out.push_back(char(EioType::message));
  out.push_back(char(packet.type));
  if (packet.nsp != "/" && !packet.nsp.empty()) {
    out += packet.nsp;
    out.push_back(',');
  }
  if (packet.ackId) out += std::to_string(*packet.ackId);
  if (!packet.data.is_null()) out += packet.data.dump(-1, ' ', false, Json::error_handler_t::replace);
  return out;
}

}  // namespace sio
