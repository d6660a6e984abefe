// The installation's facts: the device id kept once stored (and asked again
// while unknown), UTC offsets and short ids.
#include <stdexcept>

#include "app_log_kit/app_logger.h"
#include "legacy/installation/installation_info.h"
#include "utils/storage/test/foundation_fixture.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

using InstallationInfoTest = FoundationTest;

// Stands in for the platform with values a test can change between calls. asked counts the device
// id requests, which shows whether a provider used its kept model.
class FakePlatform : public InstallationPlatform {
 public:
  QString platformName() const override { return "windows"; }
  QString vendor() const override { return "Microsoft"; }
  QString productName() const override { return ""; }
  QString osVersion() const override { return "10.0.19045"; }
  QString appVersion() const override { return "1.2.94"; }
  QString appBuild() const override { return "94"; }
  QString packageName() const override { return "pelorin_chat"; }
  QCoro::Task<QString> deviceId() override {
    ++asked;
    if (fail) throw std::runtime_error("no id");
    co_return id;
  }
  int utcOffsetSeconds() const override { return offset; }
  QString id = "DEVICE-0001-ABCDEF";
  bool fail = false;
  int offset = 3 * 3600;
  int asked = 0;
};

// Each new provider starts without a model but shares the storage, so the steps act like
// successive starts of the program.
TEST_F(InstallationInfoTest, DeviceIdIsKeptOnceStoredAndUnknownIsAskedAgain) {
  SimpleStorageImpl simple(*prefs);
  auto platform = std::make_shared<FakePlatform>();
  // An empty id is stored as "unknown", and the empty product name gives the model "Windows".
  platform->id = "";
  auto first = runTask(InstallationInfoProvider(simple, *clock, platform).getInstallationInfo());
  EXPECT_EQ(first.deviceId, "unknown");
  EXPECT_EQ(first.model, "Windows");
  EXPECT_EQ(first.buildType, "RELEASE");
  EXPECT_EQ(first.utcOffset, "+0300");
  // Compares with the clock after the call, so the clock must not have moved on by a millisecond.
  EXPECT_EQ(prefs->getString("pelorin_client_trace_id"), QString::number(clock->nowMicros() / 1000));

  platform->id = "DEVICE-0001-ABCDEF";
  // The stored "unknown" counts as missing, so the new id is taken and saved.
  EXPECT_EQ(runTask(InstallationInfoProvider(simple, *clock, platform).getInstallationInfo()).deviceId,
            "DEVICE-0001-ABCDEF");
  platform->id = "DEVICE-0002-CHANGED";
  // Kept in a variable because the later checks need the same provider and its model.
  InstallationInfoProvider third(simple, *clock, platform);
  EXPECT_EQ(runTask(third.getInstallationInfo()).deviceId, "DEVICE-0001-ABCDEF");
  // The change is logged after the ordinary entry, so it is the last one. The ids are shortened to
  // their first and last four characters.
  EXPECT_TRUE(appLogger().store().entries().back().message.startsWith(
      "InstallationInfo.device_id_changed | platform=windows, cached=DEVI…CDEF, raw=DEVI…NGED"));
  const int asked = platform->asked;
  // The model is built once per provider, and every later call gets all of it.
  const InstallationInfoModel again = runTask(third.getInstallationInfo());
  // An unchanged count proves that the second call did not reach the platform.
  EXPECT_EQ(platform->asked, asked);
  EXPECT_EQ(again.deviceId, "DEVICE-0001-ABCDEF");
  EXPECT_EQ(runTask(third.getInstallationInfo()).appVersion, "1.2.94");
}

TEST(InstallationFacts, UtcOffsetsAndShortIds) {
  EXPECT_EQ(formatUtcOffset(5 * 3600 + 45 * 60), "+0545");
  // A negative offset with a half hour checks that the sign appears once and the minutes stay
  // positive.
  EXPECT_EQ(formatUtcOffset(-(3 * 3600 + 30 * 60)), "-0330");
  EXPECT_EQ(formatUtcOffset(0), "+0000");
  EXPECT_EQ(shortForLog(std::nullopt), "<empty>");
  // Eight and nine characters lie on either side of the limit for shortening.
  EXPECT_EQ(shortForLog(QString("12345678")), "12345678");
  EXPECT_EQ(shortForLog(QString("123456789")), "1234…6789");
}

}  // namespace
