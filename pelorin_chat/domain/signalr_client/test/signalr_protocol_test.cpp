// The SignalR protocol pieces without a network.
#include <gtest/gtest.h>

#include "signalr_protocol.h"

namespace {

using namespace signalr;

TEST(SignalRProtocol, UrlsKeepTheHubQueryAndLogLinesDropIt) {
  // The encoded "+" in the token must come through as %2B, because a bare one could be read as a
  // space.
  const QUrl hub(QStringLiteral("https://h.example:8443/__scope/s/signalr?access_token=secret%2Bx"));
  EXPECT_EQ(negotiateUrl(hub).toString(),
            QStringLiteral("https://h.example:8443/__scope/s/signalr/negotiate?access_token=secret%2Bx&negotiateVersion=1"));
  // The slash at the end is dropped first, so the path does not become "/hub//negotiate".
  EXPECT_EQ(negotiateUrl(QUrl(QStringLiteral("https://h/hub/"))).toString(), QStringLiteral("https://h/hub/negotiate?negotiateVersion=1"));
  EXPECT_EQ(webSocketUrl(hub, QStringLiteral("a+b/c")).toString(),
            QStringLiteral("wss://h.example:8443/__scope/s/signalr?access_token=secret%2Bx&id=a%2Bb%2Fc"));
  EXPECT_EQ(webSocketUrl(QUrl(QStringLiteral("http://h/hub")), QStringLiteral("t")).toString(), QStringLiteral("ws://h/hub?id=t"));
  // User name and password go as well as the query and the fragment.
  EXPECT_EQ(redactedUrl(QUrl(QStringLiteral("https://user:pw@h:1/hub?access_token=secret#f"))), QStringLiteral("https://h:1/hub"));
}

TEST(SignalRProtocol, NegotiateReplies) {
  struct Case {
    const char* body;
    const char* token;  // nullptr: refused
    const char* error;
  };
  // The version 0 reply expects "c", the connection id, as its token. In the third case WebSockets
  // offers only Binary and Text belongs to LongPolling, so the two do not add up to a usable
  // transport.
  const Case cases[] = {
      {R"({"connectionId":"c","connectionToken":"t","negotiateVersion":1,"availableTransports":[{"transport":"WebSockets","transferFormats":["Text","Binary"]}]})", "t", ""},
      {R"({"connectionId":"c","negotiateVersion":0,"availableTransports":[{"transport":"WebSockets","transferFormats":["Text"]}]})", "c", ""},
      {R"({"connectionId":"c","connectionToken":"t","negotiateVersion":1,"availableTransports":[{"transport":"WebSockets","transferFormats":["Binary"]},{"transport":"LongPolling","transferFormats":["Text"]}]})", nullptr, "no WebSocket text transport"},
      {R"({"error":"Negotiate disabled"})", nullptr, "negotiation refused: Negotiate disabled"},
      {R"({"url":"https://elsewhere/hub","accessToken":"x"})", nullptr, "redirects"},
      {R"({"negotiateVersion":1,"availableTransports":[{"transport":"WebSockets","transferFormats":["Text"]}]})", nullptr, "no connection token"},
      {"[1]", nullptr, "not a JSON object"},
      {"<html>", nullptr, "not a JSON object"},
  };
  for (const auto& c : cases) {
    // A new text for each case, so a reason left from an earlier one cannot satisfy the check.
    QString error;
    const auto reply = readNegotiateReply(c.body, &error);
    if (c.token) {
      ASSERT_TRUE(reply) << c.body << error.toStdString();
      EXPECT_EQ(reply->connectionToken, QString::fromUtf8(c.token));
      EXPECT_EQ(reply->connectionId, QStringLiteral("c"));
    } else {
      EXPECT_FALSE(reply) << c.body;
      // The table holds only a telling part of each message, hence contains instead of equality.
      EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.body << " -> " << error.toStdString();
    }
  }
}

TEST(SignalRProtocol, RecordsAreSplitAtTheSeparatorAndPartialOnesWait) {
  // A hex escape takes in every hex digit that follows; here it ends at the brace, so \x1e stays a
  // single character.
  std::string buffer = std::string("{}\x1e{\"type\":6}\x1e{\"type\":1,");
  EXPECT_EQ(takeRecords(buffer), (std::vector<std::string>{"{}", R"({"type":6})"}));
  EXPECT_EQ(buffer, R"({"type":1,)");
  // Without a separator nothing is taken and the buffer keeps its text, which the next append
  // completes.
  EXPECT_TRUE(takeRecords(buffer).empty());
  buffer += "\"target\":\"message\"}\x1e";
  EXPECT_EQ(takeRecords(buffer), (std::vector<std::string>{R"({"type":1,"target":"message"})"}));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(handshakeRequest(), std::string(R"({"protocol":"json","version":1})") + '\x1e');
  EXPECT_EQ(pingMessage(), std::string(R"({"type":6})") + '\x1e');
}

TEST(SignalRProtocol, HubMessagesAndHandshakeReplies) {
  QString error;
  auto m = readHubMessage(R"({"type":1,"target":"message","arguments":[{"a":1},"x"]})", &error);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->target, QStringLiteral("message"));
  EXPECT_EQ(m->arguments, Json::parse(R"([{"a":1},"x"])"));
  m = readHubMessage(R"({"type":1,"target":"message"})", &error);
  ASSERT_TRUE(m);
  // Missing arguments are read as an empty array, not as null.
  EXPECT_EQ(m->arguments, Json::array());
  m = readHubMessage(R"({"type":7,"error":"bye","allowReconnect":true})", &error);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->error, QStringLiteral("bye"));
  EXPECT_TRUE(m->allowReconnect);
  // A close needs no error text to be valid, and without the flag it does not allow a reconnect.
  EXPECT_FALSE(readHubMessage(R"({"type":7})", &error)->allowReconnect);
  EXPECT_FALSE(readHubMessage(R"({"type":1,"arguments":[]})", &error));
  // The type must be a JSON integer; the string "1" is not converted.
  EXPECT_FALSE(readHubMessage(R"({"type":"1"})", &error));
  EXPECT_FALSE(readHubMessage("nope", &error));
  // Nesting up to the limit of outside JSON is read, deeper is malformed.
  const auto nested = [](int levels) {
    // The object and the arguments array add two levels to the brackets made here: 62 + 2 = 64 is
    // just within the limit, 63 + 2 = 65 is past it.
    return R"({"type":1,"target":"message","arguments":[)" + std::string(size_t(levels), '[') +
           std::string(size_t(levels), ']') + "]}";
  };
  EXPECT_TRUE(readHubMessage(nested(62), &error));
  EXPECT_FALSE(readHubMessage(nested(63), &error));
  // The reason gives the length of the whole record: 42 characters up to the first inner bracket,
  // 126 brackets and 2 to close make 170 bytes.
  EXPECT_EQ(error, QStringLiteral("nested deeper than 64 (%1 bytes)").arg(nested(63).size()));

  // An empty object is the acceptance; it is the error key that makes a refusal.
  EXPECT_TRUE(readHandshakeReply("{}", &error));
  EXPECT_FALSE(readHandshakeReply(R"({"error":"Requested protocol 'json' is not available."})", &error));
  EXPECT_EQ(error, QStringLiteral("handshake refused: Requested protocol 'json' is not available."));
}

}  // namespace
