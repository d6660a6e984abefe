#include <gtest/gtest.h>

#include <optional>

#include "channel_testing/channel_harness.h"
#include "host_common/system_info_channel.h"
#include "host_common/window_theme_channel.h"

using channel_testing::Args;
using engine::EncodableValue;

namespace {

struct FakeWindow : host::WindowThemeHost {
  void SetDarkOverride(bool dark) override { overrides.push_back(dark); }
  std::vector<bool> overrides;
};

TEST(WindowThemeChannel, OnlyTrueMeansDarkAndEveryCallSucceedsWithoutValue) {
  channel_testing::ChannelHarness harness;
  FakeWindow window;
  host::WindowThemeChannel channel(harness.engine.messenger(), window);
  const std::vector<EncodableValue> arguments = {EncodableValue(true), EncodableValue(false), EncodableValue(),
                                                 EncodableValue("true"), EncodableValue(int32_t(1))};
  for (const EncodableValue& argument : arguments) {
    auto answer = harness.Call(host::kWindowThemeChannel, "setDark", argument);
    EXPECT_EQ(answer.kind, "success");
    EXPECT_TRUE(answer.value.IsNull());
    EXPECT_EQ(answer.count, 1);
  }
  EXPECT_EQ(window.overrides, (std::vector<bool>{true, false, false, false, false}));
  EXPECT_EQ(harness.Call(host::kWindowThemeChannel, "setLight", EncodableValue(true)).kind, "notImplemented");
  EXPECT_EQ(harness.Call(host::kWindowThemeChannel, "setdark", EncodableValue(true)).kind, "notImplemented");
  EXPECT_EQ(window.overrides.size(), 5u);
}

struct FakeSystem : host::SystemInfoHost {
  bool IsProcessRunning(const std::string& name) override {
    probed = name;
    return running;
  }
  bool BringToFront() override { return ++fronts, front; }
  bool PrepareTrayMenu() override { return ++trays, tray; }
  void RevealInFolder(const std::string& path, std::function<void(bool)> done) override {
    revealed.push_back(path);
    pending = std::move(done);
  }
  bool running = false, front = true, tray = false;
  int fronts = 0, trays = 0;
  std::string probed;
  std::vector<std::string> revealed;
  std::function<void(bool)> pending;
};

TEST(SystemInfoChannel, ProbeFrontAndTrayAnswerTheHostsBool) {
  channel_testing::ChannelHarness harness;
  FakeSystem system;
  host::SystemInfoChannel channel(harness.engine.messenger(), system);
  system.running = true;
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "isGlyphmendAppInstalled").value, EncodableValue(true));
  EXPECT_EQ(system.probed, "tavrel.exe");
  system.running = false;
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "isGlyphmendAppInstalled", EncodableValue(true)).value,
            EncodableValue(false));
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "bringToFront").value, EncodableValue(true));
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "prepareTrayMenu").value, EncodableValue(false));
  EXPECT_EQ(system.fronts, 1);
  EXPECT_EQ(system.trays, 1);
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "getLatest").kind, "notImplemented");
}

TEST(SystemInfoChannel, RevealInFileNeedsAPathTextWithoutNulAndAnswersWhatTheDesktopSaid) {
  channel_testing::ChannelHarness harness;
  FakeSystem system;
  host::SystemInfoChannel channel(harness.engine.messenger(), system);
  const std::vector<EncodableValue> noPath = {
      EncodableValue(), EncodableValue("C:/a.txt"), EncodableValue(Args({{"path", ""}})),
      EncodableValue(Args({{"path", int32_t(3)}})), EncodableValue(Args({{"file", "C:/a.txt"}})),
      EncodableValue(Args({{"path", std::string("C:/Users/a/b.txt\0.exe", 21)}}))};
  for (const EncodableValue& argument : noPath) {
    auto answer = harness.Call(host::kSystemInfoChannel, "revealInFile", argument);
    EXPECT_EQ(answer.kind, "success");
    EXPECT_EQ(answer.value, EncodableValue(false));
  }
  EXPECT_TRUE(system.revealed.empty());  // the desktop was never asked

  channel_testing::Answer answer;
  harness.Send(host::kSystemInfoChannel, "revealInFile", Args({{"path", "C:/Users/a/b.txt"}}), answer);
  harness.runner.RunPending();
  ASSERT_EQ(system.revealed, (std::vector<std::string>{"C:/Users/a/b.txt"}));
  EXPECT_EQ(answer.count, 0);  // answered when the desktop has answered
  system.pending(true);
  harness.runner.RunPending();
  EXPECT_EQ(answer.kind, "success");
  EXPECT_EQ(answer.value, EncodableValue(true));
}

}  // namespace
