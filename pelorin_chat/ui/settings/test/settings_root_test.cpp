// The settings root offscreen inside a real home: the rows it offers, a
// section in the wide home's chat pane or as a full-screen page, the pane
// remembering its section, Ctrl+comma's cases, a hidden settings tab, and the
// account deletion's steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_update_kit/update_check.h"
#include "pelorin_chat/generated/app_localizations_en.h"
#include "ui/home/chat_pane.h"
#include "ui/home/home_screen.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/settings_root.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/shell_slots.h"
#include "utils/storage/test/foundation_fixture.h"

namespace {

using app::HomeTabId;
using app::SettingsSection;
using app::settings::AppSettingsScreen;
using app::settings::ProfilePaneScreen;
using app::settings::SettingsPaneMemory;
using app::settings::SettingsSectionScreen;
using app::settings::SettingsServices;
using app::test::waitFor;

// Has the signature that both PageRoute and ChatPane::openChat take as a builder, so tests pass
// the function itself where they need a page that is neither the home nor a settings screen.
QWidget* plainPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QStringLiteral("PlainPage"));
  return page;
}

// Works on one mutable AppData. The settings services and the home services read it through
// state() and listen to the same notifier, so the settings root and the home agree on the active
// tab. A test changes `data`, then fires the notifier to make the listeners read again.
class SettingsRootTest : public app::test::FoundationTest {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and to the argv strings for its whole life, so they
    // are static rather than locals of this function.
    static int argc = 1;
    static char name[] = "settings_root_test";
    static char* argv[] = {name};
    // A process can hold one QApplication only, and another suite in the same binary may have made
    // it already. It is never deleted here.
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }

  SettingsRootTest() {
    // The pane memory is static and outlives a test. Without this reset, a section or profile
    // opened by an earlier test would come up where a fresh start is expected.
    SettingsPaneMemory::lastPaneSection.reset();
    SettingsPaneMemory::profileShown = false;
    data.isLoggedIn = true;
    data.homeActiveTab = HomeTabId::chats;
    SettingsServices& s = SettingsServices::installed();
    // `s` refers to the installed object itself. Assigning an empty one drops hooks from
    // elsewhere, and the assignments below then change what the screens will read.
    s = SettingsServices{};
    s.state = [this] { return state(); };
    // objectNameChanged serves as a ready-made change signal, so the fixture needs no QObject
    // class of its own. The receiver is the connection's context: when that screen is deleted, its
    // callback goes with it.
    s.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      QObject::connect(&notifier, &QObject::objectNameChanged, receiver, std::move(changed));
    };
    s.setHomeActiveTab = [this](HomeTabId tab) { setActive(tab); };
  }
  // The window goes first, because the screens in it hold callbacks into this fixture and may
  // still use the services. After that `navigator` and `home` point to deleted widgets, so the
  // application's navigator is cleared as well.
  ~SettingsRootTest() override {
    window.reset();
    SettingsServices::installed() = SettingsServices{};
    app::appNavigator() = nullptr;
  }

  // Built anew on each call, so a change to `data` or `unlocked` is seen at the next read even
  // without a notification. The PIN counts as set throughout, which leaves `unlocked` to decide
  // whether the app is locked.
  app::AppState state() const {
    return app::AppState::initial().copyWith(
        {.data = data, .authBootstrapped = true, .appUnlocked = unlocked, .pinConfigured = true});
  }
  // The data changes before the signal, since listeners read state() at once when it fires. Qt
  // emits objectNameChanged only for a name that differs from the last, so the name is the number
  // of calls so far: "1", then "2". After a test clears the list the count begins again.
  void setActive(HomeTabId tab) {
    activeTabs << tab;
    data.homeActiveTab = tab;
    notifier.setObjectName(QString::number(activeTabs.size()));
  }

  // The home in a window of that size on the window's navigator.
  void start(QSize size) {
    // Owns everything start() builds; the navigator and the home are deleted with it.
    window = std::make_unique<QWidget>();
    window->resize(size);
    navigator = new kit::Navigator(window.get());
    navigator->resize(size);
    // Set before the home is pushed, so code that asks for the application's navigator during the
    // build finds this one and not null.
    app::appNavigator() = navigator;
    app::home::HomeServices services;
    services.state = [this] { return state(); };
    services.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      QObject::connect(&notifier, &QObject::objectNameChanged, receiver, std::move(changed));
    };
    // Tab changes from the home and from the settings services end in the same setActive(), so
    // `activeTabs` holds both in the order they came.
    services.setHomeActiveTab = [this](HomeTabId tab) { setActive(tab); };
    services.buildSettingsTab = [](QWidget* parent) -> QWidget* {
      return new AppSettingsScreen(AppSettingsScreen::Options{.isHomeTab = true}, parent);
    };
    // Fills the chat pane when the settings tab comes up. The wide tests wait for its effect
    // through paneSection().
    services.settingsTabShown = [](QWidget* home) { app::settings::showSettingsPaneContent(home); };
    // The builder holds its own copy of the services, so it doesn't depend on this function's
    // local. It also stores the home, and `home` is null until the route has been built.
    navigator->push(new kit::PageRoute([this, services](QWidget* c) { return home = new app::home::HomeScreen(services, c); }));
    window->show();
    settle();
  }
  // Handling one event may post another, hence several passes. They take about 100 ms at most and
  // end early when the queue is empty, so this doesn't wait for a later timer; use waitFor() for a
  // result that takes time.
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  AppSettingsScreen* root() const { return home->findChild<AppSettingsScreen*>(); }
  // Null when there is no pane, when the pane is empty and when its top page is something else,
  // such as a chat or the profile. A non-null result therefore means that a section is what the
  // pane shows now.
  SettingsSectionScreen* paneSection() const {
    kit::Navigator* pane = home->chatPaneHost();
    return pane && pane->current() ? qobject_cast<SettingsSectionScreen*>(pane->current()->view()) : nullptr;
  }
  QString topName() const { return navigator->current()->name; }

  app::AppData data;
  bool unlocked = true;
  // Each setHomeActiveTab call in order, repeats included, since the start or the last clear(). An
  // empty list proves that nobody asked to change the stored tab.
  QList<HomeTabId> activeTabs;
  QObject notifier;
  std::unique_ptr<QWidget> window;
  kit::Navigator* navigator = nullptr;
  app::home::HomeScreen* home = nullptr;
};

TEST_F(SettingsRootTest, TheRootOffersTheBuiltSectionsAndDebugOnlyToTesters) {
  for (bool tester : {false, true}) {
    // Set before the screen is built, and each turn builds a new screen, so no notification is
    // needed.
    data.accountIsTester = tester;
    AppSettingsScreen screen(AppSettingsScreen::Options{});
    // The expected list is the same for both accounts: sectionRows() leaves the debug section out
    // even when its row exists, so that row is checked on its own through rowFor().
    EXPECT_EQ(screen.sectionRows(),
              (QList<SettingsSection>{SettingsSection::interface, SettingsSection::chat, SettingsSection::permissions,
                                      SettingsSection::notifSounds, SettingsSection::security, SettingsSection::data,
                                      SettingsSection::about}));
    EXPECT_EQ(screen.rowFor(SettingsSection::debug) != nullptr, tester);
  }
  EXPECT_EQ(app::firstShownSection(false), SettingsSection::interface);
  EXPECT_EQ(app::firstShownSection(true), SettingsSection::interface);
}

TEST_F(SettingsRootTest, ThePaneNeverShowsDebugRememberedFromATesterToOthers) {
  // Set before the tab is opened, because the memory is read when the pane is filled. The account
  // isn't marked as a tester, so the remembered section is passed over for the first one.
  SettingsPaneMemory::lastPaneSection = SettingsSection::debug;
  start(QSize(1280, 720));
  home->setTab(HomeTabId::settings);
  ASSERT_TRUE(waitFor([this] { return paneSection() != nullptr; }));
  EXPECT_EQ(paneSection()->section(), SettingsSection::interface);
}

TEST_F(SettingsRootTest, ANewNameReplacesTheProfileRowAlone) {
  data.accountName = QStringLiteral("Alice");
  AppSettingsScreen screen(AppSettingsScreen::Options{});
  screen.resize(400, 700);
  screen.show();
  settle();
  // A QPointer turns null when its widget is deleted, which is how the test tells a row that was
  // replaced from one that was kept.
  const QPointer<QWidget> profile = screen.profileRow();
  const QPointer<QWidget> interface = screen.rowFor(SettingsSection::interface);
  ASSERT_TRUE(profile && interface);
  const QRect profileGeometry = profile->geometry();
  data.accountName = QStringLiteral("Alice Archer");
  // Any name other than the current one fires the signal. The screen then reads the new account
  // name through state().
  notifier.setObjectName(QStringLiteral("renamed"));
  settle();
  // processEvents() outside a running event loop may leave objects given to deleteLater() alive.
  // Asking for this event type by name deletes them now, so the old row's pointer can be checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(profile);
  auto* renamed = qobject_cast<kit::SettingsListRow*>(screen.profileRow());
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->options().trailingText, QStringLiteral("Alice Archer"));
  // The new row must take the old one's exact place; a different rectangle would mean that the
  // list below it had shifted.
  EXPECT_EQ(renamed->geometry(), profileGeometry);
  EXPECT_TRUE(interface);
  // Still the same object, so the rest of the list was not rebuilt.
  EXPECT_EQ(screen.rowFor(SettingsSection::interface), interface.data());
}

TEST_F(SettingsRootTest, WideHomeShowsTheSectionInThePaneAndRemembersIt) {
  start(QSize(1280, 720));
  ASSERT_TRUE(home->wideLayout());
  home->setTab(HomeTabId::settings);
  // Nothing remembered (a fresh start): the first section.
  ASSERT_TRUE(waitFor([this] { return paneSection() != nullptr; }));
  EXPECT_EQ(paneSection()->section(), SettingsSection::interface);
  ASSERT_TRUE(root());
  ASSERT_TRUE(waitFor([this] { return root()->rowSelected(SettingsSection::interface); }));

  // A chat in the pane unmarks the row; the settings tab shown again brings the section back.
  ASSERT_TRUE(app::home::ChatPane::openChat(QStringLiteral("c1"), false, plainPage));
  // The chat is now the pane's top page while the settings tab stays selected, so the mark follows
  // the pane and not the tab.
  ASSERT_TRUE(waitFor([this] { return !root()->rowSelected(SettingsSection::interface); }));
  // Leaving the tab and coming back is what runs settingsTabShown again; the chat would otherwise
  // stay in the pane.
  home->setTab(HomeTabId::chats);
  settle();
  home->setTab(HomeTabId::settings);
  ASSERT_TRUE(waitFor([this] { return paneSection() != nullptr; }));
  EXPECT_EQ(SettingsPaneMemory::lastPaneSection, SettingsSection::interface);

  // The row's tap with the section already shown keeps the same tab and route count.
  const qsizetype routes = navigator->routes().size();
  QTest::mouseClick(root()->rowFor(SettingsSection::interface), Qt::LeftButton);
  settle();
  // On a wide home a row works inside the pane's own navigator. A section opened as a page would
  // raise the window's count by one.
  EXPECT_EQ(navigator->routes().size(), routes);
  EXPECT_TRUE(paneSection());
}

TEST_F(SettingsRootTest, TheProfileRowOpensTheProfileInThePaneOnceAndTheTabBringsItBack) {
  data.accountName = QStringLiteral("Ann");
  // Installed before the home is built. The object name lets the test find this very widget inside
  // the profile page later.
  SettingsServices::installed().profilePaneContent = [] {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ProfileContent"));
    return content;
  };
  start(QSize(1280, 720));
  home->setTab(HomeTabId::settings);
  ASSERT_TRUE(waitFor([this] { return paneSection() != nullptr; }));
  // Looked up afresh on each use, because a change of name replaces the row and a kept pointer
  // would then be dangling.
  const auto profileRow = [this] { return qobject_cast<kit::SettingsListRow*>(root()->profileRow()); };
  ASSERT_TRUE(profileRow());
  EXPECT_EQ(profileRow()->options().trailingText, QStringLiteral("Ann"));
  // The counterpart of paneSection(): null while a section or a chat is on top, so at most one of
  // the two is non-null.
  const auto paneProfile = [this]() -> ProfilePaneScreen* {
    kit::Navigator* pane = home->chatPaneHost();
    return pane && pane->current() ? qobject_cast<ProfilePaneScreen*>(pane->current()->view()) : nullptr;
  };
  QTest::mouseClick(profileRow(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return paneProfile() && profileRow()->options().selected; }));
  EXPECT_TRUE(paneProfile()->findChild<QWidget*>(QStringLiteral("ProfileContent")));
  // The profile takes the mark from the section that was shown before it; one row is marked at a
  // time.
  EXPECT_FALSE(root()->rowSelected(SettingsSection::interface));

  // A second tap while it is shown changes nothing.
  ProfilePaneScreen* shown = paneProfile();
  QTest::mouseClick(profileRow(), Qt::LeftButton);
  settle();
  // The same object means that the page was neither pushed again nor rebuilt.
  EXPECT_EQ(paneProfile(), shown);

  // Another tab and back: the profile again, not the last section.
  home->setTab(HomeTabId::chats);
  settle();
  home->setTab(HomeTabId::settings);
  ASSERT_TRUE(waitFor([&] { return paneProfile() != nullptr; }));

  // A section's row ends it: the tab then brings the section back.
  QTest::mouseClick(root()->rowFor(SettingsSection::chat), Qt::LeftButton);
  ASSERT_TRUE(waitFor([this] { return paneSection() && paneSection()->section() == SettingsSection::chat; }));
  // While this flag is set, the tab brings back the profile rather than the last section, so a tap
  // on a section's row has to clear it.
  EXPECT_FALSE(SettingsPaneMemory::profileShown);

  // The row follows the account's name.
  data.accountName = QStringLiteral("Bob");
  notifier.setObjectName(QStringLiteral("renamed"));
  ASSERT_TRUE(waitFor([&] { return profileRow() && profileRow()->options().trailingText == QStringLiteral("Bob"); }));
}

TEST_F(SettingsRootTest, NarrowTheProfileRowOpensTheAccountSheet) {
  int sheets = 0;
  SettingsServices::installed().openAccountSheet = [&sheets](QWidget*) { ++sheets; };
  start(QSize(500, 800));
  home->setTab(HomeTabId::settings);
  ASSERT_TRUE(waitFor([this] { return root() && root()->isVisible(); }));
  QTest::mouseClick(root()->profileRow(), Qt::LeftButton);
  settle();
  EXPECT_EQ(sheets, 1);
  // The sheet leaves no trace in the pane's memory, so the settings tab wouldn't open the profile
  // in a pane because of it.
  EXPECT_FALSE(SettingsPaneMemory::profileShown);
}

TEST_F(SettingsRootTest, TheSisterAppsOpenTheirSitesAndTheCompanionItsDownloadPage) {
  QList<QUrl> opened;
  SettingsServices::installed().openExternal = [&opened](QUrl url) { opened << url; };
  // The links are set before the list is built, because ourAppsTabs() decides there whether an
  // entry gets an onTap at all.
  kit::setSisterAppLink(kit::SisterApp::tavrel, QStringLiteral("https://tavrel.example/"));
  kit::setSisterAppLink(kit::SisterApp::hushvaneApp, QStringLiteral("https://hushvane.example/app?x=1"));
  kit::setSisterAppLink(kit::SisterApp::crobbet, QString());
  const QList<kit::AppPromoTab> tabs = app::settings::ourAppsTabs(app::AppLocalizationsEn());
  ASSERT_EQ(tabs.size(), 3);
  EXPECT_EQ(tabs[0].app, kit::SisterApp::tavrel);
  EXPECT_EQ(tabs[1].title, QStringLiteral("Hushvane"));
  EXPECT_EQ(tabs[2].title, QStringLiteral("Crobbet"));
  EXPECT_EQ(tabs[0].subtitle, kit::SisterAppPromo::promoSubtitleFor(kit::SisterApp::tavrel, QStringLiteral("en")));
  tabs[0].onTap();
  tabs[1].onTap();
  EXPECT_FALSE(tabs[2].onTap);  // no site: the row is inert
  // The first link opens as it stands. In the second the last path part is swapped and the query
  // kept: /app?x=1 becomes /download?x=1.
  EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://tavrel.example/")),
                                 QUrl(QStringLiteral("https://hushvane.example/download?x=1"))}));
  // The links are shared by the whole process, so the two set above are cleared for the tests that
  // follow.
  for (kit::SisterApp app : {kit::SisterApp::tavrel, kit::SisterApp::hushvaneApp}) kit::setSisterAppLink(app, QString());
}

TEST_F(SettingsRootTest, TheUpdateRowShowsWhileAnUpdateIsKnown) {
  start(QSize(500, 800));
  home->setTab(HomeTabId::settings);
  ASSERT_TRUE(waitFor([this] { return root() && root()->isVisible(); }));
  EXPECT_FALSE(root()->updateRow());
  app::UpdateInfo update;
  update.version = QStringLiteral("1.3.0");
  update.build = 700;
  // The row follows this shared value directly, without the fixture's notifier.
  app::UpdateCheck::available().set(update);
  ASSERT_TRUE(waitFor([this] { return root()->updateRow() != nullptr; }));
  EXPECT_EQ(qobject_cast<kit::SettingsListRow*>(root()->updateRow())->options().trailingText, QStringLiteral("1.3.0"));
  // Takes the row away again and also leaves no known update behind for later tests, since the
  // value outlives this one.
  app::UpdateCheck::available().set(std::nullopt);
  ASSERT_TRUE(waitFor([this] { return root()->updateRow() == nullptr; }));
}

TEST_F(SettingsRootTest, NarrowHomeOpensTheSectionAsAPage) {
  start(QSize(500, 800));
  home->setTab(HomeTabId::settings);
  ASSERT_TRUE(waitFor([this] { return root() && root()->isVisible(); }));
  QTest::mouseClick(root()->rowFor(SettingsSection::security), Qt::LeftButton);
  // The home and the section's page.
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
  EXPECT_EQ(topName(), "settings-section");
  // The route carries the section as an int, so it can be recognized without looking into its
  // view.
  EXPECT_EQ(navigator->current()->arguments.toInt(), int(SettingsSection::security));
  // findChild() searches descendants only, so the second check covers a view that is the section
  // screen itself.
  EXPECT_TRUE(navigator->current()->view()->findChild<SettingsSectionScreen*>() ||
              qobject_cast<SettingsSectionScreen*>(navigator->current()->view()));
}

TEST_F(SettingsRootTest, ControlCommaCases) {
  // Wide: a sheet over the home closes and the settings tab is selected.
  start(QSize(1280, 720));
  kit::openAppConfirmBottomSheet(home, QStringLiteral("No"), QStringLiteral("Yes"), kit::Icon::infoOutline,
                                 QStringLiteral("Sure?"));
  // The sheet is a route of its own above the home.
  ASSERT_EQ(navigator->routes().size(), 2);
  app::settings::openAppSettingsScreen();
  settle();
  EXPECT_EQ(navigator->routes().size(), 1);
  // Exactly one request, so closing the sheet and choosing the tab doesn't set the tab twice.
  EXPECT_EQ(activeTabs, QList<HomeTabId>{HomeTabId::settings});
  ASSERT_TRUE(waitFor([this] { return paneSection() != nullptr; }));

  // Wide: an opaque page above the home stays and gets "/settings" on top, once.
  navigator->push(new kit::PageRoute(plainPage));
  app::settings::openAppSettingsScreen();
  settle();
  // The home, the plain page and the settings page; the page that covers the home was not closed.
  ASSERT_EQ(navigator->routes().size(), 3);
  EXPECT_EQ(topName(), "/settings");
  app::settings::openAppSettingsScreen();
  // The top route is already "/settings", so the call adds nothing; a second push would make four.
  EXPECT_EQ(navigator->routes().size(), 3);

  // Locked: nothing.
  navigator->popUntilFirst();
  settle();
  // Needs no notification, because the call below reads state() for itself.
  unlocked = false;
  // Emptied after the earlier steps, and the tab is put back to chats, so any request made while
  // locked would show up as an entry.
  activeTabs.clear();
  data.homeActiveTab = HomeTabId::chats;
  navigator->push(new kit::PageRoute(plainPage));
  app::settings::openAppSettingsScreen();
  // Still the home and the plain page. Going back to the home would leave one route and pushing
  // the settings would make three, so either action would be noticed.
  EXPECT_EQ(navigator->routes().size(), 2);
  EXPECT_TRUE(activeTabs.isEmpty());
}

TEST_F(SettingsRootTest, NarrowControlCommaPushesTheSettingsPage) {
  start(QSize(500, 800));
  app::settings::openAppSettingsScreen();
  settle();
  // A narrow home gets the settings as a page above it, even with nothing covering it, and its
  // active tab stays as it was.
  ASSERT_EQ(navigator->routes().size(), 2);
  EXPECT_EQ(topName(), "/settings");
  EXPECT_TRUE(activeTabs.isEmpty());
}

TEST_F(SettingsRootTest, AHiddenSettingsTabIsAskedForInstead) {
  // The order leaves the settings out, which is what hides the tab. It must be set before start()
  // builds the home.
  data.homeTabsOrder = {HomeTabId::chats, HomeTabId::contacts};
  start(QSize(1280, 720));
  app::settings::activateSettingsTab();
  settle();
  // The stored tab isn't touched: the home shows the settings through its override alone.
  EXPECT_TRUE(activeTabs.isEmpty());
  EXPECT_EQ(home->menuOverride(), HomeTabId::settings);
  EXPECT_EQ(home->shownTab(), HomeTabId::settings);
}

// Runs the real menu, confirmation and sheets, with the account calls replaced by coroutines that
// note their names in `steps`.
class AccountDeletionTest : public SettingsRootTest {
 protected:
  // Runs after the base constructor, which has just installed fresh services, so these hooks add
  // to those. The base destructor removes them.
  AccountDeletionTest() {
    SettingsServices& s = SettingsServices::installed();
    s.deleteAllPelorinContacts = [this]() -> QCoro::Task<> {
      steps << "contacts";
      co_return;
    };
    s.deleteHistory = [this]() -> QCoro::Task<> {
      steps << "history";
      // The step is noted before the throw, so "history" is listed even when it fails. The
      // exception is kept in the task and thrown again where the deletion awaits it, and its text
      // ends up as the error sheet's message.
      if (historyFails) throw std::runtime_error("no connection");
      co_return;
    };
    s.logout = [this]() -> QCoro::Task<> {
      steps << "logout";
      co_return;
    };
    // The request is noted before the sheet opens, so a test can check it while the sheet is up.
    // Awaiting the real sheet holds the caller back until it is closed.
    s.showError = [this](QWidget* context, kit::ApiErrorSheetRequest request) -> QCoro::Task<> {
      errors << request;
      auto sheet = kit::showApiErrorBottomSheet(context, request);
      co_await sheet;
    };
  }
  // Compares the whole text, so a label that merely contains it doesn't count.
  static bool labelShown(QWidget* view, const QString& text) {
    for (auto* label : view->findChildren<kit::StyledLabel*>()) {
      if (label->text() == text) return true;
    }
    return false;
  }
  // Opens the menu, picks the deletion and confirms; leaves the result sheet open.
  void deleteAccount() {
    start(QSize(500, 800));
    app::settings::openAppSettingsScreen();
    settle();
    // The settings screen may be inside the route's view or be the view itself; both are tried.
    auto* screen = navigator->current()->view()->findChild<AppSettingsScreen*>();
    if (!screen) screen = qobject_cast<AppSettingsScreen*>(navigator->current()->view());
    ASSERT_TRUE(screen);
    auto menu = screen->showSettingsMenu();
    // The home, the settings page and the menu.
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 3; }));
    // The popped value is the menu's result, the same as a tap on that item would give.
    navigator->pop(QStringLiteral("delete_account"));
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 3; }));  // the confirmation
    navigator->pop(true);
    // Two steps are noted whether or not the history call fails, so this wait fits both tests. The
    // third route is then the result sheet or the error sheet.
    ASSERT_TRUE(waitFor([this] { return steps.size() >= 2 && navigator->routes().size() == 3; }));
    settle();
  }
  QStringList steps;
  QList<kit::ApiErrorSheetRequest> errors;
  bool historyFails = false;
};

TEST_F(AccountDeletionTest, StepsInOrderThenTheResultSheetAndBackToTheFirstRoute) {
  deleteAccount();
  EXPECT_EQ(steps, (QStringList{"contacts", "history", "logout"}));
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(labelShown(navigator->current()->view(), QStringLiteral("Your account data has been deleted.")));
  navigator->pop();  // closes the result sheet
  // From three routes to one: closing the result sheet also takes the settings page away, leaving
  // the home.
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 1; }));
}

TEST_F(AccountDeletionTest, AFailedHistoryCallSkipsTheSignOutAndShowsTheErrorSheet) {
  // Read when the hook runs, so it has to be set before the deletion starts.
  historyFails = true;
  deleteAccount();
  EXPECT_EQ(steps, (QStringList{"contacts", "history"}));
  ASSERT_EQ(errors.size(), 1);
  // The title names the call that failed, not the deletion as a whole.
  EXPECT_EQ(errors[0].title, QStringLiteral("DeleteHistory"));
  EXPECT_EQ(errors[0].message, QStringLiteral("no connection"));
  // The error sheet, not the success sheet; closing it leaves the settings page.
  ASSERT_EQ(navigator->routes().size(), 3);
  EXPECT_FALSE(labelShown(navigator->current()->view(), QStringLiteral("Your account data has been deleted.")));
  navigator->pop();
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
  settle();
  EXPECT_EQ(topName(), QStringLiteral("/settings"));
}

}  // namespace
