// The funds flow against the devserver with the real controller, wallet and
// SOAP client: alice sends 12.34 to bob from the money menu's transfer start
// (both balances change, the confirmation shows), and a transfer whose reply
// is lost after the server ran it is sent once and ends in the error sheet;
// she requests funds and bob pays the invoice; a voucher tops up once; the
// crypto sheet's QR code decodes back to its address.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/sheet_parts.h"
#include "state/wallet/wallet_notifier.h"
#include "ui/chat_detail_screen/devserver_test/alice_on_devserver.h"
#include "ui/people/qr_code.h"
#include "ui/wallet/funds_flow_sheet.h"
#include "ui/wallet/invoice_detail_sheet.h"
#include "ui/wallet/top_up_menu.h"
#include "ui/wallet/money_actions_menu.h"
#include "ui/wallet/wallet_ui_context.h"

namespace app::wallet {
namespace {

using devrt::spinUntil;

// Returns -1 when the list holds no such purse, which keeps a missing purse distinct from an empty
// one with balance 0.
double fxeOf(const QList<vcapp::PurseDescExt>& purses) {
  for (const vcapp::PurseDescExt& p : purses) {
    if (p.currency == vcapp::FxCurrencyType::fxe) return p.amount;
  }
  return -1;
}

// Runs the sheets as a user would see them: a window with a navigator, a real WalletProvider and
// the global wallet UI context that ties them to the controller and the API. Alice's balance is
// read from the watched wallet state, so it also tests that the wallet was refreshed, while Bob's
// is asked from the server each time.
class FundsFlowDevserver : public app::test::AliceOnDevserver {
 protected:
  void SetUp() override {
    AliceOnDevserver::SetUp();
    // A fatal assertion in the base SetUp() returns from that function alone, so the failure has
    // to be checked before its members are used here.
    if (HasFatalFailure()) return;
    kit::Motion::setReduced(true);
    ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
    WalletDependencies deps;
    deps.api = &api;
    deps.preferences = alice.prefs.get();
    deps.clock = clock.get();
    deps.signedIn = &controller->signedInFlag();
    deps.caches = &caches;
    wallet = std::make_unique<WalletProvider>(deps);
    watch.emplace(wallet->watch());
    // alicesFxe() dereferences the loaded data without a check, so no test may start before the
    // first load has arrived.
    ASSERT_TRUE(spinUntil([&] { return watch->state().hasData(); }));
    // The sheets get no wallet or controller as arguments, so this context has to be filled before
    // a test opens one.
    walletUiContext() = WalletUiContext{.controller = controller.get(), .wallet = wallet.get(), .api = &api, .errorTextForCode = app::test::codeText};
    window = std::make_unique<QWidget>();
    window->resize(420, 760);
    navigator = new kit::Navigator(window.get());
    navigator->setGeometry(0, 0, 420, 760);
    navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    window->show();
  }
  // Takes things down in order of use: the window with its sheets first, then the context holding
  // raw pointers to the wallet, then outstanding requests are settled before the watch and the
  // wallet they may report to are destroyed. The base part of alice ends last.
  void finishAlice() override {
    window.reset();
    walletUiContext() = WalletUiContext{};
    if (auto* soap = registry::find<SoapClient>()) devtest::settleRequests(*soap);
    watch.reset();
    wallet.reset();
    alice.finish();
  }
  double alicesFxe() const { return fxeOf(watch->state().dataOrNull()->purses); }
  double bobsFxe() {
    return fxeOf(asBob([&] { return api.getPursesExt(); }).purses.value_or(QList<vcapp::PurseDescExt>{}));
  }
  // Starts a transfer (or a request) to bob and fills the form.
  FundsFlowSheet* fillTransferToBob(const QString& amount, bool request = false) {
    auto start = request ? startFundsInvoiceToUser(navigator, QString(), QString(), QStringLiteral("Bob"), QStringLiteral("bob"))
                         : startFundsTransferToUser(navigator, QString(), QString(), QStringLiteral("Bob"), QStringLiteral("bob"));
    fireAndForget(std::move(start), QStringLiteral("test"));
    FundsFlowSheet* sheet = nullptr;
    EXPECT_TRUE(spinUntil([&] { return (sheet = window->findChild<FundsFlowSheet*>()) != nullptr; }));
    if (!sheet) return nullptr;
    sheet->amountField()->lineEdit()->setFocus();
    QTest::keyClicks(sheet->amountField()->lineEdit(), amount);
    QWidget* note = sheet->noteField()->textInput()->textEdit();
    // The note field may hold either a multi-line or a single-line editor, so the second is taken
    // when the first is absent.
    if (!note) note = sheet->noteField()->textInput()->edit();
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("for the tickets"));
    return sheet;
  }
  // Compares the whole text of every toast in the window, so a toast that merely contains the
  // words does not count.
  bool toastShows(const QString& text) const {
    for (auto* pill : window->findChildren<kit::AppToastPill*>()) {
      if (pill->text() == text) return true;
    }
    return false;
  }

  PurseCurrencyNames names;
  WalletProcessCaches caches{.purseCurrencyNames = &names};
  std::unique_ptr<WalletProvider> wallet;
  std::optional<WalletProvider::Watch> watch;
};

TEST_F(FundsFlowDevserver, AliceSends1234ToBobAndBothBalancesChange) {
  const double alice0 = alicesFxe();
  const double bob0 = bobsFxe();
  FundsFlowSheet* sheet = fillTransferToBob(QStringLiteral("12.34"));
  ASSERT_TRUE(sheet);
  fireAndForget(sheet->form()->submit(), QStringLiteral("test/submit"));
  // Both conditions are needed: the closed sheet shows that the flow ended, the toast that it
  // ended in success.
  ASSERT_TRUE(spinUntil([&] { return !window->findChild<FundsFlowSheet*>() && toastShows("Transfer completed"); }));
  // The refresh ran before the sheet closed: her wallet already shows the payment and its commission.
  EXPECT_LT(alicesFxe(), alice0 - 12.34 + 0.001);
  // Bob receives the full 12.34. Alice's side above is only an upper bound, as her commission
  // comes on top: from 100 she must end below 87.661.
  EXPECT_NEAR(bobsFxe(), bob0 + 12.34, 0.001);
}

// The server carries out the transfer but its reply is dropped, so the client cannot know the
// outcome. Repeating the request by itself could pay twice; the test expects one call and an error
// shown to the user.
TEST_F(FundsFlowDevserver, ATransferWhoseReplyIsLostIsSentOnceAndShowsTheErrorSheet) {
  const double bob0 = bobsFxe();
  const nlohmann::json lost = {{"operation", "SendFunds"}, {"dropAfterRun", true}};
  // The script has to be in place before the form is submitted, or the reply would arrive
  // normally.
  server.control(QStringLiteral("script"), {}, &lost);
  FundsFlowSheet* sheet = fillTransferToBob(QStringLiteral("5"));
  ASSERT_TRUE(sheet);
  fireAndForget(sheet->form()->submit(), QStringLiteral("test/submit"));
  ASSERT_TRUE(spinUntil([&] { return window->findChild<kit::AppBottomSheetInfoIcon*>() != nullptr; }, 20000));
  // The form is still open beneath the error sheet, unlike after a success.
  EXPECT_TRUE(window->findChild<FundsFlowSheet*>());
  EXPECT_EQ(callsOf("SendFunds"), 1);
  // A difference of exactly one payment confirms that the lost call did run; a repeated one would
  // have given 10.
  EXPECT_NEAR(bobsFxe(), bob0 + 5, 0.001);
}

TEST_F(FundsFlowDevserver, SheRequestsFundsAndBobPaysTheInvoice) {
  const double alice0 = alicesFxe();
  FundsFlowSheet* sheet = fillTransferToBob(QStringLiteral("7.50"), true);
  ASSERT_TRUE(sheet);
  fireAndForget(sheet->form()->submit(), QStringLiteral("test/submit"));
  ASSERT_TRUE(spinUntil([&] { return !window->findChild<FundsFlowSheet*>() && toastShows("Request sent"); }));
  // Bob opens his unpaid invoice and pays it; his own wallet is not the one held here.
  const auto unpaid = asBob([&] { return api.getUnpaidInvoiceList(); }).invoices.value_or(QList<vcapp::InvoiceDescEx>{});
  // Exact comparison works here because 7.5 has an exact binary representation; an amount such as
  // 12.34 would need a tolerance.
  auto invoice = std::find_if(unpaid.begin(), unpaid.end(), [](const vcapp::InvoiceDescEx& i) { return i.amount == 7.5; });
  ASSERT_NE(invoice, unpaid.end());
  walletUiContext().wallet = nullptr;
  as(app::vcapp::test::kBob);
  fireAndForget(showInvoiceDetailSheet(navigator, {}, *invoice), QStringLiteral("test"));
  InvoiceDetailSheet* shown = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (shown = window->findChild<InvoiceDetailSheet*>()) != nullptr; }));
  // Triggers the action directly on the sheet instead of clicking its button.
  shown->run(InvoiceAction::pay);
  ASSERT_TRUE(spinUntil([&] { return !window->findChild<InvoiceDetailSheet*>() && toastShows("Invoice paid"); }));
  as(app::vcapp::test::kAlice);
  // The payment did not pass through Alice's wallet object, so its state still holds the old
  // balance until it is refreshed.
  devtest::await(watch->notifier().refresh());
  EXPECT_NEAR(alicesFxe(), alice0 + 7.5, 0.001);
}

// Enters the same number and code twice. The balance is compared with the starting value plus 100
// both times, so a second credit would show up as 200.
TEST_F(FundsFlowDevserver, AVoucherTopsUpOnceAndFailsTheSecondTime) {
  const double alice0 = alicesFxe();
  for (int attempt = 0; attempt < 2; ++attempt) {
    fireAndForget(showRedeemCodeSheet(navigator), QStringLiteral("test"));
    RedeemCodeSheet* sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = window->findChild<RedeemCodeSheet*>()) != nullptr; }));
    QTest::keyClicks(sheet->numberField()->lineEdit(), QStringLiteral("4000-0000-0001"));
    QTest::keyClicks(sheet->codeField()->lineEdit(), QStringLiteral("7351"));
    fireAndForget(sheet->form()->submit(), QStringLiteral("test/submit"));
    if (attempt == 0) {
      ASSERT_TRUE(spinUntil([&] { return !window->findChild<RedeemCodeSheet*>() && toastShows("Wallet topped up"); }));
      // No refresh is requested here: the new balance must already be in the watched state when
      // the sheet has closed.
      EXPECT_NEAR(alicesFxe(), alice0 + 100, 0.001);
    } else {
      // Refused: the error sheet over the form, which keeps what was typed.
      ASSERT_TRUE(spinUntil([&] { return window->findChild<kit::AppBottomSheetInfoIcon*>() != nullptr; }));
      EXPECT_TRUE(window->findChild<RedeemCodeSheet*>());
      EXPECT_NEAR(alicesFxe(), alice0 + 100, 0.001);
    }
  }
  // Two calls show that the second attempt reached the server and was refused there, not stopped
  // by the form.
  EXPECT_EQ(callsOf("TopupPurseViaKestal"), 2);
}

TEST_F(FundsFlowDevserver, TheCryptoSheetsQrCodeDecodesToItsAddress) {
  // Bob holds the bitcoin purse, which has a deposit address.
  const auto purses = asBob([&] { return api.getPursesExt(); }).purses.value_or(QList<vcapp::PurseDescExt>{});
  auto bitcoin = std::find_if(purses.begin(), purses.end(),
                              [](const vcapp::PurseDescExt& p) { return p.currency == vcapp::FxCurrencyType::fxb; });
  ASSERT_NE(bitcoin, purses.end());
  as(app::vcapp::test::kBob);
  fireAndForget(showCryptoPurseTopupSheet(navigator, QStringLiteral("BTC"), *bitcoin), QStringLiteral("test"));
  CryptoPurseTopupSheet* sheet = nullptr;
  // The sheet exists before its content does, so the wait also covers loading; the pointer is
  // tested first because the search may still find nothing.
  ASSERT_TRUE(spinUntil([&] { return (sheet = window->findChild<CryptoPurseTopupSheet*>()) && !sheet->loading(); }));
  as(app::vcapp::test::kAlice);
  // Decoding the displayed image tests what a scanner would read, which comparing the address text
  // would not.
  const std::optional<QString> decoded = people::decodeQrImage(sheet->shownQrCode());
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->startsWith(QStringLiteral("bc1qdemo"))) << decoded->toStdString();
  EXPECT_FALSE(sheet->tabs());  // one entry
}

}  // namespace
}  // namespace app::wallet
