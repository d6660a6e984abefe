/*
 * Builds the addresses a hub connection needs and turns received text into checked values, keeping
 * no state between calls. The three JSON readers start with parseObject, so the depth limit and
 * the object check come before a field is looked at; they then test a field's type before reading
 * it, because the JSON library throws on a wrong one. A failure comes back as an empty optional or
 * false, with the reason in *error when the caller passed a pointer. The token from
 * readNegotiateReply is what webSocketUrl takes, and takeRecords yields the pieces that
 * readHandshakeReply and readHubMessage read.
 */
#include "signalr_protocol.h"

#include <QUrlQuery>

#include "app_core_kit/limited_json.h"

namespace signalr {

namespace {

// A missing key and a value that is no string both give the empty text, so callers need just one
// isEmpty() test.
QString text(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Records are outside JSON: one nested deeper than the limit is malformed.
std::optional<Json> parseObject(std::string_view record, QString* error) {
  // Only a reported tooDeep leads to the depth message; other refusals fall through to the object
  // check below.
  app::JsonRefusal why = app::JsonRefusal::syntax;
  std::optional<Json> j = app::parseLimitedJson(record, &why);
  if (!j && why == app::JsonRefusal::tooDeep) {
    if (error) *error = QStringLiteral("nested deeper than %1 (%2 bytes)").arg(app::kMaxOutsideJsonDepth).arg(record.size());
    return std::nullopt;
  }
  if (!j || !j->is_object()) {
    if (error) *error = QStringLiteral("not a JSON object (%1 bytes)").arg(record.size());
    return std::nullopt;
  }
  return j;
}

}  // namespace

QUrl negotiateUrl(const QUrl& hub) {
  QUrl url = hub;
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/negotiate"));
  // Starting from the hub's own query keeps items such as access_token in the negotiate request.
  QUrlQuery query(hub);
  query.addQueryItem(QStringLiteral("negotiateVersion"), QStringLiteral("1"));
  url.setQuery(query);
  return url;
}

QUrl webSocketUrl(const QUrl& hub, const QString& connectionToken) {
  QUrl url = hub;
  // Only plain http gives ws; any other scheme ends up encrypted.
  url.setScheme(hub.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
  QUrlQuery query(hub);
  // QUrlQuery leaves a "+" as it stands, and servers often read that as a space, so the token is
  // encoded first: "a+b/c" becomes "a%2Bb%2Fc".
  query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(connectionToken)));
  url.setQuery(query);
  return url;
}

QString redactedUrl(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

std::optional<NegotiateReply> readNegotiateReply(std::string_view body, QString* error) {
  const auto j = parseObject(body, error);
  if (!j) return std::nullopt;
  // Comes before the transport check, since a refusal that lists no transports would otherwise be
  // reported as a missing transport.
  if (const QString e = text(*j, "error"); !e.isEmpty()) {
    if (error) *error = QStringLiteral("negotiation refused: ") + e;
    return std::nullopt;
  }
  if (j->contains("url")) {
    if (error) *error = QStringLiteral("negotiation redirects are not supported");
    return std::nullopt;
  }
  bool webSockets = false;
  const auto transports = j->find("availableTransports");
  if (transports != j->end() && transports->is_array()) {
    for (const auto& t : *transports) {
      if (!t.is_object() || text(t, "transport") != QLatin1String("WebSockets")) continue;
      const auto formats = t.find("transferFormats");
      if (formats == t.end() || !formats->is_array()) continue;
      // The format must stand in the WebSockets entry itself: WebSockets with "Binary" beside
      // LongPolling with "Text" does not count.
      for (const auto& f : *formats) webSockets = webSockets || (f.is_string() && f.get<std::string>() == "Text");
    }
  }
  if (!webSockets) {
    if (error) *error = QStringLiteral("the server offers no WebSocket text transport");
    return std::nullopt;
  }
  NegotiateReply reply;
  reply.connectionId = text(*j, "connectionId");
  const auto version = j->find("negotiateVersion");
  const bool v1 = version != j->end() && version->is_number_integer() && version->get<int>() >= 1;
  // From version 1 on, a missing token is refused below instead of being replaced by the
  // connection id.
  reply.connectionToken = v1 ? text(*j, "connectionToken") : reply.connectionId;
  if (reply.connectionToken.isEmpty()) {
    if (error) *error = QStringLiteral("the negotiate reply has no connection token");
    return std::nullopt;
  }
  return reply;
}

std::vector<std::string> takeRecords(std::string& buffer) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = buffer.find(kRecordSeparator, start)) != std::string::npos; start = end + 1) {
    out.emplace_back(buffer, start, end - start);
  }
  // One erase after the loop drops all the records taken. With "{}", a separator and half a
  // record, start ends at 3 and the half stays for the next call.
  buffer.erase(0, start);
  return out;
}

std::optional<HubMessage> readHubMessage(std::string_view record, QString* error) {
  const auto j = parseObject(record, error);
  if (!j) return std::nullopt;
  const auto type = j->find("type");
  if (type == j->end() || !type->is_number_integer()) {
    if (error) *error = QStringLiteral("a record without a message type");
    return std::nullopt;
  }
  HubMessage m;
  m.type = type->get<int>();
  if (m.type == int(MessageType::invocation)) {
    m.target = text(*j, "target");
    const auto args = j->find("arguments");
    // Handlers can rely on an array even when the record has no arguments or has them in another
    // form.
    m.arguments = args != j->end() && args->is_array() ? *args : Json::array();
    if (m.target.isEmpty()) {
      if (error) *error = QStringLiteral("an invocation without a target");
      return std::nullopt;
    }
  } else if (m.type == int(MessageType::close)) {
    m.error = text(*j, "error");
    const auto allow = j->find("allowReconnect");
    // Only a JSON true allows a reconnect; a missing or differently typed value counts as false.
    m.allowReconnect = allow != j->end() && allow->is_boolean() && allow->get<bool>();
  }
  return m;
}

bool readHandshakeReply(std::string_view record, QString* error) {
  const auto j = parseObject(record, error);
  if (!j) return false;
  // The key alone decides, so an error that is no string still refuses the handshake, just without
  // a text.
  if (j->contains("error")) {
    if (error) *error = QStringLiteral("handshake refused: ") + text(*j, "error");
    return false;
  }
  return true;
}

std::string handshakeRequest() { return std::string(R"({"protocol":"json","version":1})") + kRecordSeparator; }
std::string pingMessage() { return std::string(R"({"type":6})") + kRecordSeparator; }

}  // namespace signalr
