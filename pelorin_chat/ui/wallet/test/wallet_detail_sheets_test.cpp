// The purse, operation and invoice sheets offscreen: the rows by their
// conditions with "Operation ID" last, a row tap copies its value, the masked
// header while balances are hidden against the purse sheet's full balance,
// two quick "Pay" presses sending one request while Escape is refused, and
// screenshots light and dark.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheets.h"
#include "ui/wallet/invoice_detail_sheet.h"
#include "ui/wallet/wallet_detail_parts.h"
#include "ui/wallet/wallet_ui_context.h"
#include "wallet_ui_fixture.h"

namespace app::wallet {
namespace {


// The source purse has a space on each side so that the copy check can show the row hands out the
// trimmed number. Both purses and a commission are filled in, which is what gives the sheet its
// From, To and Commission rows.
vcapp::OperationDescEx paidOperation() {
  vcapp::OperationDescEx op;
  op.id = 4711;
  op.currency = vcapp::FxCurrencyType::fxe;
  op.amount = 12.34;
  op.commission = 0.06;
  op.purseSrc = QStringLiteral(" E10010001 ");
  op.purseDest = QStringLiteral("E10020001");
  op.desc = QStringLiteral("Tickets for Saturday");
  op.direction = vcapp::OperationDirection::out;
  op.created = ApiDateTime::utc(1'700'000'000'000'000);
  return op;
}

vcapp::PurseDescExt euroPurse(const QString& number) {
  vcapp::PurseDescExt purse;
  purse.currency = vcapp::FxCurrencyType::fxe;
  purse.amount = 1230.4;
  purse.number = number;
  purse.currencyName = QStringLiteral("Euro");
  return purse;
}

vcapp::InvoiceDescEx invoice() {
  vcapp::InvoiceDescEx inv;
  inv.id = 9001;
  inv.amount = 12.5;
  inv.currency = vcapp::FxCurrencyType::fxe;
  inv.desc = QStringLiteral("Dinner on Friday");
  inv.storePurse = QStringLiteral("E10020001");
  inv.created = ApiDateTime::utc(1'700'000'000'000'000);
  return inv;
}

class DetailSheets : public WalletSheets {
 protected:
  // The search runs inside the wait, so the pointer is the one found on the successful try. A
  // timeout only records a failure and returns null, because a fatal assertion can't be used in a
  // function that returns a value; callers assert the result before using it.
  template <class Sheet = QWidget>
  Sheet* waitFor(const QString& name) {
    Sheet* found = nullptr;
    EXPECT_TRUE(settleUntil([&] { return (found = window->findChild<Sheet*>(name)) != nullptr; }));
    pump();
    return found;
  }
};

TEST_F(DetailSheets, TheOperationSheetMasksWhileTheBalanceIsHiddenAndARowCopiesItsValue) {
  kit::Navigator* nav = begin(kit::Brightness::light, true);
  fireAndForget(showOperationDetailSheet(nav, {}, paidOperation()), QStringLiteral("test"));
  QWidget* sheet = waitFor(QStringLiteral("operation_detail_sheet"));
  ASSERT_TRUE(sheet);
  auto* amount = sheet->findChild<QLabel*>(QStringLiteral("wallet_detail_amount"));
  ASSERT_TRUE(amount);
  // Only the start is compared, which leaves open what follows the mask.
  EXPECT_TRUE(amount->text().startsWith(hiddenAmountMask())) << amount->text().toStdString();
  auto* bubble = sheet->findChild<WalletDetailNoteBubble*>();
  ASSERT_TRUE(bubble && bubble->foldButton());
  EXPECT_FALSE(bubble->expanded());
  // The note starts folded, so it is opened through its own button before the rows are tapped.
  QTest::mouseClick(static_cast<QAbstractButton*>(bubble->foldButton()), Qt::LeftButton);
  ASSERT_TRUE(bubble->expanded());
  const QList<QWidget*> rows = bubble->rowWidgets();
  // Fatal on purpose: first() and last() below need a list that isn't empty.
  ASSERT_EQ(rows.size(), 4);  // From, To, Commission, Operation ID
  QTest::mouseClick(rows.last(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("4711"));
  QTest::mouseClick(rows.first(), Qt::LeftButton);
  // The operation holds " E10010001 ", and the clipboard gets it without the spaces.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("E10010001"));
}

TEST_F(DetailSheets, ThePurseSheetShowsTheFullBalanceWhileHidden) {
  kit::Navigator* nav = begin(kit::Brightness::light, true);
  // Padded like the operation's purse, to check the trimming on this sheet as well.
  const vcapp::PurseDescExt purse = euroPurse(QStringLiteral(" E10010001 "));
  fireAndForget(showPurseDetailSheet(nav, {}, purse), QStringLiteral("test"));
  QWidget* sheet = waitFor(QStringLiteral("purse_detail_sheet"));
  ASSERT_TRUE(sheet);
  QList<kit::SettingsListRow*> rows = sheet->findChildren<kit::SettingsListRow*>(QStringLiteral("wallet_detail_row"));
  ASSERT_EQ(rows.size(), 2);
  // The unit is the purse's own currency name, "Euro", and the amount stays readable although
  // begin() was told to hide balances.
  EXPECT_EQ(rows[0]->options().trailingText, formatAmount(1230.4) + QStringLiteral(" Euro"));
  QTest::mouseClick(rows[1], Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("E10010001"));
}

TEST_F(DetailSheets, TwoQuickPayPressesSendOneRequestAndTheSheetHoldsUntilTheAnswer) {
  kit::Navigator* nav = begin();
  api.payInvoiceOp.answer = [](qint64) { return vcapp::PayInvoiceResponse{}; };
  // Once held, a request is recorded in calls but gets no answer until release(), which keeps the
  // payment running for the checks that follow.
  api.payInvoiceOp.hold();
  fireAndForget(showInvoiceDetailSheet(nav, {}, invoice()), QStringLiteral("test"));
  auto* sheet = waitFor<InvoiceDetailSheet>(QStringLiteral("invoice_detail_sheet"));
  ASSERT_TRUE(sheet);
  QTest::mouseClick(sheet->payButton(), Qt::LeftButton);
  QTest::mouseClick(sheet->payButton(), Qt::LeftButton);
  // Calling run() directly goes past the button, so a disabled "Pay" button alone would not be
  // enough: the action itself has to refuse a second start while one is pending.
  sheet->run(InvoiceAction::pay);
  settle();
  EXPECT_EQ(api.payInvoiceOp.calls.size(), 1u);
  EXPECT_EQ(sheet->pendingAction(), InvoiceAction::pay);
  EXPECT_FALSE(sheet->rejectButton()->isEnabled());
  // A drag and Escape are refused while it runs.
  kit::SheetDragLock* lock = kit::SheetDragLockScope::maybeOf(sheet);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(lock->isFree());
  // Two ways out are tried, the key and the navigator's maybePop(), and the sheet must survive
  // both.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  nav->maybePop();
  pump();
  ASSERT_TRUE(window->findChild<InvoiceDetailSheet*>());
  api.payInvoiceOp.release();
  EXPECT_TRUE(settleUntil([&] { return !window->findChild<InvoiceDetailSheet*>(); }));
  // Counted again after the answer, in case one of the extra presses had been queued and sent once
  // the first finished.
  EXPECT_EQ(api.payInvoiceOp.calls.size(), 1u);
  // The toast may come after the sheet has gone, and other toasts may be on the window, so the
  // wait looks through all pills for the text.
  EXPECT_TRUE(settleUntil([&] {
    for (auto* pill : window->findChildren<kit::AppToastPill*>()) {
      if (pill->text() == QStringLiteral("Invoice paid")) return true;
    }
    return false;
  }));
}

TEST_F(DetailSheets, Screenshots) {
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    // The navigator is taken again from each begin() call, so every sheet is shown on the one that
    // call returned.
    kit::Navigator* nav = begin(b);
    const vcapp::PurseDescExt purse = euroPurse(QStringLiteral("E10010001"));
    fireAndForget(showPurseDetailSheet(nav, {}, purse), QStringLiteral("test"));
    ASSERT_TRUE(waitFor(QStringLiteral("purse_detail_sheet")));
    shot(QStringLiteral("purse_sheet") + suffix);
    nav = begin(b);
    fireAndForget(showOperationDetailSheet(nav, {}, paidOperation()), QStringLiteral("test"));
    QWidget* op = waitFor(QStringLiteral("operation_detail_sheet"));
    ASSERT_TRUE(op);
    // Unfolded directly, without a click, so that the rows are in the picture.
    op->findChild<WalletDetailNoteBubble*>()->setExpanded(true);
    shot(QStringLiteral("operation_sheet") + suffix);
    nav = begin(b);
    fireAndForget(showInvoiceDetailSheet(nav, {}, invoice()), QStringLiteral("test"));
    ASSERT_TRUE(waitFor(QStringLiteral("invoice_detail_sheet")));
    shot(QStringLiteral("invoice_sheet") + suffix);
  }
}

}  // namespace
}  // namespace app::wallet
