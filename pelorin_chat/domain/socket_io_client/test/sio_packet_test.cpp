// The packet readers and writers, and the back-off, without a network.
#include <gtest/gtest.h>

#include "sio_client.h"
#include "sio_packet.h"

namespace {

using namespace sio;

// Feeds fixed strings and numbers to the socket.io helpers and compares exact results. Nothing
// depends on time or chance, since the back-off takes its random value as an argument. The reader
// expects a packet without the leading engine.io digit that writeSioFrame puts in front, so the
// round trip has to strip it. The tests share no state and may run in any order.
TEST(SioPacket, ReadsEventsAcksAndNamespaces) {
  struct Case {
    const char* data;
    SioType type;
    const char* nsp;
    std::optional<qint64> ack;
    const char* json;
  };
  const Case cases[] = {
      {R"(2["auth-done"])", SioType::event, "/", std::nullopt, R"(["auth-done"])"},
      {R"(2/chat,["x",{"a":1}])", SioType::event, "/chat", std::nullopt, R"(["x",{"a":1}])"},
      {R"(2/chat,12["x"])", SioType::event, "/chat", 12, R"(["x"])"},
      {R"(3/chat,5[1,2])", SioType::ack, "/chat", 5, "[1,2]"},
      {R"(0/chat,{"sid":"abc"})", SioType::connect, "/chat", std::nullopt, R"({"sid":"abc"})"},
      {"1/chat,", SioType::disconnect, "/chat", std::nullopt, "null"},
      {"1", SioType::disconnect, "/", std::nullopt, "null"},
      {R"(4/chat,{"message":"Invalid namespace"})", SioType::connectError, "/chat", std::nullopt,
       R"({"message":"Invalid namespace"})"},
  };
  for (const auto& c : cases) {
    const auto p = readSioPacket(c.data);
    // A failed read must end the test here, because the next lines dereference p.
    ASSERT_TRUE(p) << c.data;
    EXPECT_EQ(p->type, c.type) << c.data;
    EXPECT_EQ(p->nsp, c.nsp) << c.data;
    EXPECT_EQ(p->ackId, c.ack) << c.data;
    EXPECT_EQ(p->data, Json::parse(c.json)) << c.data;
  }
}

TEST(SioPacket, RefusesMalformedAndDeepPackets) {
  // The brackets balance, so this is valid JSON and only its depth of 101 arrays can get it
  // refused.
  const std::string deep = "2[\"x\"," + std::string(100, '[') + std::string(100, ']') + "]";
  // Among these, "9" is no packet type, "2{}" is no array, "2[1]" lacks an event name and "3[1]"
  // lacks an ack id. The 16-digit ack id is refused although it would fit a qint64.
  for (const std::string& data : {std::string(), std::string("9"), std::string("2"), std::string("2{}"),
                                 std::string("2[1]"), std::string("2[\"x\""), std::string("51-[\"x\",{}]"),
                                 std::string("3[1]"), std::string("21234567890123456[\"x\"]"), std::string("0[1]"),
                                 deep}) {
    // Fresh for each input, so a reason left by an earlier one cannot satisfy the check.
    SioReadError error;
    EXPECT_FALSE(readSioPacket(data, &error)) << data;
    EXPECT_FALSE(error.reason.empty()) << data;
  }
  // Strings full of brackets are not nesting.
  EXPECT_TRUE(readSioPacket("2[\"x\",\"" + std::string(200, '[') + "\"]"));
}

TEST(SioPacket, WritesFramesTheServerReads) {
  EXPECT_EQ(writeSioFrame({SioType::connect, "/chat", std::nullopt, Json()}), "40/chat,");
  EXPECT_EQ(writeSioFrame({SioType::connect, "/", std::nullopt, Json()}), "40");
  EXPECT_EQ(writeSioFrame({SioType::event, "/chat", 3, Json::parse(R"(["join",{"chat_id":"c1"}])")}),
            R"(42/chat,3["join",{"chat_id":"c1"}])");
  // The frame is 43/chat,9["ok"]; substr(1) leaves the packet 3/chat,9["ok"].
  const auto back = readSioPacket(writeSioFrame({SioType::ack, "/chat", 9, Json::array({"ok"})}).substr(1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ackId, 9);
}

TEST(SioPacket, HandshakeNeedsSidAndPositiveIntervals) {
  const auto h = readHandshake(R"({"sid":"s1","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":1000000})");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->pingIntervalMs, 300);
  EXPECT_EQ(h->pingTimeoutMs, 200);
  for (const char* bad : {"{}", R"({"sid":""})", R"({"sid":"s","pingInterval":-1})", R"({"sid":"s","pingInterval":"5"})", "[",
                          R"({"sid":1})"}) {
    EXPECT_FALSE(readHandshake(bad)) << bad;
  }
}

TEST(SioBackoff, DoublesToTheCapWithRandomisation) {
  Options o;  // 1 s to 5 s, randomisation 0.5
  // r = 0: no deviation.
  EXPECT_EQ(Client::backoffDelayMs(o, 0, 0.0), 1000);
  EXPECT_EQ(Client::backoffDelayMs(o, 1, 0.0), 2000);
  EXPECT_EQ(Client::backoffDelayMs(o, 2, 0.0), 4000);
  // Attempt 3 would be 1000 * 2^3 = 8000 ms, which the cap cuts to 5000.
  EXPECT_EQ(Client::backoffDelayMs(o, 3, 0.0), 5000);
  EXPECT_EQ(Client::backoffDelayMs(o, 50, 0.0), 5000);
  // floor(r*10) even: down by r*0.5*ms; odd: up, capped.
  EXPECT_EQ(Client::backoffDelayMs(o, 0, 0.4), 800);
  EXPECT_EQ(Client::backoffDelayMs(o, 0, 0.5), 1250);
  // 9 is odd, so 4000 + 0.9 * 0.5 * 4000 = 5800, then capped.
  EXPECT_EQ(Client::backoffDelayMs(o, 2, 0.9), 5000);
}

TEST(SioClientUrl, EngineUrlCarriesPathAndQuery) {
  // The page path /chat is dropped, while host and port stay and https becomes wss.
  EXPECT_EQ(Client::engineUrl(QUrl("https://localhost:8443/chat"), "/socket.io").toString(),
            "wss://localhost:8443/socket.io/?EIO=4&transport=websocket");
  EXPECT_EQ(Client::engineUrl(QUrl("https://[::1]:9000/"), "/rt").toString(), "wss://[::1]:9000/rt/?EIO=4&transport=websocket");
}

}  // namespace
