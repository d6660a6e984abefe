// The funds flow against the devserver with the real controller, wallet and
// SOAP client: alice sends 12.34 to bob from the money menu's transfer start
// (both balances change, the confirmation shows), and a transfer whose reply
// is lost after the server ran it is sent once and ends in the error sheet.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/sheet_parts.h"
#include "state/wallet/wallet_notifier.h"
#include "ui/chat_detail_screen/devserver_test/alice_on_devserver.h"
#include "ui/wallet/funds_flow_sheet.h"
#include "ui/wallet/money_actions_menu.h"
#include "ui/wallet/wallet_ui_context.h"

namespace app::wallet {
namespace {

using devrt::spinUntil;

double fxeOf(const QList<vcapp::PurseDescExt>& purses) {
  for (const vcapp::PurseDescExt& p : purses) {
    if (p.currency == vcapp::FxCurrencyType::fxe) return p.amount;
  }
  return -1;
}

class FundsFlowDevserver : public app::test::AliceOnDevserver {
 protected:
  void SetUp() override {
    AliceOnDevserver::SetUp();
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
    ASSERT_TRUE(spinUntil([&] { return watch->state().hasData(); }));
    walletUiContext() = WalletUiContext{.controller = controller.get(), .wallet = wallet.get(), .api = &api, .errorTextForCode = app::test::codeText};
    window = std::make_unique<QWidget>();
    window->resize(420, 760);
    navigator = new kit::Navigator(window.get());
    navigator->setGeometry(0, 0, 420, 760);
    navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    window->show();
  }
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
  // Starts a transfer to bob and fills the form.
  FundsFlowSheet* fillTransferToBob(const QString& amount) {
    fireAndForget(startFundsTransferToUser(navigator, QString(), QString(), QStringLiteral("Bob"), QStringLiteral("bob")),
                  QStringLiteral("test"));
    FundsFlowSheet* sheet = nullptr;
    EXPECT_TRUE(spinUntil([&] { return (sheet = window->findChild<FundsFlowSheet*>()) != nullptr; }));
    if (!sheet) return nullptr;
    sheet->amountField()->lineEdit()->setFocus();
    QTest::keyClicks(sheet->amountField()->lineEdit(), amount);
    QWidget* note = sheet->noteField()->textInput()->textEdit();
    if (!note) note = sheet->noteField()->textInput()->edit();
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("for the tickets"));
    return sheet;
  }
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
  ASSERT_TRUE(spinUntil([&] { return !window->findChild<FundsFlowSheet*>() && toastShows("Transfer completed"); }));
  // The refresh ran before the sheet closed: her wallet already shows the payment and its commission.
  EXPECT_LT(alicesFxe(), alice0 - 12.34 + 0.001);
  EXPECT_NEAR(bobsFxe(), bob0 + 12.34, 0.001);
}

TEST_F(FundsFlowDevserver, ATransferWhoseReplyIsLostIsSentOnceAndShowsTheErrorSheet) {
  const double bob0 = bobsFxe();
  const nlohmann::json lost = {{"operation", "SendFunds"}, {"dropAfterRun", true}};
  server.control(QStringLiteral("script"), {}, &lost);
  FundsFlowSheet* sheet = fillTransferToBob(QStringLiteral("5"));
  ASSERT_TRUE(sheet);
  fireAndForget(sheet->form()->submit(), QStringLiteral("test/submit"));
  ASSERT_TRUE(spinUntil([&] { return window->findChild<kit::AppBottomSheetInfoIcon*>() != nullptr; }, 20000));
  EXPECT_TRUE(window->findChild<FundsFlowSheet*>());
  EXPECT_EQ(callsOf("SendFunds"), 1);
  EXPECT_NEAR(bobsFxe(), bob0 + 5, 0.001);
}

}  // namespace
}  // namespace app::wallet
