// The interface section offscreen: the value texts of its rows (an unknown
// theme and language, two decimals of the text size, the tab counts with and
// without the wallet tab), the theme sheet's check mark (none for an unknown
// mode), and the language and theme sheets with what a pick sets: the UI
// language, the server client's language and the session's LCID.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "config/boot_preferences.h"
#include "config/debug_flags.h"
#include "localization/localization_provider.h"
#include "services/desktop/desktop_tray.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/interface_section.h"
#include "ui/settings/settings_services.h"
#include "utils/storage/test/foundation_fixture.h"

namespace {

using app::HomeTabId;
using app::settings::InterfaceSection;
using app::settings::SettingsServices;
using app::test::waitFor;

// Runs the interface section and its two choice sheets on a fake app state. A test edits `data`,
// which the installed state callback wraps in a new AppState at each call, and calls publish()
// when a live section has to notice the change. Picks come back the other way, as text lines in
// `calls`. The sheets open over a blank first page, so a route count of 2 means a sheet is open
// and 1 that it is closed. The locale, the wallet flag and the installed services are
// process-wide, so both the constructor and the destructor reset them.
class InterfaceSectionTest : public app::test::FoundationTest {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so these are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "interface_section_test";
    static char* argv[] = {name};
    // Qt allows one application object per process, so one that already exists is reused.
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  InterfaceSectionTest() {
    app::LocaleNotifier::value.set(std::nullopt);
    app::DebugFlags::walletsAvailable.set(false);
    SettingsServices& s = SettingsServices::installed();
    s = SettingsServices{};
    // Reads `data` at the time of the call, so a test may still change it after construction.
    s.state = [this] { return app::AppState::initial().copyWith({.data = data}); };
    s.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      // The receiver is the connection's context object: Qt drops the connection when a section
      // dies, and the callback cannot run on a deleted one.
      QObject::connect(&notifier, &QObject::objectNameChanged, receiver, std::move(changed));
    };
    s.setThemeMode = [this](QString mode) { calls << "theme " + mode; };
    s.assignSessionLocale = [this](qint64 lcid) { calls << QStringLiteral("lcid %1").arg(lcid); };
    window.resize(500, 800);
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    // The blank page stays below the sheets and gives them, through page(), the view they are
    // opened from.
    navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    window.show();
  }
  ~InterfaceSectionTest() override {
    // The installed callbacks capture this fixture, so they are dropped before it goes away.
    SettingsServices::installed() = SettingsServices{};
    app::LocaleNotifier::value.set(std::nullopt);
    app::DebugFlags::walletsAvailable.set(false);
  }
  // Builds a new section for each call, so the text follows the current data and flags without a
  // publish(). A missing row, or one of another class, gives "(no row)", which fails the
  // comparison with a readable text instead of a null access.
  QString value(const char* row) {
    InterfaceSection section;
    auto* r = qobject_cast<kit::SettingsListRow*>(section.rowNamed(QString::fromLatin1(row)));
    return r ? r->options().trailingText : QStringLiteral("(no row)");
  }
  QWidget* page() { return navigator->current()->view(); }

  // objectNameChanged is emitted only when the name differs, so each call makes it longer: "+",
  // then "++".
  void publish() { notifier.setObjectName(notifier.objectName() + QStringLiteral("+")); }

  app::AppData data;
  QObject notifier;  // its name change is the state's change signal
  QStringList calls;
  QWidget window;
  kit::Navigator* navigator = nullptr;
};

TEST_F(InterfaceSectionTest, RowValues) {
  data.themeMode = QStringLiteral("sepia");
  data.textScale = 1.1;
  // A locale that is set but unknown to the row reads English; only an unset one reads System, as
  // the last language check here shows.
  app::LocaleNotifier::value.set(QStringLiteral("de"));
  EXPECT_EQ(value("InterfaceRow_theme"), QStringLiteral("System"));
  EXPECT_EQ(value("InterfaceRow_language"), QStringLiteral("English"));
  EXPECT_EQ(value("InterfaceRow_textSize"), QStringLiteral("x1.10"));
  data.themeMode = QStringLiteral("dark");
  app::LocaleNotifier::value.set(QStringLiteral("ru"));
  EXPECT_EQ(value("InterfaceRow_theme"), QStringLiteral("Dark"));
  EXPECT_EQ(value("InterfaceRow_language"), QStringLiteral("Russian"));
  app::LocaleNotifier::value.set(std::nullopt);
  EXPECT_EQ(value("InterfaceRow_language"), QStringLiteral("System"));

  // Every tab shown with the profile: the wallet tab counts only while it is available.
  data.homeTabsOrder = {HomeTabId::calls, HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings, HomeTabId::wallet};
  data.homeProfileTabEnabled = true;
  // Four tabs of the order plus the profile make 5. The wallet tab stands in the order too, but
  // counts on neither side while wallets are unavailable.
  EXPECT_EQ(value("InterfaceRow_tabs"), QStringLiteral("5 / 5"));
  data.homeTabsOrder.removeAll(HomeTabId::wallet);
  app::DebugFlags::walletsAvailable.set(true);
  // The wallet tab is now available but not in the order, so it raises only the total: 5 shown of
  // 6.
  EXPECT_EQ(value("InterfaceRow_tabs"), QStringLiteral("5 / 6"));
}

TEST_F(InterfaceSectionTest, AStateChangeReplacesOnlyTheRowsWhoseValuesChanged) {
  data.textScale = 1.0;
  InterfaceSection section;
  section.resize(480, 600);
  section.show();
  QApplication::processEvents();
  // A QPointer turns null when its widget is deleted, which tells a row that was kept from one
  // that was built anew.
  const QPointer<QWidget> theme = section.rowNamed(QStringLiteral("InterfaceRow_theme"));
  const QPointer<QWidget> size = section.rowNamed(QStringLiteral("InterfaceRow_textSize"));
  ASSERT_TRUE(theme && size);
  // Taken after the events ran, so that the layout has placed the rows.
  const int sizeTop = size->geometry().top();
  data.textScale = 1.2;
  publish();
  QApplication::processEvents();
  // processEvents() does not deliver deferred deletions, so they are sent here; otherwise a row
  // dropped with deleteLater() would still exist at the check below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(section.rowNamed(QStringLiteral("InterfaceRow_theme")), theme.data());
  EXPECT_FALSE(size);
  auto* replaced = qobject_cast<kit::SettingsListRow*>(section.rowNamed(QStringLiteral("InterfaceRow_textSize")));
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->options().trailingText, QStringLiteral("x1.20"));
  EXPECT_EQ(replaced->geometry().top(), sizeTop);  // where the old row stood
  // A change the rows do not show keeps them all.
  data.accountName = QStringLiteral("Someone else");
  publish();
  EXPECT_EQ(section.rowNamed(QStringLiteral("InterfaceRow_textSize")), replaced);
}

TEST_F(InterfaceSectionTest, TheTrayRowFollowsTheTraySwitch) {
  app::desktop::DesktopTraySettings::enabled.set(false);
  InterfaceSection section;
  // Looks the switch up at each use, because a change may replace the row and leave a stored
  // pointer dangling.
  const auto toggle = [&section] {
    return qobject_cast<QAbstractButton*>(section.rowNamed(QStringLiteral("InterfaceRow_trayIcon_switch")));
  };
  ASSERT_TRUE(toggle());
  EXPECT_FALSE(toggle()->isChecked());
  app::desktop::DesktopTraySettings::enabled.set(true);
  ASSERT_TRUE(waitFor([&] { return toggle() && toggle()->isChecked(); }));
}

TEST_F(InterfaceSectionTest, ThemeSheetStoresOnlyAPick) {
  // The invalid QVariant stands for a sheet closed without a pick. `calls` is not cleared between
  // the rounds, so anything stored by the first would show beside "theme dark" at the end.
  for (const QVariant& answer : {QVariant(), QVariant(QStringLiteral("dark"))}) {
    auto sheet = app::settings::showThemeSheet(page());
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
    navigator->pop(answer);
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 1; }));
    // Lets what the closing sheet has posted run before the next round or the final check.
    QApplication::processEvents();
  }
  EXPECT_EQ(calls, QStringList{"theme dark"});
}

// The rows of the open choice sheet that draw the check mark (the primary
// colour in the mark's square at the row's end).
QList<int> markedRows(QWidget* sheet) {
  auto* list = sheet->findChild<QWidget*>(QStringLiteral("ChoiceList"));
  // -1 is no row number, so a missing list cannot pass for a list without a mark, which gives an
  // empty result.
  if (!list) return {-1};
  const QImage image = list->grab().toImage();
  // The grabbed image is in device pixels while the geometry is in logical ones: at a ratio of 2,
  // logical x 10 is read at pixel 20.
  const qreal scale = image.devicePixelRatio();
  const QColor primary = kit::AppColors::primaryOf(list);
  QList<int> marked;
  // Rows are taken to be 48 high, so a list of height 144 gives rows 0, 1 and 2.
  for (int row = 0; row * 48 < list->height(); ++row) {
    // A 24 pixel square ending 16 before the right edge and centred in the row, as (48 - 24) / 2
    // is 12. For row 2 it covers y from 108 to 131.
    const QRect mark = QRect(list->width() - 40, row * 48 + 12, 24, 24);
    int inked = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y) {
      for (int x = mark.left(); x <= mark.right(); ++x) {
        const QColor c = image.pixelColor(int(x * scale), int(y * scale));
        // The comparison covers the whole sum and adds 0 or 1. Channel differences of 5, 10 and 10
        // make 25, so that pixel counts; 10, 10 and 10 make 30, and it does not.
        inked += std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                     std::abs(c.blue() - primary.blue()) < 30;
      }
    }
    // The square has 576 pixels; asking for more than 10 keeps a few stray ones of a similar
    // colour from counting as a mark.
    if (inked > 10) marked << row;
  }
  return marked;
}

TEST_F(InterfaceSectionTest, TheThemeSheetMarksTheStoredModeAndNoneForAnUnknownOne) {
  const struct {
    const char* mode;
    // The numbers are row positions in the sheet: System is row 0 and Dark row 2. "sepia" marks
    // nothing, although the section's row reads System for it.
    QList<int> marked;
  } cases[] = {{"dark", {2}}, {"system", {0}}, {"sepia", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    data.themeMode = QString::fromLatin1(c.mode);
    auto sheet = app::settings::showThemeSheet(page());
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
    QWidget* shown = navigator->current()->view();
    // The route count does not tell whether the list is there yet, so the pixels are read only
    // once it exists and is visible.
    ASSERT_TRUE(waitFor([shown] { return shown->findChild<QWidget*>(QStringLiteral("ChoiceList")) &&
                                         shown->findChild<QWidget*>(QStringLiteral("ChoiceList"))->isVisible(); }));
    EXPECT_EQ(markedRows(shown), c.marked);
    navigator->pop();
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 1; }));
    QApplication::processEvents();
  }
}

TEST_F(InterfaceSectionTest, LanguagePicksSetTheUiTheServerClientAndTheSession) {
  // The stub's callback supplies "tr" as the system language, which is why the System pick below
  // must give the session Turkish.
  auto provider = std::make_shared<app::LocalizationProviderStub>([] { return QStringLiteral("tr"); });
  app::LegacyServiceLocator::registerSingleton<app::LocalizationProvider>(provider);
  // One pick and what it must lead to. `code` is the value expected in both the locale notifier
  // and the provider, with nullopt for following the system; the session has no such state and
  // needs a concrete language.
  struct Case {
    QString pick;
    std::optional<QString> code;
    app::Language session;
  };
  const Case cases[] = {
      {QStringLiteral("ru"), QStringLiteral("ru"), app::Language::russian},
      {QString(), std::nullopt, app::Language::turkish},  // System: the system language's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick.toStdString());
    // Emptied before the sheet opens, so that the wait below ends on this round's call and not on
    // the previous one's.
    calls.clear();
    auto sheet = app::settings::showLanguageSheet(page());
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
    // The System pick is a valid QVariant that holds an empty QString. It differs from the pop()
    // without a value further down, which must change nothing.
    navigator->pop(QVariant(c.pick));
    // The session call is the sign that the pick was handled; the locale and the provider's code
    // must be set by then.
    ASSERT_TRUE(waitFor([this] { return !calls.isEmpty(); }));
    EXPECT_EQ(app::LocaleNotifier::value.value(), c.code);
    EXPECT_EQ(provider->languageCode, c.code);
    // Comparing the whole list also shows that the session was set once and that no theme was
    // stored.
    EXPECT_EQ(calls, QStringList{QStringLiteral("lcid %1").arg(app::lcid(c.session))});
  }
  // Closed without a pick: nothing changes.
  calls.clear();
  auto sheet = app::settings::showLanguageSheet(page());
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2; }));
  navigator->pop();
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 1; }));
  QApplication::processEvents();
  EXPECT_TRUE(calls.isEmpty());
  // The System pick of the last round left the locale unset, and it must still be so.
  EXPECT_EQ(app::LocaleNotifier::value.value(), std::nullopt);
}

}  // namespace
