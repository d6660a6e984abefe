#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "channel_testing/channel_harness.h"
#include "engine/event_channel.h"
#include "host_common/share_payload.h"
#include "sharewell/sharewell.h"

using engine::EncodableValue;
namespace fs = std::filesystem;

namespace {

class SharewellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sharewell::ResetInitialMedia();
    folder = fs::temp_directory_path() / "sharewell_test";
    fs::create_directories(folder);
    std::ofstream(folder / "a.png") << "x";
    std::ofstream(folder / "b.mp4") << "x";
    registrar = harness.engine.GetRegistrarForPlugin("SharewellCApi");
    plugin = std::make_unique<sharewell::Sharewell>(registrar);
  }
  void TearDown() override {
    plugin.reset();
    fs::remove_all(folder);
  }
  std::string Payload(const char* name, const char* type) {
    return host::BuildSharePayloadJson({{host::PathToUtf8(folder / name), type, ""}});
  }
  std::optional<intptr_t> CopyData(const std::string& text, uintptr_t id = host::kShareMediaCopyDataId,
                                    bool nullData = false) {
    engine::CopyDataRecord record{id, static_cast<uint32_t>(text.size()), nullData ? nullptr : text.data()};
    return harness.engine.HandleTopLevelWindowProc(
        {nullptr, engine::kCopyDataMessage, 0, reinterpret_cast<intptr_t>(&record)});
  }
  EncodableValue Initial() { return harness.Call(sharewell::kShareReceiverChannel, "getInitialMedia").value; }

  channel_testing::ChannelHarness harness;
  engine::PluginRegistrar* registrar = nullptr;
  std::unique_ptr<sharewell::Sharewell> plugin;
  fs::path folder;
};

TEST_F(SharewellTest, InitialMediaIsReadUntilReset) {
  EXPECT_TRUE(Initial().IsNull());
  sharewell::SetInitialMedia("[1]");
  sharewell::SetInitialMedia("[2]");
  sharewell::SetInitialMedia(nullptr);  // leaves the stored text
  EXPECT_EQ(Initial(), EncodableValue("[2]"));
  EXPECT_EQ(Initial(), EncodableValue("[2]"));
  auto reset = harness.Call(sharewell::kShareReceiverChannel, "reset", EncodableValue("ignored"));
  EXPECT_EQ(reset.kind, "success");
  EXPECT_TRUE(reset.value.IsNull());
  EXPECT_TRUE(Initial().IsNull());
  EXPECT_EQ(harness.Call(sharewell::kShareReceiverChannel, "getLatestMedia").kind, "notImplemented");
}

TEST_F(SharewellTest, AShareWhileListeningArrivesAsOneEventAndLeavesTheSlot) {
  sharewell::SetInitialMedia(Payload("a.png", "image").c_str());
  std::vector<EncodableValue> events;
  engine::EventStreamListener listener(harness.engine.applicationMessenger(), sharewell::kShareMediaChannel);
  listener.Listen(EncodableValue(), [&](const EncodableValue& e) { events.push_back(e); });
  harness.runner.RunPending();
  EXPECT_TRUE(events.empty());  // nothing is sent at listen time

  const std::string second = Payload("b.mp4", "video");
  EXPECT_EQ(CopyData(second), host::kShareHandOffAccepted);
  harness.runner.RunPending();
  EXPECT_EQ(events, (std::vector<EncodableValue>{EncodableValue(second)}));
  EXPECT_EQ(Initial(), EncodableValue(Payload("a.png", "image")));

  listener.Cancel();
  harness.runner.RunPending();
  CopyData(second);
  harness.runner.RunPending();
  EXPECT_EQ(events.size(), 1u);  // after cancel it goes to the slot
}

TEST_F(SharewellTest, AShareWhileNobodyListensJoinsTheUnreadOne) {
  const std::string first = Payload("a.png", "image");
  sharewell::SetInitialMedia(first.c_str());
  EXPECT_EQ(CopyData(host::BuildSharePayloadJson({{"hello", "text", ""}})), host::kShareHandOffAccepted);
  auto items = host::ParseSharePayload(*Initial().Get<std::string>());
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].type, "image");
  EXPECT_EQ((*items)[1].path, "hello");

  std::vector<EncodableValue> events;
  engine::EventStreamListener listener(harness.engine.applicationMessenger(), sharewell::kShareMediaChannel);
  listener.Listen(EncodableValue(), [&](const EncodableValue& e) { events.push_back(e); });
  harness.runner.RunPending();
  EXPECT_TRUE(events.empty());
}

TEST_F(SharewellTest, ForeignOrMalformedMessagesAreNotTaken) {
  const std::string good = Payload("a.png", "image");
  EXPECT_FALSE(CopyData(good, 1026));
  EXPECT_FALSE(CopyData(good, host::kShareMediaCopyDataId, /*nullData=*/true));
  EXPECT_FALSE(CopyData(""));
  EXPECT_FALSE(harness.engine.HandleTopLevelWindowProc({nullptr, 0x0010, 0, 0}));
  // Ours, but refused: not an array of known items, or a file that does not exist.
  for (const std::string& bad : {std::string("not json"), std::string("[{\"path\":\"x\",\"type\":\"app\"}]"),
                                 Payload("missing.jpg", "image"), good.substr(0, good.size() - 1) + std::string(1, '\0')}) {
    EXPECT_EQ(CopyData(bad), host::kShareHandOffRefused);
  }
  EXPECT_TRUE(Initial().IsNull());
}

TEST_F(SharewellTest, TheDelegateGoesWithThePlugin) {
  plugin.reset();
  EXPECT_FALSE(CopyData(Payload("a.png", "image")));
  EXPECT_EQ(harness.Call(sharewell::kShareReceiverChannel, "getInitialMedia").kind, "notImplemented");
}

}  // namespace
