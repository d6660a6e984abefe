#include <gtest/gtest.h>

#include "channel_testing/channel_harness.h"
#include "linkwell/linkwell.h"

using engine::EncodableValue;

namespace {

class LinkwellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = std::make_unique<linkwell::Linkwell>(harness.engine.GetRegistrarForPlugin("LinkwellCApi"));
    listener.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      calls.push_back({call.method, call.arguments});
      result->Success();
    });
  }
  std::optional<intptr_t> CopyData(const std::string& text, uintptr_t id = linkwell::kDeepLinkCopyDataId,
                                    uint32_t message = engine::kCopyDataMessage) {
    engine::CopyDataRecord record{id, static_cast<uint32_t>(text.size()), text.data()};
    auto answer = harness.engine.HandleTopLevelWindowProc({nullptr, message, 0, reinterpret_cast<intptr_t>(&record)});
    harness.runner.RunPending();
    return answer;
  }

  channel_testing::ChannelHarness harness;
  std::unique_ptr<linkwell::Linkwell> plugin;
  // The application's deep-link listener.
  engine::MethodChannel listener{harness.engine.applicationMessenger(), linkwell::kDeepLinkChannel};
  std::vector<std::pair<std::string, EncodableValue>> calls;
};

TEST_F(LinkwellTest, AHandedOverLinkReachesTheApplicationWhole) {
  // Only the bytes the record counts: the text after them is not part of the link.
  const std::string sent = "pelorin://chat/42?x=\"1\"&y=2TRAILING";
  engine::CopyDataRecord record{linkwell::kDeepLinkCopyDataId, static_cast<uint32_t>(sent.size() - 8), sent.data()};
  EXPECT_EQ(harness.engine.HandleTopLevelWindowProc(
                {nullptr, engine::kCopyDataMessage, 0, reinterpret_cast<intptr_t>(&record)}),
            std::optional<intptr_t>(linkwell::kLinkTaken));
  harness.runner.RunPending();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "onDeepLink");
  EXPECT_EQ(calls[0].second, EncodableValue("pelorin://chat/42?x=\"1\"&y=2"));
}

TEST_F(LinkwellTest, OtherMessagesAreLeftToTheOtherDelegates) {
  EXPECT_EQ(CopyData("[{\"path\":\"a.png\",\"type\":\"image\"}]", 1027), std::nullopt);  // a share payload
  EXPECT_EQ(CopyData(""), std::nullopt);
  EXPECT_EQ(CopyData("pelorin://chat/1", linkwell::kDeepLinkCopyDataId, 0x0010), std::nullopt);
  EXPECT_EQ(harness.engine.HandleTopLevelWindowProc({nullptr, engine::kCopyDataMessage, 0, 0}), std::nullopt);
  EXPECT_TRUE(calls.empty());
  plugin.reset();  // its delegate goes with it
  EXPECT_EQ(CopyData("pelorin://chat/1"), std::nullopt);
  EXPECT_TRUE(calls.empty());
}

TEST(LinkOfArguments, IsTheFirstArgumentThatHoldsASchemeSeparator) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--minimized", "notes.txt"}, std::nullopt},
      {{"--minimized", "pelorin://chat/7", "https://example.org/"}, "pelorin://chat/7"},
      {{"https://example.org/a", "pelorin://chat/7"}, "https://example.org/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(linkwell::LinkOfArguments(c.arguments), c.link);
}

}  // namespace
