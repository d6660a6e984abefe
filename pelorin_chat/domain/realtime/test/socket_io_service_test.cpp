// The socket.io service's pure parts: endpoint texts, the token's user id,
// payload conversion and the log form of payloads.
#include <gtest/gtest.h>

#include "domain/realtime/socket_io_service.h"

namespace {

using app::SocketIoService;
using nlohmann::json;

// No value means there is no usable host, which differs from an empty text. Ports, paths and
// queries are cut off.
TEST(SocketIoEndpoint, HostTexts) {
  struct Case {
    QString in;
    std::optional<QString> host;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"rt.example.com", "rt.example.com"},
      {" rt.example.com ", "rt.example.com"},
      {"localhost:8443", "localhost"},  // host:port keeps the host
      {"::1", "::1"},                   // an IPv6 literal still works
      {"fe80::1:2", "fe80::1:2"},
      {"[::1]:8443", "::1"},
      {"https://rt.example.com:9000/path?q=1", "rt.example.com"},
      {"https://", std::nullopt},
  };
  // The input is printed with a failure because the loop shares one line for all rows.
  for (const auto& c : cases) EXPECT_EQ(SocketIoService::hostFrom(c.in), c.host) << c.in.toStdString();
}

TEST(SocketIoEndpoint, PathsNamespacesAndUrls) {
  // The second argument is used when the first is empty. Otherwise a leading slash is added if
  // missing and trailing ones are removed, while a double slash in front stays.
  EXPECT_EQ(SocketIoService::normalisePath("", "/"), "/");
  EXPECT_EQ(SocketIoService::normalisePath("/", "/"), "/");
  EXPECT_EQ(SocketIoService::normalisePath("chat/", "/"), "/chat");
  EXPECT_EQ(SocketIoService::normalisePath("", "/socket.io"), "/socket.io");
  EXPECT_EQ(SocketIoService::normalisePath("//socket.io//", "/socket.io"), "//socket.io");
  // 443 is the default of https and is left out. Ports outside the valid range are treated the
  // same way instead of giving a broken address.
  for (int port : {443, 0, -5, 70000}) EXPECT_EQ(SocketIoService::buildUrl("h.example", port, "/"), "https://h.example/");
  EXPECT_EQ(SocketIoService::buildUrl("h.example", 8443, "/chat"), "https://h.example:8443/chat");
  // An IPv6 host needs brackets, or its colons would run into the port.
  EXPECT_EQ(SocketIoService::buildUrl("::1", 8443, "/chat"), "https://[::1]:8443/chat");
}

// Builds a token of three parts in the JWT manner: base64url without padding. The outer parts are
// fixed fillers, as the reader needs the middle one.
QString tokenWith(const QByteArray& claims) {
  return QStringLiteral("aGVhZA.%1.c2ln").arg(QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

TEST(SocketIoToken, UserIdFromTheMiddlePart) {
  // "user_id" goes before "sub". A numeric "sub" is turned into text, and anything unreadable
  // gives an empty id.
  EXPECT_EQ(SocketIoService::userIdFromToken(tokenWith(R"({"user_id":"alice","sub":"x"})")), "alice");
  EXPECT_EQ(SocketIoService::userIdFromToken(tokenWith(R"({"sub":42})")), "42");
  EXPECT_EQ(SocketIoService::userIdFromToken(tokenWith(R"({"other":1})")), "");
  EXPECT_EQ(SocketIoService::userIdFromToken(tokenWith(R"([1,2])")), "");
  EXPECT_EQ(SocketIoService::userIdFromToken(tokenWith("not json")), "");
  // Exactly three parts are required, so two and four both fail.
  EXPECT_EQ(SocketIoService::userIdFromToken("a.b"), "");
  EXPECT_EQ(SocketIoService::userIdFromToken("a.b.c.d"), "");
  EXPECT_EQ(SocketIoService::userIdFromToken("a.!!!.c"), "");
}

TEST(SocketIoPayload, ObjectsOrTextsHoldingOne) {
  EXPECT_EQ(SocketIoService::toPayload(json::parse(R"({"a":1})")), json::parse(R"({"a":1})"));
  EXPECT_EQ(SocketIoService::toPayload(json(R"({"a":1})")), json::parse(R"({"a":1})"));
  for (const json& bad : {json(), json(""), json("[1]"), json("{"), json(5), json::array({1})}) {
    EXPECT_FALSE(SocketIoService::toPayload(bad)) << bad.dump();
  }
  const json p = json::parse(R"({"chat_id":"  ","chatId":" c1 ","n":{"x":1}})");
  // The first key holds just spaces, so the search goes on to the second, whose value is trimmed.
  // An object is not text and gives an empty result.
  EXPECT_EQ(SocketIoService::pickText(p, {"chat_id", "chatId"}), "c1");
  EXPECT_EQ(SocketIoService::pickText(p, {"n"}), "");
}

TEST(SocketIoPayload, LogFormShowsIdsAndLengthsNeverTexts) {
  const json p = json::parse(R"({"chat_id":"c1","text":"secret words here","action":"created","meta":{"a":1},"list":[1,2]})");
  const QString d = SocketIoService::describe(p);
  EXPECT_TRUE(d.contains("chat_id=c1")) << d.toStdString();
  EXPECT_TRUE(d.contains("action=created"));
  // "secret words here" has 17 characters, and the length is all that is shown.
  EXPECT_TRUE(d.contains("text=<text 17>"));
  EXPECT_TRUE(d.contains("meta=<map 1>"));
  EXPECT_FALSE(d.contains("secret"));
  // A long "id" is a length too.
  EXPECT_FALSE(SocketIoService::describe(json{{"id", std::string(100, 'x')}}).contains("xxxx"));
}

}  // namespace
