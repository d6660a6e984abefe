/*
 * Drives a root view inside a real window and checks how it answers published states, keys,
 * presses and time spent away. The fixture's publish stores a new state in the holder and emits
 * its signal; the root has subscribed through its services, reads the state back and adjusts its
 * navigator, theme, fonts or language, which the tests then inspect. Time comes from a fake clock,
 * so the relock delay passes without waiting. The service locator, shell slots, language notifier
 * and last pointer position are global, so tests that touch them set or clear them around their
 * checks. The last test covers the bootstrap widget without a fixture object.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/app_bootstrap.h"
#include "app/relock_controller.h"
#include "app/root_view.h"
#include "app/startup.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "config/boot_preferences.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/lock/lock_state.h"
#include "ui/shell/shell_slots.h"
#include "ui/shell/startup_splash.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/security/security_flags.h"

namespace {

using app::AppData;
using app::AppState;
using app::RootGateScreen;

// The published state, as AppController holds it.
class StateHolder : public QObject {
  Q_OBJECT
 public:
  AppState state = AppState::initial();
  // The state is stored before the signal goes out, because receivers read it back through the
  // state service. Nothing compares old and new, so publishing an equal state notifies as well.
  void publish(AppState next) {
    state = std::move(next);
    emit changed();
  }
 signals:
  void changed();
};

// The object name is what firstScreen() reports. That the page is a QLabel matters too: the text
// scale test casts it back to check the font of a plain Qt widget.
QWidget* page(const QString& name, QWidget* parent) {
  auto* label = new QLabel(name, parent);
  label->setObjectName(name);
  return label;
}

struct RootViewFixture : ::testing::Test {
  testing_support::FakeClock clock;
  StateHolder holder;
  QStringList themeModes;
  std::unique_ptr<QWidget> window;
  app::RootView* root = nullptr;

  // QApplication keeps references to argc and argv, so they are static and outlive this call. An
  // application that already exists is reused, which lets the bootstrap test call this directly.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "root_view_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  void SetUp() override {
    app::LegacyServiceLocator::reset();
    // The clock is a member of the fixture, so the shared pointer gets a deleter that does
    // nothing; otherwise the locator would delete an object it does not own.
    app::LegacyServiceLocator::registerSingleton<app::Clock>(
        std::shared_ptr<app::Clock>(&clock, [](app::Clock*) {}));
    app::RootViewServices services;
    services.state = [this] { return holder.state; };
    services.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      // Passing the receiver as the connection's context drops the connection when that object is
      // destroyed, so no callback reaches a dead root.
      QObject::connect(&holder, &StateHolder::changed, receiver, std::move(changed));
    };
    services.buildLogin = [](QWidget* c) { return page(QStringLiteral("login"), c); };
    services.buildHome = [](QWidget* c) { return page(QStringLiteral("home"), c); };
    services.buildPinLock = [](QWidget* c) { return page(QStringLiteral("pinLock"), c); };
    services.buildRelock = [](QWidget* c) { return page(QStringLiteral("relock"), c); };
    // Closes the loop a theme shortcut takes: the mode is recorded for the test, then published,
    // and the root sees it as a normal state change.
    services.setThemeMode = [this](QString mode) {
      themeModes << mode;
      AppData data = holder.state.data();
      data.themeMode = mode;
      holder.publish(holder.state.copyWith({.data = data}));
    };
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    // The window owns the root as its child, so the raw pointer is valid until the window is
    // reset. No layout manages the root here, hence the explicit size that matches the window.
    root = new app::RootView(std::move(services), window.get());
    root->resize(800, 600);
    window->show();
  }
  void TearDown() override {
    // The window, and the root with it, goes before the locator is emptied, so services are still
    // registered while the widgets are torn down.
    window.reset();
    app::LegacyServiceLocator::reset();
  }

  // Starts from the held data and replaces just the login flag there, so a theme mode or text
  // scale published earlier survives.
  void publish(bool bootstrapped, bool loggedIn, bool pin, bool unlocked) {
    AppData data = holder.state.data();
    data.isLoggedIn = loggedIn;
    holder.publish(holder.state.copyWith(
        {.data = data, .authBootstrapped = bootstrapped, .appUnlocked = unlocked, .pinConfigured = pin}));
  }
  // The splash is recognised by its type, since it does not come from page() and so carries none
  // of the test names. An empty string means there is no route or its view is not built yet.
  QString firstScreen() const {
    const auto& routes = root->navigator()->routes();
    if (routes.isEmpty() || !routes.first()->view()) return {};
    QWidget* view = routes.first()->view();
    if (qobject_cast<app::StartupSplash*>(view)) return QStringLiteral("splash");
    return view->objectName();
  }
};

// The cases run in sequence on one root, so each also tests the change from the one before.
// Missing bootstrap wins over the other flags, then a missing login; a PIN matters just for a
// signed-in user, and gives "pinLock" while the app is locked.
TEST_F(RootViewFixture, TheGateChoosesTheFirstScreen) {
  EXPECT_EQ(firstScreen(), "splash");
  struct Case {
    bool bootstrapped, loggedIn, pin, unlocked;
    const char* screen;
  } cases[] = {
      {false, true, true, true, "splash"},  {true, false, true, false, "login"},
      {true, true, false, false, "home"},   {true, true, true, false, "pinLock"},
      {true, true, true, true, "home"},     {true, false, false, false, "login"},
  };
  for (const Case& c : cases) {
    publish(c.bootstrapped, c.loggedIn, c.pin, c.unlocked);
    EXPECT_EQ(firstScreen(), c.screen) << c.bootstrapped << c.loggedIn << c.pin << c.unlocked;
    // The gate has to replace its screen; stacking a new one would leave two routes after the
    // first change.
    EXPECT_EQ(root->navigator()->routes().size(), 1);
  }
}

TEST_F(RootViewFixture, AGateChangeReplacesOnlyTheFirstScreen) {
  publish(true, true, false, false);
  auto* pushed = root->navigator()->push(new kit::PageRoute([](QWidget* c) { return page("above", c); }));
  publish(true, true, true, true);  // same screen: nothing is rebuilt
  // A QPointer turns null when the widget is deleted, so the later check works whether the old
  // screen is gone or merely hidden.
  QPointer<QWidget> home = root->navigator()->routes().first()->view();
  publish(true, false, false, false);
  ASSERT_EQ(root->navigator()->routes().size(), 2);
  EXPECT_EQ(firstScreen(), "login");
  EXPECT_EQ(root->navigator()->current(), pushed);
  // Deferred deletions wait for an event loop, and none runs here, so they are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(home && home->isVisible());
}

TEST_F(RootViewFixture, TheThemeFollowsTheSavedModeAndControlShiftZSwitchesIt) {
  publish(true, true, false, false);
  const auto themeOf = [this] { return kit::ThemeData::of(root).isDark(); };
  AppData data = holder.state.data();
  data.themeMode = QStringLiteral("dark");
  holder.publish(holder.state.copyWith({.data = data}));
  EXPECT_TRUE(themeOf());
  // An extra Alt does not stop the shortcut, while the last check shows that leaving out Shift
  // does. Starting from dark, one press records "light".
  EXPECT_TRUE(root->handleGlobalKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
  EXPECT_EQ(themeModes, QStringList{"light"});
  EXPECT_FALSE(themeOf());
  EXPECT_FALSE(root->handleGlobalKey(Qt::Key_Z, Qt::ControlModifier));
}

TEST_F(RootViewFixture, ControlCommaOpensTheSettings) {
  publish(true, true, true, true);
  int opened = 0;
  app::ShellSlots::openAppSettings = [&opened] { ++opened; };
  EXPECT_FALSE(root->handleGlobalKey(Qt::Key_Comma, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_TRUE(root->handleGlobalKey(Qt::Key_Comma, Qt::ControlModifier));
  // The slot is global and its function captures a local counter, so it must be cleared before the
  // test ends. The empty slot also sets up the last check: with no handler, the key is reported as
  // not handled.
  app::ShellSlots::openAppSettings = nullptr;
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(root->handleGlobalKey(Qt::Key_Comma, Qt::ControlModifier));
}

// A press anywhere in the window is the anchor of the next popup menu: a menu
// opened from a button opens below it, not at the window's centre.
TEST_F(RootViewFixture, APopupMenuOpensAtTheButtonThatWasPressed) {
  publish(true, true, false, false);
  // Without this, a press left over from an earlier test could satisfy the check that the root
  // recorded this one.
  kit::LastPointerPosition::reset();
  QWidget* home = root->navigator()->routes().first()->view();
  auto* button = new QPushButton(QStringLiteral("more"), home);
  // Near the right edge of the 800 pixel window: the button spans x 740 to 779, so a menu starting
  // at its left side would have little room and must extend leftwards.
  button->setGeometry(740, 20, 40, 40);
  button->show();
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
  const std::optional<QPointF> pressed = kit::LastPointerPosition::value();
  ASSERT_TRUE(pressed.has_value()) << "the root records presses";
  EXPECT_EQ(*pressed, QPointF(button->mapTo(window.get(), QPoint(20, 20))));
  kit::Route* menu = kit::openDesktopPopupMenu(button, [](QWidget*) -> QWidget* {
    return new kit::AppBottomSheetMenu({kit::AppBottomSheetMenuItem(kit::Icon::search, QStringLiteral("Search"), {})});
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->view() && menu->view()->isVisible(); }, 5000));
  const auto* card = menu->view()->findChild<kit::DesktopPopupMenuCard*>();
  ASSERT_TRUE(card);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible() && card->width() > 0; }, 5000));
  const QRect shown(card->mapTo(window.get(), QPoint(0, 0)), card->size());
  const QRect at(button->mapTo(window.get(), QPoint(0, 0)), button->size());
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge and 2
  // for the gap. With the page at the window's origin, the button ends at row 59 and the card's
  // top is expected at 62, give or take 6.
  EXPECT_NEAR(shown.top(), at.bottom() + 1 + 2, 6) << "below the button";
  EXPECT_LE(shown.right(), window->width() - 8);
  EXPECT_GE(shown.right(), at.right() - 6) << "aligned with the button's end at the window's edge";
  menu->navigator()->pop();
}

TEST_F(RootViewFixture, TheRelockPushesALockThatOnlyAnUnlockRemoves) {
  auto prefs = std::make_shared<testing_support::InMemoryPreferenceStore>();
  app::LegacyServiceLocator::registerSingleton<app::PreferenceStore>(prefs);
  // A delay of 0 leaves just the first second of absence before the lock, which the 1100 ms below
  // exceed.
  testing_support::runTask(prefs->setInt(app::SecurityFlags::kRelockKey, 0));
  publish(true, true, true, true);
  root->relock()->onAway();
  clock.advance(std::chrono::milliseconds(1100));
  ASSERT_EQ(root->navigator()->routes().size(), 2);
  EXPECT_EQ(root->navigator()->current()->view()->objectName(), "relock");
  EXPECT_FALSE(root->navigator()->maybePop());  // Esc and back are refused
  EXPECT_TRUE(root->navigator()->pop(true));    // the lock screen's own unlock
}

// The name is taken by value so that it lives in the coroutine's own frame. It is recorded before
// the throw, so a failing step still appears in the list.
QCoro::Task<> recordStep(QStringList* ran, QString name) {
  *ran << name;
  if (name == "LegacyServiceLocator.configure") throw std::runtime_error("registry failed");
  co_return;
}

TEST_F(RootViewFixture, TheEscChainClosesTheNearestThingFirst) {
  publish(true, true, false, false);
  QStringList ran;
  app::ShellSlots::homeRootEscHandler = [&ran] { ran << "home"; };
  app::ShellSlots::activeChatEscHandler = [&ran] {
    ran << "chat";
    // The handler adds its entry first, so the size is 1 on the first Esc and it reports the key
    // as used. On the second the size is 2, it returns false and the chain moves on to the route.
    return ran.size() == 1;  // the first time the open chat closes its search
  };
  root->navigator()->push(new kit::PageRoute([](QWidget* c) { return page("sheet", c); }));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(ran, QStringList{"chat"});
  EXPECT_EQ(root->navigator()->routes().size(), 2);
  root->handleEscape();  // the chat has nothing more: the route pops
  EXPECT_EQ(root->navigator()->routes().size(), 1);
  root->handleEscape();  // nothing to close anywhere: the home screen's own action
  EXPECT_EQ(ran, (QStringList{"chat", "chat", "chat", "home"}));

  auto* blocked = root->navigator()->push(new kit::PageRoute([](QWidget* c) { return page("relock", c); }));
  // With the blocker in place, Esc must leave this route on top even though the chat handler again
  // declines the key.
  blocked->addPopBlocker(root);
  root->handleEscape();
  EXPECT_EQ(root->navigator()->current(), blocked);
  // Both handlers refer to the local list, so leaving them in the global slots would let a later
  // Esc write to a destroyed object.
  app::ShellSlots::homeRootEscHandler = nullptr;
  app::ShellSlots::activeChatEscHandler = nullptr;
}

TEST_F(RootViewFixture, TheSavedTextScaleReachesTheScreensAndFollowsAChangeAtOnce) {
  publish(true, true, false, false);
  QWidget* home = root->navigator()->routes().first()->view();
  auto* kitLabel = new kit::StyledLabel(QStringLiteral("Settings"), kit::StyledLabel::Role::bodyLarge);
  kitLabel->setParent(home);
  auto* qtLabel = qobject_cast<QLabel*>(home);
  ASSERT_TRUE(qtLabel);
  const QFont appFont = QApplication::font();
  // A font is sized in pixels or in points, and pixelSize() is -1 in the second case. Comparing a
  // scaled font with the application font works as long as both use the same unit.
  const auto sizeOf = [](const QFont& f) { return f.pixelSize() > 0 ? qreal(f.pixelSize()) : f.pointSizeF(); };
  EXPECT_DOUBLE_EQ(kitLabel->resolvedStyle().size, 16);
  const int widthAt1 = kitLabel->sizeHint().width();

  const auto setScale = [this](double scale) {
    AppData data = holder.state.data();
    data.textScale = scale;
    holder.publish(holder.state.copyWith({.data = data}));
  };
  setScale(1.5);  // the same screen, not rebuilt
  EXPECT_EQ(root->navigator()->routes().first()->view(), home);
  // 16 times 1.5 gives 24. The wider size hint then shows that the label measures itself again and
  // does not keep its old width.
  EXPECT_DOUBLE_EQ(kitLabel->resolvedStyle().size, 24);
  EXPECT_GT(kitLabel->sizeHint().width(), widthAt1);
  EXPECT_NEAR(sizeOf(qtLabel->font()), 1.5 * sizeOf(appFont), 0.5);
  setScale(1.0);
  EXPECT_DOUBLE_EQ(kitLabel->resolvedStyle().size, 16);
  EXPECT_EQ(qtLabel->font(), appFont);
}

TEST_F(RootViewFixture, TheChosenLanguageReachesTheScopeAndMirrorsForArabic) {
  app::LocaleNotifier::value.set(QStringLiteral("ar"));
  EXPECT_EQ(app::AppLocalizations::of(root).localeName(), "ar");
  EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
  // A screen reads its texts as it is built, before its route puts it in the window.
  QWidget notYetPlaced;
  // This widget has no parent, so no localizations scope can be found above it and the language
  // has to come from elsewhere.
  EXPECT_EQ(app::textsFor(&notYetPlaced).localeName(), "ar");
  app::LocaleNotifier::value.set(QStringLiteral("ru"));
  EXPECT_EQ(app::AppLocalizations::of(root).localeName(), "ru");
  EXPECT_EQ(window->layoutDirection(), Qt::LeftToRight);
  // The notifier is global; without this the Russian choice would carry over into later tests.
  app::LocaleNotifier::value.set(std::nullopt);
}

TEST(AppBootstrap, TheSplashShowsUntilTheDeferredInitEndsEvenWhenItFails) {
  RootViewFixture::SetUpTestSuite();
  app::AppBootstrap bootstrap([](QWidget* parent) { return page("app", parent); });
  EXPECT_FALSE(bootstrap.ready());
  EXPECT_TRUE(bootstrap.findChild<app::StartupSplash*>());
  bool ready = false;
  QStringList ran;
  auto dispatch = [&ran](const QString& name) { return recordStep(&ran, name); };
  // QCoro tasks start at once and no step here suspends, so the whole run is over when this call
  // returns and the checks need no event loop.
  auto init = app::runDeferredInit(dispatch, [&] {
    ready = true;
    bootstrap.setReady();
  });
  EXPECT_TRUE(ready);
  EXPECT_TRUE(bootstrap.ready());
  // The second step throws and is the last one recorded, yet the ready callback has run: a failed
  // start must not leave the user on the splash.
  EXPECT_EQ(ran, (QStringList{"ProtectedConfig.initForWindows", "LegacyServiceLocator.configure"}));
}

}  // namespace

#include "root_view_test.moc"
