// SignalRService over a bare hub of the test's own: payloads that are outside
// JSON are read with the nesting limit, and one too deep is dropped with a log
// line while the hub stays connected.
#include <gtest/gtest.h>

#include <QTest>

#include "bare_hub.h"
#include "domain/push/signalr_service.h"
#include "recording_dispatcher.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using Json = nlohmann::json;
using testing_support::runTask;

std::string invocation(const Json& argument) {
  return Json{{"type", 1}, {"target", "message"}, {"arguments", Json::array({argument})}}.dump();
}

// A payload text nested far deeper than the limit (its wrapper's copy would
// overflow the stack) and one holding a deep "payload" text: the first is
// dropped with the error line, the second is dispatched with the wrapper as
// its data; the hub stays connected and the next payload arrives.
TEST(SignalRService, DeepPayloadTextsAreMalformedAndTheHubStays) {
  testing_support::ensureCoreApp();
  const int depth = 200'000;
  const std::string deepText = R"({"type":"pel-message","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  const std::string deepInner = "{\"a\":" + std::string(12'500, '[') + std::string(12'500, ']') + "}";
  const Json innerWrapper = {{"type", "pel-read"}, {"payload", deepInner}};
  testing_support::BareHub hub({invocation(deepText), invocation(innerWrapper.dump()),
                                invocation(Json{{"type", "pel-message"}, {"payload", {{"RefNo", "c1"}}}})});

  testing_support::FakeClock clock;
  app::test::RecordingDispatcher dispatcher;
  app::SignalRService::Deps deps;
  deps.clock = &clock;
  deps.notificationService = [&dispatcher] { return &dispatcher; };
  app::SignalRService service(deps);
  std::optional<app::test::ConsoleCapture> console(std::in_place);

  runTask(service.connect(hub.url().toString()));
  EXPECT_TRUE(service.isConnected());
  EXPECT_TRUE(QTest::qWaitFor([&] { return dispatcher.pushes.size() == 2; }, 10000));
  const QStringList lines = console->lines;
  console.reset();

  EXPECT_EQ(lines.filter(QStringLiteral("[SignalR] _onNotify error: the payload text is nested deeper than 64 (%1 bytes)")
                             .arg(deepText.size()))
                .size(),
            1) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.filter(QStringLiteral("[PushIngest] payload jsonDecode: nested deeper than 64 (%1 bytes)").arg(deepInner.size())).size(), 1)
      << lines.join('\n').toStdString();
  ASSERT_EQ(dispatcher.pushes.size(), 2u);
  EXPECT_EQ(dispatcher.pushes[0].declaredType, QStringLiteral("pel-read"));
  EXPECT_TRUE(dispatcher.pushes[0].payload == innerWrapper);
  EXPECT_EQ(dispatcher.pushes[1].payload, Json({{"RefNo", "c1"}}));
  EXPECT_TRUE(service.isConnected());
  runTask(service.disconnect());
}

}  // namespace
