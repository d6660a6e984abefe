// The wallet's lists offscreen: grouping by day, the tiles' looks (signs,
// masks, colours), the FXID avatar, the notifications section's tiles and
// taps, and the two list screens closing themselves once empty.
#include <QTest>
#include <QTimeZone>
#include <ctime>

#include "app_ui_kit/name_initials.h"

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "ui/wallet/invoice_detail_sheet.h"
#include "wallet_screen_fixture.h"

namespace app::wallet {
namespace {

// Gives half past the hour in local time: hour 18 becomes 18:30.
QDateTime at(const QDate& day, int hour) { return QDateTime(day, QTime(hour, 30)); }

TEST(WalletGrouping, DaysThatRecurOutOfOrderGiveSeparateGroupsWithTheSameLabel) {
  // The day is passed in, so the labels don't depend on when the test runs.
  const QDate today(2026, 12, 30);
  const QList<OperationDescEx> ops{walletOperation(5, at(today, 18), OperationDirection::in),
                                   walletOperation(4, at(today, 9), OperationDirection::out),
                                   walletOperation(3, at(today.addDays(-1), 12), OperationDirection::in),
                                   walletOperation(2, at(today, 8), OperationDirection::in),
                                   walletOperation(1, at(QDate(2026, 3, 7), 8), OperationDirection::in)};
  const QList<WalletOpDateGroup> groups = groupWalletOperationsByDate(ops, today, "Today", "Yesterday");
  QStringList labels;
  QList<int> sizes;
  for (const WalletOpDateGroup& g : groups) {
    labels << g.label;
    sizes << int(g.operations.size());
  }
  // Grouping compares an operation only with the group just before it. Operations 5 and 4 share
  // "Today", 3 opens "Yesterday", and 2, which is today's again, opens a second "Today" and does
  // not join the first. Operation 1 is neither day and gets its date as the label. The sizes are
  // therefore 2, 1, 1, 1.
  EXPECT_EQ(labels, (QStringList{"Today", "Yesterday", "Today", "07.03.2026"}));
  EXPECT_EQ(sizes, (QList<int>{2, 1, 1, 1}));
  // Inside a group the incoming order is kept: 5, then 4.
  EXPECT_EQ(groups[0].operations[1].id, 4);
  EXPECT_TRUE(groupWalletOperationsByDate({}, today, "Today", "Yesterday").isEmpty());
}

// Days across both clock changes of a zone that has them: every operation
// of a run 20 minutes apart gets its own local day.
TEST(WalletGrouping, DaysFollowTheLocalZoneAcrossClockChanges) {
  // The zone belongs to the whole process, so the old value is kept and put back at the end for
  // the tests that follow.
  const QByteArray previous = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  // Makes the C library read the changed variable; without it local times could still follow the
  // earlier zone.
  tzset();
  struct Run {
    // The first two bound the run of operations; the third is the local midnight inside it,
    // written in UTC, where the groups must split.
    QDateTime fromUtc, toUtc, nextMidnightUtc;
    QDate before;
  };
  // Forward on 29 March 2026 (midnight is 23:00 UTC the day before), back on 25 October (22:00 UTC the day before).
  const QList<Run> runs{{QDateTime(QDate(2026, 3, 28), QTime(20, 0), Qt::UTC),
                         QDateTime(QDate(2026, 3, 29), QTime(4, 0), Qt::UTC),
                         QDateTime(QDate(2026, 3, 28), QTime(23, 0), Qt::UTC), QDate(2026, 3, 28)},
                        {QDateTime(QDate(2026, 10, 24), QTime(20, 0), Qt::UTC),
                         QDateTime(QDate(2026, 10, 25), QTime(4, 0), Qt::UTC),
                         QDateTime(QDate(2026, 10, 24), QTime(22, 0), Qt::UTC), QDate(2026, 10, 24)},
                        {QDateTime(QDate(2026, 10, 25), QTime(20, 0), Qt::UTC),
                         QDateTime(QDate(2026, 10, 26), QTime(2, 0), Qt::UTC),
                         QDateTime(QDate(2026, 10, 25), QTime(23, 0), Qt::UTC), QDate(2026, 10, 25)}};
  // The third run covers the night after the change back. Berlin is at UTC+1 again by then, so its
  // midnight is 23:00 UTC, while the night before still had 22:00.
  for (const Run& run : runs) {
    QList<OperationDescEx> ops;
    qint64 id = 1000;
    // Goes from newest to oldest with falling ids. The first run spans 8 hours, which makes 25
    // operations: 16 from 23:00 UTC on and 9 before it.
    for (QDateTime t = run.toUtc; t >= run.fromUtc; t = t.addSecs(-20 * 60)) {
      ops << walletOperation(id--, t, OperationDirection::in);
    }
    // A "today" far from all the runs keeps both labels in the date form.
    const QList<WalletOpDateGroup> groups = groupWalletOperationsByDate(ops, QDate(2027, 1, 1), "Today", "Yesterday");
    ASSERT_EQ(groups.size(), 2) << run.before.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(groups[0].label, run.before.addDays(1).toString("dd.MM.yyyy"));
    EXPECT_EQ(groups[1].label, run.before.toString("dd.MM.yyyy"));
    // One operation falls exactly on midnight and belongs to the new day, hence "greater or equal"
    // here and "less" for the day before.
    for (const OperationDescEx& op : groups[0].operations) EXPECT_GE(op.created.toQDateTime(), run.nextMidnightUtc);
    for (const OperationDescEx& op : groups[1].operations) EXPECT_LT(op.created.toQDateTime(), run.nextMidnightUtc);
  }
  // An empty saved value removes the variable instead of setting it to an empty string.
  if (previous.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", previous);
  tzset();
}

TEST(WalletTiles, SignsMasksAndColoursByDirection) {
  const QDateTime now = QDateTime::currentDateTime();
  struct Case {
    OperationDirection direction;
    bool hidden;
    // What the amount must begin with. The hidden case expects the mask right at the start, so an
    // incoming operation shows no plus while balances are hidden, though it stays blue.
    QString amountStart;
    bool blue;
  };
  const QList<Case> cases{{OperationDirection::in, false, "+", true},
                          {OperationDirection::out, false, "-", false},
                          {OperationDirection::undefined, false, "11.00", false},
                          {OperationDirection::in, true, hiddenAmountMask(), true}};
  for (const Case& c : cases) {
    // Id 1 makes the amount 10 + 1, which is where the "11.00" of the undefined direction comes
    // from. The note is two spaces, to be treated as no note.
    const WalletTileLook look = operationTileLook(walletOperation(1, now, c.direction, true, {}, "  "), "EUR", c.hidden);
    EXPECT_TRUE(look.amount.startsWith(c.amountStart)) << look.amount.toStdString();
    EXPECT_TRUE(look.amount.endsWith(" EUR"));
    EXPECT_EQ(look.blue, c.blue);
    EXPECT_TRUE(look.unread);
    EXPECT_TRUE(look.description.isEmpty()) << "a blank note gives no second line";
    // The operation stores UTC, while the tile shows the local time.
    EXPECT_EQ(look.time, now.toString("HH:mm"));
  }
  // Invoices never carry a sign nor the mask.
  const WalletTileLook invoice = invoiceTileLook(walletInvoice(7, 12.5), "EUR");
  EXPECT_EQ(invoice.amount, "12.50 EUR");
  EXPECT_TRUE(invoice.invoice);
  EXPECT_EQ(invoice.description, "Dinner");
}

// Adds nothing to its base; it gives these tests a suite of their own.
class WalletLists : public WalletScreens {};

TEST_F(WalletLists, AnUnknownFxidShowsItselfAsTheNameAndAKnownOneTheUsersName) {
  // Knows one FXID and answers all others with a response that has no user in it. The name has
  // spaces around it to check that it is trimmed.
  api.findUserOp.answer = [](const QString& search) {
    vcapp::FindUserResponse r;
    if (search == "100-555") r.info = vcapp::UserInfo{.id = QString("u-5"), .name = QString(" Bob ")};
    return r;
  };
  kit::Navigator* nav = beginWallet();
  auto* unknown = new WalletFxidAvatar(" 100-404 ", nav->current()->view());
  auto* known = new WalletFxidAvatar("100-555", nav->current()->view());
  // Both look-ups finish here; the shown names are read only afterwards.
  settle();
  EXPECT_EQ(unknown->shownName(), "100-404");
  EXPECT_EQ(known->shownName(), "Bob");
  EXPECT_EQ(walletFxidPerson("100-555", walletUiContext()).userId, "u-5");
  EXPECT_EQ(kit::nameInitials(unknown->shownName()), kit::nameInitials("100-404"));
  EXPECT_EQ(walletFxidPerson("  ", walletUiContext()).name, "");
  // One call for each avatar. Asking for "100-555" again reused the first answer, and the blank
  // one was stopped before the service.
  EXPECT_EQ(api.findUserOp.calls.size(), 2u) << "a blank FXID makes no call";
}

TEST_F(WalletLists, UndefinedOperationsAreNeverCountedAndEmptyCountsTakeNoSpace) {
  const QDateTime now = QDateTime::currentDateTime();
  WalletState state;
  // One unread operation without a direction and one outgoing that was already read: neither may
  // give a tile.
  state.operations = {walletOperation(3, now, OperationDirection::undefined, true),
                      walletOperation(2, now, OperationDirection::out, false)};
  kit::Navigator* nav = beginWallet();
  auto* section = new WalletNotificationsSection(nav->current()->view());
  section->setState(state);
  EXPECT_TRUE(section->tiles().isEmpty());
  EXPECT_TRUE(section->isHidden());
  state.operations.append(walletOperation(1, now, OperationDirection::out, true));
  state.unpaidInvoices = {walletInvoice(9, 1), walletInvoice(8, 2)};
  // The same section gets the second state, so it also has to come back from being hidden.
  section->setState(state);
  // Invoices come before expenses, and there is no income tile because nothing incoming is unread.
  EXPECT_EQ(section->tiles(), (QList<WalletNotificationsSection::TileKind>{WalletNotificationsSection::TileKind::invoices,
                                                                           WalletNotificationsSection::TileKind::expense}));
  // Of three operations only number 1 counts: 2 is read and 3 has no direction.
  EXPECT_EQ(section->countOf(WalletNotificationsSection::TileKind::expense), 1);
  EXPECT_EQ(section->countOf(WalletNotificationsSection::TileKind::invoices), 2);
  // With two tiles a tap on the card would not say which one was meant.
  EXPECT_FALSE(section->cardIsTapTarget());
}

TEST_F(WalletLists, OneUnreadIncomingOperationIsOneTileWhoseCardMarksItReadAndOpensItsSheet) {
  // Filled in before the wallet starts, so that the first fetch already brings it.
  operations = {walletOperation(42, QDateTime::currentDateTime(), OperationDirection::in, true, "100-1", "Rent")};
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  WalletNotificationsSection* section = screen->notifications();
  ASSERT_EQ(section->tiles(), QList{WalletNotificationsSection::TileKind::income});
  EXPECT_TRUE(section->cardIsTapTarget());
  QWidget* tile = section->tileWidget(WalletNotificationsSection::TileKind::income);
  EXPECT_TRUE(tile->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the card, not the tile, takes the tap";
  // A tap inside the card, beside the tile.
  ASSERT_LT(15, tile->mapTo(section->card(), QPoint(0, 0)).x());
  click(section->card(), QPoint(15, section->card()->height() / 2));
  ASSERT_TRUE(settleUntil([&] { return find("operation_detail_sheet") != nullptr; }));
  EXPECT_EQ(api.markOperationAsReadOp.calls.size(), 1u);
  // Each recorded call is a tuple of its arguments, and the first is the operation's id.
  EXPECT_EQ(std::get<0>(api.markOperationAsReadOp.calls[0]), 42);
  // A single operation goes straight to its sheet, without the list in between.
  EXPECT_EQ(find("WalletUnreadOperationsScreen"), nullptr);
  ASSERT_TRUE(settleUntil([&] { return section->tiles().isEmpty(); })) << "read: the tile goes";
}

TEST_F(WalletLists, TwoInvoicesOpenTheListAndRejectAllRejectsBothAndClosesItOnceTheRefreshShowsNone) {
  invoices = {walletInvoice(9, 12.5), walletInvoice(8, 3)};
  kit::Navigator* nav = beginWallet(kit::Brightness::light, /*balanceHidden=*/true);
  WalletScreen* screen = openScreen(nav);
  WalletNotificationsSection* section = screen->notifications();
  ASSERT_EQ(section->tiles(), QList{WalletNotificationsSection::TileKind::invoices});
  section->open(WalletNotificationsSection::TileKind::invoices);
  WalletUnpaidInvoicesScreen* list = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (list = window->findChild<WalletUnpaidInvoicesScreen*>()) != nullptr; }));
  EXPECT_EQ(list->list()->shownIds(), (QList<qint64>{9, 8}));
  // Hidden balances leave invoice amounts visible.
  EXPECT_EQ(list->list()->lookAt(0).amount, "12.50 EUR");
  EXPECT_EQ(find("invoice_detail_sheet"), nullptr) << "two invoices: no sheet";
  // The screen is deleted when it closes, so the end is watched through a guarded pointer, and
  // list must not be used after that.
  QPointer<WalletUnpaidInvoicesScreen> guard(list);
  click(list->rejectAllButton());
  ASSERT_TRUE(settleUntil([&] { return guard.isNull(); })) << "the screen closes once the refresh shows none";
  // One request for each invoice. The scripted answer takes the invoice off the server's list,
  // which is why the refresh afterwards finds none.
  EXPECT_EQ(api.rejectInvoiceOp.calls.size(), 2u);
  EXPECT_TRUE(section->tiles().isEmpty());
}

TEST_F(WalletLists, AListScreenWhoseItemsWereReadElsewhereClosesItself) {
  const QDateTime now = QDateTime::currentDateTime();
  // Two of a kind are needed: a single one would open its sheet instead of the list.
  operations = {walletOperation(7, now, OperationDirection::out, true), walletOperation(6, now, OperationDirection::out, true)};
  kit::Navigator* nav = beginWallet(kit::Brightness::light, /*balanceHidden=*/true);
  WalletScreen* screen = openScreen(nav);
  screen->notifications()->open(WalletNotificationsSection::TileKind::expense);
  WalletUnreadOperationsScreen* list = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (list = window->findChild<WalletUnreadOperationsScreen*>()) != nullptr; }));
  EXPECT_EQ(list->list()->shownIds(), (QList<qint64>{7, 6}));
  // Both were made at the same moment, so they share one header.
  EXPECT_EQ(list->list()->headers(), QStringList{"Today"});
  EXPECT_EQ(list->list()->lookAt(1).amount, hiddenAmountMask() + " EUR") << "hidden balances mask operations";
  QPointer<WalletUnreadOperationsScreen> guard(list);
  // Read elsewhere: the wallet's own read marks.
  testing_support::runTask(provider->notifier()->markOperationsRead({7, 6}));
  // Nothing was tapped on the list; the change of state alone has to close it.
  ASSERT_TRUE(settleUntil([&] { return guard.isNull(); }));
}

}  // namespace
}  // namespace app::wallet
