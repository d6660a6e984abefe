// The wallet against the devserver: alice's purses, operations and invoices
// through the real SOAP client, paging to the end of her history, and a
// realtime resync that refreshes the wallet.
#include <gtest/gtest.h>

#include "devserver_alice.h"
#include "state/wallet/wallet_notifier.h"

namespace app::test {
namespace {

using devrt::spinUntil;

class WalletDevserver : public AliceDevserverTest {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    AliceDevserverTest::SetUp();
  }
  void finishAlice() override {
    if (auto* soap = registry::find<SoapClient>()) devtest::settleRequests(*soap);
    watch.reset();
    wallet.reset();
    alice.finish();
  }
  const WalletState& value() const { return *watch->state().dataOrNull(); }

  PurseCurrencyNames names;
  WalletProcessCaches caches{.purseCurrencyNames = &names};
  QStringList console;
  std::unique_ptr<WalletProvider> wallet;
  std::optional<WalletProvider::Watch> watch;
};

TEST_F(WalletDevserver, alicesWalletLoadsPagesToTheEndAndFollowsAResync) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(alice.controller->signedInFlag().value());
  WalletDependencies deps;
  deps.api = &api;
  deps.preferences = alice.prefs.get();
  deps.clock = clock.get();
  deps.signedIn = &alice.controller->signedInFlag();
  deps.resyncEpoch = &alice.handlers->resyncEpoch();
  deps.caches = &caches;
  deps.console = [this](const QString& line) { console << line; };
  wallet = std::make_unique<WalletProvider>(deps);
  watch.emplace(wallet->watch());
  ASSERT_TRUE(spinUntil([&] { return !watch->state().isLoading(); }));
  ASSERT_TRUE(watch->state().hasData()) << errorTextForm(watch->state().error()).toStdString();

  // Her two purses, her four seeded operations newest first, Bob's invoice.
  ASSERT_EQ(value().purses.size(), 2);
  EXPECT_EQ(value().purses[0].currency, vcapp::FxCurrencyType::fxe);
  EXPECT_DOUBLE_EQ(value().purses[0].amount, 1250.5 - 20 - 0.1);
  EXPECT_EQ(value().currencies.size(), 3u);
  EXPECT_EQ(value().purseArt.size(), 2u);
  ASSERT_EQ(value().operations.size(), 4);
  for (qsizetype i = 1; i < value().operations.size(); ++i) {
    EXPECT_GT(value().operations[i - 1].id, value().operations[i].id);
  }
  ASSERT_EQ(value().unpaidInvoices.size(), 1);
  EXPECT_EQ(value().unpaidInvoices[0].destFXID, QString("FX1002"));
  EXPECT_FALSE(value().hasReachedEnd);
  ASSERT_TRUE(spinUntil([&] { return alice.prefs->contains(walletCacheKey()); }));

  // The next older page is empty: the end of her history.
  devtest::await(watch->notifier().loadOlderOperations());
  EXPECT_TRUE(value().hasReachedEnd);
  EXPECT_FALSE(value().loadingMore);
  EXPECT_EQ(value().operations.size(), 4);

  // Bob pays her; a realtime resync brings the payment into the wallet.
  const qint64 newest = value().operations[0].id;
  asBob([&] { return api.sendFunds("alice", 3, std::nullopt, QString("Refund")); });
  const int epoch = alice.handlers->resyncEpoch().value();
  const QFuture<void> resync = alice.handlers->resyncAfterWakeOrNetwork("wallet test");
  ASSERT_GT(alice.handlers->resyncEpoch().value(), epoch);
  ASSERT_TRUE(spinUntil([&] { return watch->state().hasData() && value().operations.size() == 5; }));
  EXPECT_GT(value().operations[0].id, newest);
  EXPECT_DOUBLE_EQ(value().operations[0].amount, 3);
  EXPECT_EQ(value().operations[0].direction, vcapp::OperationDirection::in);
  EXPECT_TRUE(value().hasReachedEnd);  // still at the end: nothing older appeared
  EXPECT_TRUE(console.isEmpty()) << console.join("\n").toStdString();
}

}  // namespace
}  // namespace app::test
