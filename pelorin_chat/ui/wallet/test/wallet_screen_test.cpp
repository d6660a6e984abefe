// The wallet tab offscreen: the body's forms on a first start without a
// cache, the carousel with and without dots, the default card colour, the
// hidden flag across a restart, the insufficient-balance sheet from "To a
// contact", paging near the end, the pull, and screenshots.
#include <QTest>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/settings_rows.h"
#include "config/debug_flags.h"
#include "ui/wallet/funds_flow_sheet.h"
#include "state/app_controller/app_controller.h"
#include "ui/home/home_screen.h"
#include "wallet_screen_fixture.h"

namespace app::wallet {
namespace {

class WalletScreenTest : public WalletScreens {
 protected:
  // The switch is shared by the whole process, so it is turned off here even when a test ends
  // early. This runs before the base class takes the window down.
  ~WalletScreenTest() override { DebugFlags::walletHugeBalance.set(false); }
  // Newest first, as the list expects: ids fall by one and times by an hour, with incoming at even
  // positions. history(3, 998) gives 998, 997 and 996.
  QList<OperationDescEx> history(int count, qint64 newest) {
    QList<OperationDescEx> out;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
      out << walletOperation(newest - i, now.addSecs(-3600 * i), i % 2 ? OperationDirection::out : OperationDirection::in);
    }
    return out;
  }
};

TEST_F(WalletScreenTest, AFirstStartWithoutACacheShowsTheProgressBoxThenTheCards) {
  // Held before the wallet starts, so the first fetch is already waiting when the screen opens.
  api.getPursesExtOp.hold();
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  EXPECT_EQ(screen->body(), WalletScreen::Body::loading);
  EXPECT_TRUE(screen->progressBox()->isVisible());
  api.getPursesExtOp.release();
  ASSERT_TRUE(settleUntil([&] { return screen->body() == WalletScreen::Body::content; }));
  ASSERT_EQ(screen->carousel()->cards().size(), 1);
  EXPECT_EQ(screen->carousel()->cards()[0]->balanceText(), "1,230.40 EUR");
}

TEST_F(WalletScreenTest, AFailedFirstFetchShowsTheFailureViewWhoseRetryBringsTheCards) {
  // Set before the wallet starts, so that the very first fetch fails and there is no earlier data
  // to show instead.
  pursesFail = true;
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  ASSERT_TRUE(settleUntil([&] { return screen->body() == WalletScreen::Body::failure; }));
  EXPECT_EQ(screen->failureText(), "Exception: purses are closed");
  EXPECT_TRUE(screen->retryButton()->isVisible());
  // The server has to recover before the click, since the retry sends its request against the
  // current flag.
  pursesFail = false;
  click(screen->retryButton());
  ASSERT_TRUE(settleUntil([&] { return screen->body() == WalletScreen::Body::content; }));
  EXPECT_EQ(screen->carousel()->cards().size(), 1);
}

TEST_F(WalletScreenTest, LeavingTheTabLetsTheWalletGoAndTheNextShowingBuildsItFromTheCache) {
  kit::Navigator* nav = beginWallet();
  // As the home's tab, the screen also reports whether it is the one selected, which the checks on
  // walletTabSelected() follow.
  WalletScreen* screen = openScreen(nav, WalletScreen::Options{.homeTab = true});
  ASSERT_EQ(screen->body(), WalletScreen::Body::content);
  EXPECT_TRUE(walletTabSelected().value());
  screen->hide();
  settle();
  // The provider itself stays; only the notifier it holds is let go, and showing the screen again
  // creates a new one.
  EXPECT_EQ(provider->notifier(), nullptr) << "nothing watches: the holder goes";
  EXPECT_FALSE(walletTabSelected().value());
  // Shown again: the cached document at once, while the server's answer waits.
  api.getPursesExtOp.hold();
  screen->show();
  settle();
  EXPECT_EQ(screen->body(), WalletScreen::Body::content);
  ASSERT_EQ(screen->carousel()->cards().size(), 1);
  EXPECT_EQ(screen->carousel()->cards()[0]->balanceText(), "1,230.40 EUR");
  // Lets the held request finish before the test is taken down.
  api.getPursesExtOp.release();
  settle();
}

TEST_F(WalletScreenTest, OnePurseHasNoPagerNorDotsAndAPurseWithoutArtIsTheDefaultBlue) {
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  ASSERT_EQ(screen->carousel()->cards().size(), 1);
  EXPECT_FALSE(screen->carousel()->showsDots());
  EXPECT_TRUE(screen->carousel()->dots().isEmpty());
  // The first byte is the alpha, so this is a fully opaque blue.
  EXPECT_EQ(screen->carousel()->cards()[0]->color(), QColor::fromRgba(0xFF326AFB));
  // Part of the height is the text's line height, so it is asked from the screen and not written
  // as a fixed number.
  EXPECT_EQ(screen->carousel()->height(), 60 + screen->lineHeight() + 48 + 16);
}

TEST_F(WalletScreenTest, SeveralPursesPageWithDotsAndThePageStaysAcrossRebuilds) {
  purses << walletPurse(FxCurrencyType::fxd, 5, "D1") << walletPurse(FxCurrencyType::fxl, 7, "L1");
  // Art is matched to a purse by its currency: only the second card gets #2EA043.
  art = {{.currency = FxCurrencyType::fxd,
          .meta = vcapp::NameAndValueList{{.name = QString("bg-color"), .value = QString("#2EA043")}}}};
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  BalanceCarousel* carousel = screen->carousel();
  ASSERT_EQ(carousel->cards().size(), 3);
  EXPECT_EQ(carousel->cards()[1]->color(), QColor(0x2E, 0xA0, 0x43));
  ASSERT_TRUE(carousel->showsDots());
  carousel->setPage(1);
  // Gives the page change time to finish, since the dots are measured right after.
  pump(400);
  const auto dots = carousel->dots();
  ASSERT_EQ(dots.size(), 3);
  // The current page's dot is stretched to 18 while the others stay at 6; all share one height.
  EXPECT_EQ(dots[1].first.width(), 18);
  EXPECT_EQ(dots[1].second, QColor::fromRgba(0xFF326AFB));
  EXPECT_EQ(dots[0].first.width(), 6);
  EXPECT_EQ(dots[1].first.height(), 6);
  // A page is 0.9 of the width: the next card peeks in.
  EXPECT_LT(carousel->cards()[2]->geometry().left(), carousel->width());
  testing_support::runTask(provider->notifier()->refresh());
  settle();
  // The refresh delivers the purses again, and the carousel must not jump back to its first card.
  EXPECT_EQ(carousel->page(), 1);
}

TEST_F(WalletScreenTest, TheHiddenFlagMasksBalancesAndSurvivesARestart) {
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  EXPECT_EQ(screen->visibilityButton()->toolTip(), "Hide balance");
  click(screen->visibilityButton());
  // The button changes the controller's data, and the cards follow it; that is why they are read
  // again afterwards.
  ASSERT_TRUE(settleUntil([&] { return controller->data().balanceHidden; }));
  ASSERT_EQ(screen->carousel()->cards().size(), 1);
  EXPECT_EQ(screen->carousel()->cards()[0]->balanceText(), hiddenAmountMask() + " EUR");
  EXPECT_EQ(screen->visibilityButton()->toolTip(), "Show balance");
  // A new start reads the saved document.
  window.reset();
  settle();
  start();
  // The start brings a new controller, so the shared context has to point to it before any wallet
  // widget reads it.
  walletUiContext().controller = controller.get();
  EXPECT_TRUE(controller->data().balanceHidden);
  // beginWallet() is called with its default of balances shown, and the mask is still expected:
  // the saved choice wins.
  WalletScreen* again = openScreen(beginWallet());
  ASSERT_EQ(again->carousel()->cards().size(), 1);
  EXPECT_EQ(again->carousel()->cards()[0]->balanceText(), hiddenAmountMask() + " EUR");
}

TEST_F(WalletScreenTest, TheHugeBalanceSwitchTakesEffectAtOnce) {
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  // There is no settle() after this: the cards have to be right as soon as the switch is set.
  DebugFlags::walletHugeBalance.set(true);
  ASSERT_EQ(screen->carousel()->cards().size(), 1);
  // The expected text goes through the same formatting as the card, so the test is about the
  // amount and not about its separators.
  EXPECT_EQ(screen->carousel()->cards()[0]->balanceText(), formatAmount(987654321987654.3) + " EUR");
}

TEST_F(WalletScreenTest, APurseBelowTheMinimumOpensTheInsufficientSheetFromToAContact) {
  currencies[0].minAmountToSend = 1;
  currencies[0].minCommission = 0.1;
  // The least that can be sent is 1 plus a commission of 0.1, so 1.10 is needed and this purse is
  // one cent short.
  purses = {walletPurse(FxCurrencyType::fxe, 1.09, "E1")};
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  ASSERT_EQ(screen->carousel()->cards().size(), 1);
  fireAndForget(screen->carousel()->cards()[0]->transferToContact(), "test");
  ASSERT_TRUE(settleUntil([&] { return find("insufficient_balance_sheet") != nullptr; }));
  // The check comes before the transfer itself, so the transfer's sheet must not have been opened
  // at all.
  EXPECT_EQ(window->findChild<FundsFlowSheet*>(), nullptr);
}

TEST_F(WalletScreenTest, AFinishedHistoryScrolledToItsEndMakesNoCall) {
  // Forty operations are enough to make the list scroll, which the assertion on maxOffset()
  // confirms.
  operations = history(40, 1000);
  older = {};
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  WalletListView* list = screen->operationsList();
  ASSERT_GT(list->maxOffset(), 0);
  // The first page at the end: the server has nothing older.
  list->verticalScrollBar()->setValue(list->maxOffset());
  // An empty answer to the request for older operations is what marks the history as finished.
  ASSERT_TRUE(settleUntil([&] { return provider->notifier()->state().dataOrNull()->hasReachedEnd; }));
  const size_t calls = api.getOperationListBeforeIdOp.calls.size();
  EXPECT_EQ(calls, 1u);
  // Leaving the end, coming back to it and dragging on would each be a reason to load more; with
  // the end known, none of them may send a request.
  list->verticalScrollBar()->setValue(0);
  list->verticalScrollBar()->setValue(list->maxOffset());
  list->dragBy(-30);
  settle();
  EXPECT_EQ(api.getOperationListBeforeIdOp.calls.size(), calls);
  EXPECT_FALSE(list->showsProgress());
}

TEST_F(WalletScreenTest, AListThatFitsOnTheScreenLoadsTheNextPageOnTheFirstDrag) {
  // Ids 1000 and 999 fit on the screen, and the older page goes on with 998 to 996.
  operations = history(2, 1000);
  older = history(3, 998);
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  WalletListView* list = screen->operationsList();
  EXPECT_EQ(list->maxOffset(), 0);
  EXPECT_TRUE(api.getOperationListBeforeIdOp.calls.empty());
  // With nothing to scroll, the scroll bar can't report that the end was reached, so the drag
  // itself has to ask for more.
  list->dragBy(-20);
  ASSERT_TRUE(settleUntil([&] { return list->shownIds().size() == 5; }));
  // The oldest id on show is 999, and the server is asked for what came before it.
  EXPECT_EQ(std::get<0>(api.getOperationListBeforeIdOp.calls.at(0)), 999);
}

TEST_F(WalletScreenTest, APullOf80PixelsRefreshesAndAShorterOneDoesNot) {
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  // Opening the screen already fetched the purses, so the later counts are measured from here.
  const size_t fetches = api.getPursesExtOp.calls.size();
  WalletListView* list = screen->operationsList();
  // One pixel short of the limit: letting go must do nothing.
  list->pullBy(79);
  list->releasePull();
  settle();
  EXPECT_EQ(api.getPursesExtOp.calls.size(), fetches);
  list->pullBy(80);
  list->releasePull();
  ASSERT_TRUE(settleUntil([&] { return api.getPursesExtOp.calls.size() == fetches + 1; }));
  pump(700);  // the title's busy time ends
  // The wheel turned up at the top pulls too; its pause releases.
  for (int i = 0; i < 3; ++i) {
    // One notch is 120 and positive means up. The wheel has no moment of letting go, so nothing
    // here calls releasePull().
    QWheelEvent wheel(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
  }
  // Three notches add up to one pull and one fetch, not three.
  ASSERT_TRUE(settleUntil([&] { return api.getPursesExtOp.calls.size() == fetches + 2; }));
}

TEST_F(WalletScreenTest, NoPursesAndNoOperationsShowTheEmptyPlaceholder) {
  // The operations are empty by default, so clearing the purses is enough for a wallet with
  // nothing in it.
  purses = {};
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  EXPECT_EQ(screen->body(), WalletScreen::Body::empty);
  EXPECT_FALSE(screen->carousel()->isVisible());
  EXPECT_EQ(screen->operationsList()->entryCount(), 0);
}

TEST_F(WalletScreenTest, TheBackButtonShowsWhileTheHomeSaysSoAndRunsTheBackAction) {
  bool shownFromMenu = false;
  int backs = 0;
  kit::Navigator* nav = beginWallet();
  // Both functions capture the test's variables by reference, so changing shownFromMenu later
  // changes what the screen is told.
  WalletScreen* screen = openScreen(nav, WalletScreen::Options{.back = [&] { ++backs; },
                                                               .backShown = [&] { return shownFromMenu; }});
  EXPECT_EQ(find("WalletBack"), nullptr);
  // Whether the button shows is asked again when the screen is shown, so the flag is changed while
  // it is hidden.
  screen->hide();
  shownFromMenu = true;
  screen->show();
  settle();
  auto* back = find<QAbstractButton>("WalletBack");
  ASSERT_TRUE(back);
  click(back);
  EXPECT_EQ(backs, 1);
}

TEST_F(WalletScreenTest, TheMoreButtonAsksForTheMainMenu) {
  kit::Navigator* nav = beginWallet();
  WalletScreen* screen = openScreen(nav);
  // The value is a counter that other tests share, so only the step of one is compared.
  const int before = home::HomeSlots::appMenuRequest.value();
  click(screen->moreButton());
  EXPECT_EQ(home::HomeSlots::appMenuRequest.value(), before + 1);
}

// ---- screenshots ----

struct Shot {
  QString name;
  QSize size;
  kit::Brightness brightness;
  QString locale;
  bool huge;
};

TEST_F(WalletScreenTest, Screenshots) {
  const QDateTime now = QDateTime::currentDateTime();
  purses << walletPurse(FxCurrencyType::fxd, 25, "D1");
  art = {{.currency = FxCurrencyType::fxd,
          .meta = vcapp::NameAndValueList{{.name = QString("bg-color"), .value = QString("#2EA043")}}}};
  currencies << vcapp::CurrencyDesc{.type = FxCurrencyType::fxd, .name = QString("Dollar"), .alias = QString("USD")};
  // Covers the different looks of a tile: unread in both directions, read with and without a note,
  // and one without a direction. The days give the groups for today, yesterday and an older date.
  operations = {walletOperation(20, now, OperationDirection::in, true, "100-200-300", "Rent for December"),
                walletOperation(19, now.addSecs(-600), OperationDirection::out, true, "100-400-500"),
                walletOperation(18, now.addDays(-1), OperationDirection::out, false, "100-400-500", "Tickets"),
                walletOperation(17, now.addDays(-1).addSecs(-900), OperationDirection::in, false, "100-200-300"),
                walletOperation(16, now.addDays(-9), OperationDirection::undefined, false, {}, "Correction")};
  invoices = {walletInvoice(9, 12.5)};
  const QList<Shot> shots{
      {"wallet_1280_light_en", QSize(1280, 720), kit::Brightness::light, "en", false},
      {"wallet_1280_dark_en", QSize(1280, 720), kit::Brightness::dark, "en", false},
      {"wallet_560_light_en", QSize(560, 900), kit::Brightness::light, "en", false},
      {"wallet_560_dark_en", QSize(560, 900), kit::Brightness::dark, "en", false},
      {"wallet_560_light_ar", QSize(560, 900), kit::Brightness::light, "ar", false},
      {"wallet_560_dark_ar", QSize(560, 900), kit::Brightness::dark, "ar", false},
      {"wallet_1280_light_ar", QSize(1280, 720), kit::Brightness::light, "ar", false},
      {"wallet_560_light_en_huge_balance", QSize(560, 900), kit::Brightness::light, "en", true},
      {"wallet_560_dark_ar_huge_balance", QSize(560, 900), kit::Brightness::dark, "ar", true},
  };
  for (const Shot& s : shots) {
    // Set in both directions on each pass, so a huge balance from one picture doesn't stay for the
    // next.
    DebugFlags::walletHugeBalance.set(s.huge);
    kit::Navigator* nav = beginWallet(s.brightness, false, s.size);
    // Language and direction are set before the screen is built, so it is created with them. The
    // direction doesn't follow from the language here and is set separately.
    AppLocalizationsScope::nearest(window.get())->setLocalizations(lookupAppLocalizations(AppLocale::fromName(s.locale)));
    window->setLayoutDirection(s.locale == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    WalletScreen* screen = openScreen(nav);
    ASSERT_TRUE(settleUntil([&] { return screen->body() == WalletScreen::Body::content; }));
    // A picture with a card missing would still be saved, so the number of cards is checked first.
    ASSERT_EQ(screen->carousel()->cards().size(), 2);
    shot(s.name);
  }
  // The lists of several unread operations and of invoices.
  invoices << walletInvoice(8, 40);
  kit::Navigator* nav = beginWallet(kit::Brightness::light, false, QSize(560, 900));
  WalletScreen* screen = openScreen(nav);
  screen->notifications()->open(WalletNotificationsSection::TileKind::invoices);
  ASSERT_TRUE(settleUntil([&] { return window->findChild<WalletUnpaidInvoicesScreen*>() != nullptr; }));
  shot("wallet_invoices_list_light");
}

}  // namespace
}  // namespace app::wallet
