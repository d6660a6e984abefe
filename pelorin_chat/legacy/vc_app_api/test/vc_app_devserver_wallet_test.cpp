// The wallet against the devserver: each request accepted, each reply read
// into its record, money moved between two accounts' purses.
#include "vc_app_devserver_fixture.h"

namespace app::vcapp::test {
namespace {

double balance(SoapVcAppApi& api, FxCurrencyType currency) {
  const auto purses = await(api.getPursesExt()).purses;
  for (const auto& p : required(purses)) {
    if (p.currency == currency) return p.amount;
  }
  return -1;
}

TEST_F(DevserverTest, walletSeedAndHistory) {
  const auto purses = required(await(api.getPursesExt()).purses);
  ASSERT_EQ(purses.size(), 2);
  EXPECT_EQ(purses[0].currency, FxCurrencyType::fxe);
  EXPECT_DOUBLE_EQ(purses[0].amount, 1250.5 - 20 - 0.1);  // seeded payment to Bob with its commission
  ASSERT_TRUE(purses[0].properties);
  EXPECT_EQ(required(purses[0].properties).front().value, QString("FX1001"));
  EXPECT_EQ(required(await(api.getPurseViewUiList()).list).size(), 2);
  const auto currencies = required(await(api.getCurrencyList()).items);
  ASSERT_EQ(currencies.size(), 3);
  EXPECT_EQ(currencies[0].alias, QString("EUR"));
  EXPECT_DOUBLE_EQ(currencies[0].commissionPercent, 0.5);

  // Newest first; paging backwards from the newest, then forwards.
  const auto newest = required(await(api.getOperationListBeforeId(0)).operations);
  ASSERT_EQ(newest.size(), 4);  // two opening balances, the payment, Carol's transfer
  EXPECT_GT(newest[0].id, newest[1].id);
  EXPECT_EQ(newest[0].direction, OperationDirection::in);
  EXPECT_TRUE(newest[0].unread);
  EXPECT_EQ(newest[1].direction, OperationDirection::out);
  EXPECT_EQ(newest[1].fxidDest, QString("FX1002"));
  EXPECT_EQ(required(await(api.getOperationListBeforeId(newest[1].id)).operations).size(), 2);
  const auto after = required(await(api.getOperationListAfterId(newest[2].id)).operations);
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[0].id, newest[0].id);
  await(api.markOperationAsRead(newest[0].id));
  EXPECT_FALSE(required(await(api.getOperationListBeforeId(0)).operations).front().unread);
  EXPECT_EQ(resultOf(api.markOperationAsRead(1)), 20);

  EXPECT_TRUE(required(await(api.getCryptoPurseTopupInfoList(FxCurrencyType::fxe)).list).isEmpty());
  as(kBob);
  const auto crypto = required(await(api.getCryptoPurseTopupInfoList(FxCurrencyType::fxb)).list);
  ASSERT_EQ(crypto.size(), 1);
  EXPECT_TRUE(required(crypto[0].address).startsWith("bc1q"));
  EXPECT_TRUE(required(crypto[0].warning).text.has_value());
}

TEST_F(DevserverTest, invoicesAndTransfers) {
  // Bob's seeded invoice to Alice.
  const auto unpaid = required(await(api.getUnpaidInvoiceList()).invoices);
  ASSERT_EQ(unpaid.size(), 1);
  EXPECT_EQ(unpaid[0].direction, InvoiceDirection::in);
  EXPECT_EQ(unpaid[0].status, InvoiceStatus::open);
  EXPECT_EQ(unpaid[0].destFXID, QString("FX1002"));
  const double before = balance(api, FxCurrencyType::fxe);
  EXPECT_GT(await(api.payInvoice(unpaid[0].id)).tranId, 0);
  EXPECT_DOUBLE_EQ(balance(api, FxCurrencyType::fxe), before - 12.5 - 0.06);  // 0.5 % commission, to the cent
  // Paid is no longer open: a repeated request moves nothing.
  EXPECT_EQ(resultOf(api.payInvoice(unpaid[0].id)), 131);
  EXPECT_DOUBLE_EQ(balance(api, FxCurrencyType::fxe), before - 12.5 - 0.06);

  // Alice asks Bob for money; Bob rejects it; then she asks again and he pays.
  const qint64 first = await(api.sendInvoice("bob", 7.25, std::nullopt, QString("Taxi & tip"))).id;
  const qint64 second = await(api.sendInvoice("FX1002", 3, QString("E10010001"), std::nullopt)).id;
  EXPECT_EQ(required(await(api.getUnpaidInvoiceList()).invoices).size(), 2);
  EXPECT_EQ(resultOf(api.sendInvoice("alice", 1, std::nullopt, std::nullopt)), 196);
  EXPECT_EQ(resultOf(api.sendInvoice("bob", 1, QString("Z999"), std::nullopt)), 127);
  as(kBob);
  EXPECT_EQ(resultOf(api.payInvoice(unpaid[0].id)), 131);
  await(api.rejectInvoice(first));
  EXPECT_EQ(resultOf(api.rejectInvoice(first)), 131);
  await(api.payInvoice(second));
  const auto bobOps = required(await(api.getOperationListBeforeId(0)).operations);
  EXPECT_EQ(bobOps.front().invoiceId, second);

  // Transfers: Bob has no dollar purse, Alice has too little for a large sum.
  as(kAlice);
  const double fxe = balance(api, FxCurrencyType::fxe);
  await(api.sendFunds("carol", 10, std::nullopt, QString("Lunch")));
  EXPECT_DOUBLE_EQ(balance(api, FxCurrencyType::fxe), fxe - 10 - 0.05);
  EXPECT_EQ(resultOf(api.sendFunds("bob", 5, QString("Z10010001"), std::nullopt)), 127);
  EXPECT_EQ(resultOf(api.sendFunds("carol", 1e6, std::nullopt, std::nullopt)), 129);
  EXPECT_EQ(resultOf(api.sendFunds("nobody", 1, std::nullopt, std::nullopt)), 21);
  EXPECT_EQ(resultOf(api.sendFunds("carol", 0.01, std::nullopt, std::nullopt)), 61);
  as(kCarol);
  const auto received = required(await(api.getOperationListBeforeId(0)).operations).front();
  EXPECT_DOUBLE_EQ(received.amount, 10);
  EXPECT_EQ(received.desc, QString("Lunch"));

  // A voucher tops up once.
  as(kAlice);
  EXPECT_EQ(resultOf(api.topupPurseViaKestal("4000-0000-0001", "0000")), 61);
  const double fxeNow = balance(api, FxCurrencyType::fxe);
  await(api.topupPurseViaKestal("4000-0000-0001", "7351"));
  EXPECT_DOUBLE_EQ(balance(api, FxCurrencyType::fxe), fxeNow + 100);
  EXPECT_EQ(resultOf(api.topupPurseViaKestal("4000-0000-0001", "7351")), 187);
}

}  // namespace
}  // namespace app::vcapp::test
