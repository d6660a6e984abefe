// The Store provider over a fake "app_ui_kit/store_update" channel, and the
// four-part version number rule.
#include <gtest/gtest.h>

#include <map>

#include "app_update_kit/store_update.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using testing_support::runTask;

// The order of precedence is broken, then errors, then answers. A test can therefore add an error
// for a method without removing its earlier answer, and calls records the attempt even when it
// fails.
class FakeStoreChannel : public StoreUpdateChannelClient {
 public:
  // method -> the answer, or an error code (with "error:" in front).
  std::map<std::string, engine::EncodableValue> answers;
  std::map<std::string, std::string> errors;
  bool broken = false;
  std::vector<std::string> calls;

  QCoro::Task<engine::EncodableValue> invoke(std::string method) override {
    calls.push_back(method);
    if (broken) throw std::runtime_error("channel closed");
    if (errors.count(method)) throw StoreChannelError(errors.at(method), "Store reports no package updates");
    // A method with no scripted answer replies with a null value, which is what a plain start gets
    // in the tests below.
    engine::EncodableValue answer = answers.count(method) ? answers.at(method) : engine::EncodableValue();
    co_return answer;
  }
};

TEST(EncodeVersionNumber, FourPartsHeldToTheirRange) {
  // Each part after the first has four decimal digits, so 99999 is held to 9999 and gives
  // 1999900000000. A part counts by its leading digits (3beta is 3, x is 0), missing parts are 0,
  // and a fifth part is dropped.
  struct Case {
    const char* version;
    qint64 number;
  } cases[] = {
      {"1.2.94.0", 1000200940000}, {"2.0", 2000000000000},  {"1.2.3beta.7", 1000200030007},
      {" 1.2.95.0 ", 1000200950000}, {"1.99999.0.0", 1999900000000}, {"", 0},
      {"x.2", 200000000}, {"1.2.3.4.5", 1000200030004},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeVersionNumber(QString::fromLatin1(c.version)), c.number) << c.version;
}

class StoreUpdate : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ensureCoreApp(); }
  // Shared with the provider, so answers changed later in a test reach the provider already built.
  // It must stay declared before store, whose initializer uses it.
  std::shared_ptr<FakeStoreChannel> channel = std::make_shared<FakeStoreChannel>();
  std::vector<QUrl> opened;
  StoreUpdateWindows store{channel, QStringLiteral("9NBLGGH4NNS1"), [this](const QUrl& url) { opened.push_back(url); }};
};

TEST_F(StoreUpdate, ANewerStoreVersionIsAnUpdateAndAnEqualOneIsNot) {
  channel->answers["packageVersion"] = std::string("1.2.94.0");
  channel->answers["check"] = engine::EncodableMap{{engine::EncodableValue("version"), engine::EncodableValue("1.2.95.0")}};
  const qint64 current = runTask(store.currentBuild());
  EXPECT_EQ(current, 1000200940000);
  const std::optional<UpdateInfo> update = runTask(store.check(current));
  ASSERT_TRUE(update);
  EXPECT_EQ(update->build, 1000200950000);
  EXPECT_EQ(update->version, QStringLiteral("1.2.95.0"));
  EXPECT_EQ(update->store, AppStoreKind::microsoftStore);
  EXPECT_FALSE(update->beta);
  EXPECT_EQ(update->page, QUrl(QStringLiteral("ms-windows-store://pdp/?productid=9NBLGGH4NNS1")));

  channel->answers["check"] = engine::EncodableMap{{engine::EncodableValue("version"), engine::EncodableValue("1.2.94.0")}};
  // The offered version equals the installed one, and an update has to be strictly newer.
  EXPECT_FALSE(runTask(store.check(current)));
  // Replies of another shape give no update.
  for (const engine::EncodableValue& reply :
       {engine::EncodableValue(), engine::EncodableValue("1.2.96.0"),
        engine::EncodableValue(engine::EncodableMap{{engine::EncodableValue("version"), engine::EncodableValue(7)}})}) {
    channel->answers["check"] = reply;
    EXPECT_FALSE(runTask(store.check(current)));
  }
  // The answer left from the loop is still there, but the error wins. A failed check must throw,
  // so that it can't be mistaken for having no update.
  channel->errors["check"] = "check_failed";
  EXPECT_THROW(runTask(store.check(current)), StoreChannelError);
}

TEST_F(StoreUpdate, AHostRefusalOfTheStartOpensTheProductPage) {
  // No error is scripted yet, so the start succeeds and no page may open.
  runTask(store.startUpdate());
  EXPECT_TRUE(opened.empty());
  for (const char* code : {"no_updates", "start_failed"}) {
    channel->errors["start"] = code;
    runTask(store.startUpdate());
  }
  // One opening for each of the two refusal codes.
  EXPECT_EQ(opened, std::vector<QUrl>(2, store.storePageUrl()));
  // Any other failure reaches the caller.
  channel->broken = true;
  EXPECT_THROW(runTask(store.startUpdate()), std::runtime_error);
  // Still the two from the loop: a closed channel is reported to the caller and does not open the
  // page as well.
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(StoreUpdate, DetectionGivesAProviderOnlyOutsideADirectInstall) {
  UpdateCheckConfig config;
  // The first path lies outside WindowsApps, so it is a direct install. The second has the right
  // package name but ends in zzz instead of this publisher part, so it counts as a Store install.
  config.sideloadIdentity = {QStringLiteral("Pelorin.Chat"), QStringLiteral("a1b2c3d4e5f6g")};
  EXPECT_FALSE(detectStoreUpdateProvider(QStringLiteral("C:\\Apps\\pelorin_chat.exe"), config, channel));
  EXPECT_TRUE(detectStoreUpdateProvider(
      QStringLiteral("C:\\Program Files\\WindowsApps\\Pelorin.Chat_1.0_x64__zzz\\pelorin_chat.exe"), config, channel));
}

}  // namespace
}  // namespace app
