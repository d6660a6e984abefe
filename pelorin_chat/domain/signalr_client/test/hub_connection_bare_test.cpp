// Our hub connection against a bare hub of the test's own on loopback.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "bare_hub.h"
#include "hub_connection.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using signalr::Json;
using testing_support::BareHub;

// A record nested far past the reader's limit (a stack overflow in a
// recursive copy) is dropped as malformed; the connection stays and the next
// record arrives.
TEST(HubConnectionBare, ADeeplyNestedRecordIsDroppedAndTheConnectionKept) {
  testing_support::ensureCoreApp();
  const int depth = 200'000;
  const std::string deep = R"({"type":1,"target":"message","arguments":[)" + std::string(depth, '[') +
                           std::string(depth, ']') + "]}";
  const std::string next = R"({"type":1,"target":"message","arguments":[{"type":"pel-message"}]})";
  BareHub server({deep, next});

  testing_support::FakeClock clock;
  signalr::HubConnection hub(server.url(), signalr::Options{}, clock);
  std::vector<Json> messages;
  std::vector<std::pair<QString, qint64>> dropped;
  QStringList closed;
  hub.on(QStringLiteral("message"), [&](const Json& args) { messages.push_back(args); });
  hub.handlers().dropped = [&](const QString& reason, qint64 length) { dropped.emplace_back(reason, length); };
  hub.handlers().closed = [&](const QString& error) { closed << error; };
  std::optional<QString> started;
  hub.start([&](const QString& error) { started = error; });

  ASSERT_TRUE(QTest::qWaitFor([&] { return started.has_value(); }, 10000));
  ASSERT_EQ(*started, QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 10000));
  EXPECT_EQ(messages.front(), Json::parse(R"([{"type":"pel-message"}])"));
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_TRUE(dropped.front().first.startsWith(QStringLiteral("nested deeper than 64"))) << dropped.front().first.toStdString();
  EXPECT_EQ(dropped.front().second, qint64(deep.size()));
  EXPECT_EQ(hub.state(), signalr::State::connected);
  EXPECT_TRUE(closed.isEmpty());
  hub.stop();
}

}  // namespace
