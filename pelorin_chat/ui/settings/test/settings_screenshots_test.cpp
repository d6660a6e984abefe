// Screenshots of the settings for people to look at, light and dark: the
// wide home with the settings root and the security section in its pane (a
// PIN set), the security section as a narrow page (no PIN), and the text
// size sheet with the chat switch, the interface section and its language and
// theme sheets in English and Arabic, written to
// $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QVBoxLayout>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/update_sheet.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "stub_hv.h"
#include "ui/home/home_screen.h"
#include "ui/settings/chat_section.h"
#include "ui/settings/hv_app_rows.h"
#include "ui/settings/interface_section.h"
#include "ui/settings/settings_root.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/text_scale_sheet.h"
#include "ui/settings/update_road.h"
#include "ui/shell/shell_slots.h"
#include "utils/storage/test/foundation_fixture.h"

using namespace app;

namespace {

// Each picture gets a window of its own. The images aren't compared with anything; what can fail
// here is a count of routes or widgets, or the saving of a file. Only the plain pages and sheets
// go through sectionWindow() and save(), while shoot() builds the home or a pushed security page.
class SettingsScreenshots : public test::FoundationTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "settings_screenshots";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  // shoot() leaves the application's navigator pointing into a window that is gone when it
  // returns, so the pointer is cleared here along with the services.
  ~SettingsScreenshots() override {
    settings::SettingsServices::installed() = settings::SettingsServices{};
    appNavigator() = nullptr;
  }

  // mkpath() also succeeds when the directory exists, so this can be called for every picture.
  static QString shotDir() {
    const QString dir =
        qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/settings_shots"));
    QDir().mkpath(dir);
    return dir;
  }
  static void save(QWidget& window, const QString& name) {
    // Keeps handling events for the full 400 ms instead of stopping at an empty queue, so timers
    // that fire and repaints that come within that time are in the picture.
    QDeadlineTimer settle(400);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // grab() renders the widget itself, so nothing on the real screen can cover it.
    const QImage image = window.grab().toImage();
    const QString path = shotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    // ASSERT_TRUE returns from this function only, which is why it returns void; the calling test
    // goes on to its next picture.
    ASSERT_TRUE(image.save(path)) << path.toStdString();
  }

  // A window in the language and brightness, its navigator showing one section's screen.
  static kit::Navigator* sectionWindow(QWidget& window, QSize size, const char* language, kit::Brightness brightness,
                                       SettingsSection section) {
    window.resize(size);
    // The theme, the texts and the direction are set before the push, so the section finds them
    // when it is built.
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
    new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(QString::fromLatin1(language))));
    // Child widgets inherit the window's direction, so setting it here mirrors the whole page.
    if (QString::fromLatin1(language) == QLatin1String("ar")) window.setLayoutDirection(Qt::RightToLeft);
    auto* navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(
        new kit::PageRoute([section](QWidget* c) { return new settings::SettingsSectionScreen(section, c); }));
    window.show();
    return navigator;
  }

  void shoot(const QString& name, QSize size, kit::Brightness brightness, bool pin, bool inHome,
             const char* language = "en") {
    const QString dir =
        qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/settings_shots"));
    QDir().mkpath(dir);
    AppData data;
    data.isLoggedIn = true;
    data.homeActiveTab = HomeTabId::settings;
    // One fixed snapshot, held by value in the hooks below. They stay installed after this
    // function returns, so a reference to a local would dangle.
    const AppState state =
        AppState::initial().copyWith({.data = data, .authBootstrapped = true, .appUnlocked = true, .pinConfigured = pin});
    settings::SettingsServices::installed().state = [state] { return state; };
    // The pane shows the security section (the first row is the permissions one).
    settings::SettingsPaneMemory::lastPaneSection = SettingsSection::security;
    QWidget window;
    window.resize(size);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
    auto* scope =
        new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(QString::fromLatin1(language))));
    // Screens built before their route places them read the application's texts, as in the program.
    setGlobalL10nContext(scope);
    if (QString::fromLatin1(language) == QLatin1String("ar")) window.setLayoutDirection(Qt::RightToLeft);
    auto* navigator = new kit::Navigator(&window);
    navigator->resize(size);
    appNavigator() = navigator;
    // In the home, the section reaches the pane through settingsTabShown and the remembered
    // section; otherwise it is pushed as a page.
    if (inHome) {
      home::HomeServices services;
      services.state = [state] { return state; };
      services.buildSettingsTab = [](QWidget* parent) -> QWidget* {
        return new settings::AppSettingsScreen(settings::AppSettingsScreen::Options{.isHomeTab = true}, parent);
      };
      services.settingsTabShown = [](QWidget* home) { settings::showSettingsPaneContent(home); };
      navigator->push(new kit::PageRoute([services](QWidget* c) { return new home::HomeScreen(services, c); }));
    } else {
      // A blank first route lies below the section, so the section is a page that can be left,
      // unlike in sectionWindow(), where it is the first route.
      navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
      navigator->push(new kit::PageRoute(
          [](QWidget* c) { return new settings::SettingsSectionScreen(SettingsSection::security, c); }));
    }
    window.show();
    QDeadlineTimer settle(400);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // A narrow home has no pane: the root alone.
    const bool narrowHome = inHome && size.width() < 800;
    // One section in the wide home's pane or as the pushed page, and none in a narrow home. The
    // settings root is there only in the home.
    EXPECT_EQ(window.findChildren<settings::SettingsSectionScreen*>().size(), narrowHome ? 0 : 1) << name.toStdString();
    EXPECT_EQ(window.findChildren<settings::AppSettingsScreen*>().size(), inHome ? 1 : 0) << name.toStdString();
    const QImage image = window.grab().toImage();
    // The scope belongs to this window, which goes when the function returns. Cleared before the
    // ASSERT below, which may return early.
    setGlobalL10nContext(nullptr);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
  }
};

TEST_F(SettingsScreenshots, TextScaleSheet) {
  AppData data;
  data.textScale = 1.15;
  TextScalePorts ports;
  // The only port filled in: the sheet is shown and photographed, but nothing in it is operated.
  ports.data = [data] { return data; };
  for (const char* language : {"en", "ar"}) {
    for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
      QWidget window;
      window.resize(560, 720);
      kit::ThemeData::install(&window, kit::ThemeData::forBrightness(b));
      const AppLocale locale = AppLocale::fromName(QString::fromLatin1(language));
      new AppLocalizationsScope(&window, lookupAppLocalizations(locale));
      if (QString::fromLatin1(language) == QLatin1String("ar")) window.setLayoutDirection(Qt::RightToLeft);
      auto* navigator = new kit::Navigator(&window);
      navigator->resize(window.size());
      // The sheet needs a page to open from; a blank one keeps everything else out of the picture.
      navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
      window.show();
      ASSERT_TRUE(showTextScaleSheet(navigator->current()->view(), ports, {.showChatToggle = true}));
      save(window, QStringLiteral("settings_text_scale_sheet_%1%2")
                       .arg(QString::fromLatin1(language), b == kit::Brightness::dark ? "_dark" : "_light"));
      // Checked after the picture is saved, so there is an image to look at even when the count is
      // wrong.
      EXPECT_EQ(window.findChildren<TextScaleSheet*>().size(), 1);
    }
  }
}

TEST_F(SettingsScreenshots, InterfaceSectionAndItsSheets) {
  AppData data;
  data.textScale = 1.1;
  data.themeMode = QStringLiteral("dark");
  const AppState state = AppState::initial().copyWith({.data = data});
  // Set once for all twelve pictures: two languages, two brightnesses and three views each.
  settings::SettingsServices::installed().state = [state] { return state; };
  for (const char* language : {"en", "ar"}) {
    for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
      const QString suffix = QStringLiteral("_%1%2").arg(QString::fromLatin1(language),
                                                          b == kit::Brightness::dark ? "_dark" : "_light");
      // 0 is the section alone, 1 adds the language sheet and 2 the theme sheet. The same index
      // picks the file name below, so the two must stay in step.
      for (int sheet = 0; sheet < 3; ++sheet) {
        QWidget window;
        kit::Navigator* navigator = sectionWindow(window, QSize(560, 720), language, b, SettingsSection::interface);
        QWidget* page = navigator->current()->view();
        // Empty for the plain section. Otherwise it holds the sheet's task while the picture is
        // taken.
        std::optional<QCoro::Task<>> open;
        if (sheet == 1) open.emplace(settings::showLanguageSheet(page));
        if (sheet == 2) open.emplace(settings::showThemeSheet(page));
        const char* names[] = {"settings_interface_section", "settings_language_sheet", "settings_theme_sheet"};
        save(window, QString::fromLatin1(names[sheet]) + suffix);
        // The section alone is one route, and an open sheet is a second.
        EXPECT_EQ(navigator->routes().size(), sheet == 0 ? 1 : 2);
        while (navigator->routes().size() > 1) navigator->pop();
        // Lets whatever the closed sheet has posted run while the window and its page still exist.
        QApplication::processEvents();
      }
    }
  }
}

// An installer that stays in the stage it is told.
class StagedInstaller : public kit::UpdateInstaller {
 public:
  // The order matters: the test below casts its shot number minus two to this type, so a new stage
  // in the middle would shift the pictures against their names.
  enum class Stage { downloading, ready, failed };
  explicit StagedInstaller(Stage stage) : _stage(stage) {}
  // Agrees with the byte counts below, 42 of 100; change the three together so that the sheet
  // doesn't contradict itself.
  std::optional<double> progress() const override { return 0.42; }
  qint64 receivedBytes() const override { return 42 * 1024 * 1024; }
  std::optional<qint64> totalBytes() const override { return 100 * 1024 * 1024; }
  // While downloading, it sleeps for an hour on the kit's clock, far longer than a picture takes,
  // so the sheet stays in that stage. Otherwise it ends at once: true leads to the ready stage,
  // false to the failed one.
  QCoro::Task<bool> download() override {
    if (_stage == Stage::downloading) {
      app::Clock::SleepAwaiter never = kit::kitClock().sleep(std::chrono::hours(1));
      co_await never;
    }
    co_return _stage == Stage::ready;
  }
  void cancel() override {}
  // Ends at once without exiting, so the test process lives on even if this is called.
  QCoro::Task<> installAndExit() override { co_return; }

 private:
  Stage _stage;
};

TEST_F(SettingsScreenshots, AboutSectionAndTheUpdateSheets) {
  UpdateInfo update;
  update.version = QStringLiteral("1.3.0");
  update.build = 700;
  update.date = QStringLiteral("2026-12-04");
  update.notes = {QStringLiteral("Faster chat opening"), QStringLiteral("Print in Chinese, Japanese and Korean")};
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    // 0 is the section, 1 the offer, and 2 to 4 the install sheet in its three stages; with two
    // brightnesses that makes ten pictures.
    for (int shot = 0; shot < 5; ++shot) {
      QWidget window;
      kit::Navigator* navigator = sectionWindow(window, QSize(560, 760), "en", b, SettingsSection::about);
      QWidget* page = navigator->current()->view();
      // Two variables, because the two sheets' tasks have different result types. At most one is
      // filled in a turn.
      std::optional<QCoro::Task<bool>> offer;
      std::optional<QCoro::Task<>> install;
      if (shot == 1) offer.emplace(settings::showUpdateOfferSheet(page, update, QStringLiteral("Install")));
      if (shot >= 2) {
        // Shot 2 gives downloading, 3 ready and 4 failed.
        const auto stage = StagedInstaller::Stage(shot - 2);
        // The last argument writes sizes: shifting by 20 bits divides by 1024 * 1024 and drops the
        // rest, so the stub's 42 * 1024 * 1024 bytes read "42 MB".
        install.emplace(kit::showAppUpdateInstallSheet(page, std::make_shared<StagedInstaller>(stage),
                                                       [](QWidget*) -> QCoro::Task<> { co_return; },
                                                       settings::updateInstallTexts(page, update),
                                                       [](qint64 bytes) { return QString::number(bytes >> 20) + " MB"; }));
      }
      const char* names[] = {"settings_about_section", "settings_update_offer", "settings_update_downloading",
                             "settings_update_ready", "settings_update_failed"};
      save(window, QString::fromLatin1(names[shot]) + suffix);
      // The name in the message tells which of the five failed, since they share this line.
      EXPECT_EQ(navigator->routes().size(), shot == 0 ? 1 : 2) << names[shot];
      while (navigator->routes().size() > 1) navigator->pop();
      QApplication::processEvents();
    }
  }
}

TEST_F(SettingsScreenshots, ChatSection) {
  AppData data;
  data.useCustomChatTextScale = true;
  // Takes effect together with the flag above, which says that chats have a size of their own.
  data.chatTextScale = 1.2;
  // Two words, so that the section has entries to show and not just an empty list.
  data.spellCustomWords = {QStringLiteral("Pelorin"), QStringLiteral("siskin")};
  const AppState state = AppState::initial().copyWith({.data = data});
  settings::SettingsServices::installed().state = [state] { return state; };
  for (const char* language : {"en", "ar"}) {
    for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
      QWidget window;
      // Much taller than the other section windows, so more of this section fits in one picture.
      sectionWindow(window, QSize(560, 1100), language, b, SettingsSection::chat);
      save(window, QStringLiteral("settings_chat_section_%1%2")
                       .arg(QString::fromLatin1(language), b == kit::Brightness::dark ? "_dark" : "_light"));
      EXPECT_EQ(window.findChildren<settings::ChatSection*>().size(), 1);
    }
  }
}

// The companion's block of the security section in each status.
TEST_F(SettingsScreenshots, CompanionRowsInEachStatus) {
  // `identity` has three values: true, false, and none for a companion that isn't there to be
  // asked. An address is given only in the linked case.
  struct State {
    const char* name;
    bool present;
    std::optional<bool> identity;
    bool linked, running;
    QString address;
  } states[] = {{"linked", true, true, true, true, QStringLiteral("hv-7f3a9c21b04e5d68")},
                {"not_linked", true, true, false, true, QString()},
                {"not_found", false, std::nullopt, false, false, QString()},
                {"no_profile", true, false, false, false, QString()}};
  for (const kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    for (const State& st : states) {
      QWidget window;
      window.resize(420, 360);
      kit::ThemeData::install(&window, kit::ThemeData::forBrightness(b));
      new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
      auto* navigator = new kit::Navigator(&window);
      navigator->resize(window.size());
      StubHv hv;
      hv.present = st.present;
      hv.profile = st.identity;
      hv.isLinked = st.linked;
      hv.running = st.running;
      HvSettingsPorts ports;
      ports.hv = &hv;
      const QString address = st.address;
      // Holds a copy of the address, since the rows may ask for it after this statement.
      ports.accountAddress = [address] { return address; };
      // Builds the page without a parent and hands it to the navigator. The ports are captured by
      // value, but the stub behind them is shared with this loop's turn.
      navigator->push(new kit::PageRoute([ports](QWidget*) {
        auto* page = new QWidget;
        // A plain child widget paints no background unless told to; this fills it with the
        // palette's color.
        page->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(page);
        column->addWidget(kit::settingsListSection(QStringLiteral("Hushvane"), {new HushvaneAppRows(ports)}));
        // Takes up the spare height, so the rows keep their natural size at the top.
        column->addStretch(1);
        return page;
      }));
      window.show();
      save(window, QStringLiteral("security_companion_%1_%2").arg(QString::fromLatin1(st.name),
                                                                 b == kit::Brightness::dark ? "dark" : "light"));
    }
  }
}

TEST_F(SettingsScreenshots, RootAndSecurityLightAndDark) {
  // Six pictures for each brightness: the security section in the home and as a page without a
  // PIN, then the root at two widths in two languages.
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    shoot(QStringLiteral("settings_home_security_1280x720") + suffix, QSize(1280, 720), b, true, true);
    shoot(QStringLiteral("settings_security_no_pin_420x800") + suffix, QSize(420, 800), b, false, false);
    for (const char* language : {"en", "ar"}) {
      const QString named = QStringLiteral("_") + QString::fromLatin1(language) + suffix;
      shoot(QStringLiteral("settings_root_1280x720") + named, QSize(1280, 720), b, true, true, language);
      // At this width there is no pane, so shoot() expects the root and no section; the 1280 wide
      // picture above shows both.
      shoot(QStringLiteral("settings_root_560x720") + named, QSize(560, 720), b, true, true, language);
    }
  }
}

}  // namespace
