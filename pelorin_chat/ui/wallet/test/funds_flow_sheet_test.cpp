// The funds flow sheet offscreen over the controller: the amount input, the
// submit gate (no recipient, a purse that cannot pay), the request values, the
// recent recipients after success, the purse picker, the insufficient-balance
// sheet, the money menu's two tiles, and screenshots light and dark.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app_ui_kit/amount_field.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/menus.h"
#include "wallet_ui_fixture.h"
#include "ui/wallet/funds_flow_sheet.h"
#include "ui/wallet/money_actions_menu.h"
#include "ui/wallet/wallet_ui_context.h"

namespace app::wallet {
namespace {


// Without a chat id the target is a user only, so there is no chat that a successful payment could
// move to the front of the recent recipients.
FundsTarget bob(const QString& chatId = QString()) {
  return FundsTarget{QStringLiteral("bob"), chatId, QStringLiteral("Bob Stone"), std::nullopt};
}

// Opens the sheet as the app does and drives it with key events. Both money requests succeed by
// default, so a test that expects no request has to check the recorded calls; an unwanted one
// would not show up as an error.
class FundsFlow : public WalletSheets {
 protected:
  FundsFlow() {
    api.sendFundsOp.answer = [](auto&&...) { return vcapp::SendFundsResponse{}; };
    api.sendInvoiceOp.answer = [](auto&&...) { return vcapp::SendInvoiceResponse{}; };
  }
  FundsFlowSheet* open(QList<PurseOption> options, std::optional<FundsTarget> target, bool canChange, bool transfer = true,
                       kit::Brightness brightness = kit::Brightness::light) {
    kit::Navigator* nav = begin(brightness);
    const AppLocalizations t = textsFor(nav);
    // The task finishes only when the sheet closes, so it is left running here and the sheet is
    // looked up once it exists.
    fireAndForget(showFundsFlowSheet(nav, options, target, canChange, transfer ? transferConfig(t) : invoiceConfig(t)),
                  QStringLiteral("test"));
    FundsFlowSheet* sheet = nullptr;
    // The lookup repeats until the sheet appears, and the last match stays in the captured
    // pointer. On a timeout it is null, which the tests catch with ASSERT_TRUE.
    EXPECT_TRUE(settleUntil([&] { return (sheet = window->findChild<FundsFlowSheet*>()) != nullptr; }));
    pump();
    return sheet;
  }
  QWidget* insufficientSheet() const { return window->findChild<QWidget*>(QStringLiteral("insufficient_balance_sheet")); }
  void type(FundsFlowSheet* sheet, const QString& amount, const QString& note) {
    QTest::keyClicks(sheet->amountField()->lineEdit(), amount);
    // The note input may be a multi-line or a single-line editor, and key events must go to the
    // one in use.
    QWidget* noteInput = sheet->noteField()->textInput()->textEdit()
                             ? static_cast<QWidget*>(sheet->noteField()->textInput()->textEdit())
                             : sheet->noteField()->textInput()->edit();
    // Moving the focus also takes it away from the amount field, which then pads its text, as when
    // a user goes on to the note.
    noteInput->setFocus();
    QTest::keyClicks(noteInput, note);
    pump(50);
  }
  void submit(FundsFlowSheet* sheet) {
    fireAndForget(sheet->form()->submit(), QStringLiteral("test/submit"));
    pump();
    settle();
  }
};

TEST_F(FundsFlow, TheAmountInputGroupsPadsAndSendsThePlainNumber) {
  FundsFlowSheet* sheet = open({option("FXE", 100, true)}, bob("p-bob"), false);
  ASSERT_TRUE(sheet);
  QLineEdit* amount = sheet->amountField()->lineEdit();
  EXPECT_TRUE(amount->hasFocus());
  // A comma is accepted as the decimal separator and shown as a point. Padding to two decimals
  // waits until the field loses the focus, so "1.5" becomes "1.50" only after the note is focused.
  QTest::keyClicks(amount, "1,5");
  EXPECT_EQ(sheet->amountField()->amountField()->shownText(), QStringLiteral("1.5"));
  sheet->noteField()->setFocus();
  sheet->noteField()->textInput()->setFocus();
  pump(50);
  EXPECT_EQ(sheet->amountField()->amountField()->shownText(), QStringLiteral("1.50"));
  // The stored amount and the visible text are both emptied, so the next digits do not continue
  // the earlier 1.50.
  sheet->amountField()->amountField()->setAmount(QString());
  amount->clear();
  amount->setFocus();
  QTest::keyClicks(amount, "1234567");
  EXPECT_EQ(sheet->amountField()->amountField()->shownText(),
            QStringLiteral("1") + kit::kThinSpace + "234" + kit::kThinSpace + "567");
  // An empty amount types nothing, so the 1234567 entered above stays and only the note is added.
  // Its outer blanks must be gone from the request.
  type(sheet, QString(), QStringLiteral("  rent for May  "));
  submit(sheet);
  ASSERT_EQ(api.sendFundsOp.calls.size(), 1u);
  // The recorded call holds the request's arguments in order. The sum is the plain number 1234567,
  // without the thin spaces shown in the field.
  const auto& [userId, sum, purse, note] = api.sendFundsOp.calls.front();
  EXPECT_EQ(userId, QStringLiteral("bob"));
  EXPECT_EQ(sum, 1234567.0);
  EXPECT_EQ(purse, QStringLiteral("P-1"));
  EXPECT_EQ(note, QStringLiteral("rent for May"));
  // The chat leads the recent recipients and the sheet closed with its confirmation.
  EXPECT_EQ(controller->data().recentForwardChatIds.value(0), QStringLiteral("p-bob"));
  EXPECT_TRUE(settleUntil([&] { return !window->findChild<FundsFlowSheet*>(); }));
  // The confirmation outlives the sheet, so it is searched for in the whole window and recognised
  // by its class and text.
  EXPECT_TRUE(settleUntil([&] {
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (auto* pill = qobject_cast<kit::AppToastPill*>(w); pill && pill->text() == QStringLiteral("Transfer completed")) return true;
    }
    return false;
  }));
}

TEST_F(FundsFlow, InvalidFieldsAndAMissingRecipientSendNothing) {
  FundsFlowSheet* sheet = open({option("FXE", 100, true)}, std::nullopt, true);
  ASSERT_TRUE(sheet);
  // Three things are wrong at once: a zero amount, a note of only four letters once trimmed, and
  // no recipient. The recipient has its own error besides those of the form fields.
  type(sheet, QStringLiteral("0"), QStringLiteral("abcd "));
  submit(sheet);
  EXPECT_EQ(sheet->recipientError(), QStringLiteral("Fill in this field"));
  EXPECT_TRUE(api.sendFundsOp.calls.empty());
  // Closing the changed form asks first; cancelling keeps it.
  EXPECT_TRUE(sheet->isDirty());
  sheet->form()->requestClose();
  kit::StyledLabel* question = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    for (auto* label : window->findChildren<kit::StyledLabel*>()) {
      if (label->text() == QStringLiteral("Closing will discard all unsaved data. Continue?")) question = label;
    }
    return question != nullptr;
  }));
  // Any widget inside the question is enough to close its route. The false is the answer that
  // cancels, so the form with its typed data must still be there.
  kit::closeRoute(question, false);
  settle();
  EXPECT_TRUE(window->findChild<FundsFlowSheet*>());
}

TEST_F(FundsFlow, APurseThatCannotPayOpensTheInsufficientSheetAndRefusesTheTransfer) {
  FundsFlowSheet* sheet = open({option("FXE", 0.29, false)}, bob(), false);
  ASSERT_TRUE(sheet);
  // Nothing has been typed yet: the option's false flag alone brings up the second sheet when the
  // flow opens.
  ASSERT_TRUE(settleUntil([&] { return insufficientSheet() != nullptr; }));
  EXPECT_TRUE(sheet->insufficientBalance());
  const kit::FormFieldFrame* frame = sheet->amountField()->frame();
  // The frame can show its error inline or underneath. Joining both texts and lowering the case
  // keeps the check independent of the place and the capitals.
  EXPECT_EQ((frame->inlineErrorShown() + frame->underText()).toLower(),
            QStringLiteral("not enough funds for a minimum payment"));
  // Its top-up button opens the purse's top-up menu with its four tiles.
  auto* topUp = insufficientSheet()->findChild<kit::PrimaryButton*>(QStringLiteral("insufficient_top_up"));
  ASSERT_TRUE(topUp && topUp->isEnabled());
  QTest::mouseClick(topUp, Qt::LeftButton);
  QList<kit::AppBottomSheetTileItem*> tiles;
  ASSERT_TRUE(settleUntil([&] {
    tiles = window->findChildren<kit::AppBottomSheetTileItem*>(QStringLiteral("WalletTopUpTile"));
    return tiles.size() == 4;
  }));
  EXPECT_EQ(tiles[0]->text(), QStringLiteral("Request funds"));
  kit::closeRoute(tiles[0]);
  settle();
  // Both fields are valid and 0.10 is even below the balance of 0.29, so only the purse's flag can
  // be what stops the request.
  type(sheet, QStringLiteral("0.10"), QStringLiteral("lunch money"));
  submit(sheet);
  EXPECT_TRUE(api.sendFundsOp.calls.empty());
}

TEST_F(FundsFlow, ARequestIsNeverBlockedAndWithoutAChatLeavesTheRecentRecipients) {
  // The last argument selects the invoice texts and request. The same kind of purse that blocks a
  // transfer is fine here, because a request takes no money from it.
  FundsFlowSheet* sheet = open({option("FXE", 0, false)}, bob(), false, false);
  ASSERT_TRUE(sheet);
  // An absence cannot be waited for, so the sheet gets some time in which it would have appeared
  // before the check.
  pump(200);
  EXPECT_FALSE(insufficientSheet());
  const QStringList recent = controller->data().recentForwardChatIds;
  type(sheet, QStringLiteral("5"), QStringLiteral("for the tickets"));
  submit(sheet);
  ASSERT_EQ(api.sendInvoiceOp.calls.size(), 1u);
  EXPECT_EQ(std::get<1>(api.sendInvoiceOp.calls.front()), 5.0);
  EXPECT_EQ(controller->data().recentForwardChatIds, recent);
}

TEST_F(FundsFlow, ThePursePickerSwitchesToAPurseThatCannotPay) {
  FundsFlowSheet* sheet = open({option("FXE", 100, true), option("FXZ", 0.5, false, "P-2")}, bob(), false);
  ASSERT_TRUE(sheet);
  fireAndForget(sheet->pickPurse(), QStringLiteral("test/pick"));
  kit::AppBottomSheetMenu* menu = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (menu = window->findChild<kit::AppBottomSheetMenu*>("purse_picker")) != nullptr; }));
  pump();
  shot(QStringLiteral("funds_purse_picker_light"));
  ASSERT_EQ(menu->rows().size(), 2);
  // Closing the menu with 1 is what choosing its second row would return. That purse is marked as
  // unable to pay, so the switch must also bring up the insufficient-balance sheet.
  kit::closeRoute(menu, 1);
  ASSERT_TRUE(settleUntil([&] { return insufficientSheet() != nullptr; }));
  EXPECT_EQ(sheet->selected().purse.number, QStringLiteral("P-2"));
}

TEST_F(FundsFlow, Screenshots) {
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    FundsFlowSheet* sheet = open({option("FXE", 100, true), option("FXZ", 0.5, false, "P-2")}, bob(), false, true, b);
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->amountField()->lineEdit(), "1234.5");
    shot(QStringLiteral("funds_hero") + suffix);
    // Leaving the hero mode replaces the amount field, so pointers to the old one must not be kept
    // across this call.
    sheet->setHeroMode(false);
    // The typed amount carries over (padded, as the old field lost the focus).
    EXPECT_EQ(sheet->amountField()->amountField()->amount(), QStringLiteral("1234.50"));
    shot(QStringLiteral("funds_compact") + suffix);
    fireAndForget(sheet->pickPurse(), QStringLiteral("test/pick"));
    kit::AppBottomSheetMenu* picker = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (picker = window->findChild<kit::AppBottomSheetMenu*>("purse_picker")) != nullptr; }));
    shot(QStringLiteral("funds_compact_purse_picker") + suffix);
    kit::closeRoute(picker);
    settle();
    sheet->selectPurse(1);
    ASSERT_TRUE(settleUntil([&] { return insufficientSheet() != nullptr; }));
    shot(QStringLiteral("funds_insufficient") + suffix);
    // The sheets are still open at this point. Destroying the window removes them, so the lookups
    // of the dark pass cannot find widgets of the light one.
    window.reset();
    settle();
  }
}

TEST_F(FundsFlow, TheMoneyMenuOffersTransferAndRequest) {
  kit::Navigator* nav = begin();
  // The texts are passed in the order avatar, name, user id and chat id, which differs from the
  // order of the start functions.
  fireAndForget(showMoneyActionsMenu(nav, QString(), QStringLiteral("Bob"), QStringLiteral("bob"), QStringLiteral("p-bob")),
                QStringLiteral("test"));
  QList<kit::AppBottomSheetTileItem*> tiles;
  ASSERT_TRUE(settleUntil([&] {
    tiles = window->findChildren<kit::AppBottomSheetTileItem*>(QStringLiteral("MoneyActionTile"));
    return tiles.size() == 2;
  }));
  // The positions matter as much as the texts, since the menu turns the index of a tile into the
  // action: 0 must be the transfer and 1 the request.
  EXPECT_EQ(tiles[0]->text(), QStringLiteral("Transfer"));
  EXPECT_EQ(tiles[1]->text(), QStringLiteral("Request"));
  shot(QStringLiteral("money_menu_light"));
}

}  // namespace
}  // namespace app::wallet
