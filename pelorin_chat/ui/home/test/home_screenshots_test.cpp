// Screenshots of the home for people to look at: 1280x720 (rail and panes)
// and 560 px wide (bottom bar), light and dark, English and Arabic
// (mirrored), and the wide home with a chat open in its pane over the real
// controller, written to $PELORIN_SCREENSHOT_DIR; the home, a sheet, a form
// and the chat pane at the text scales 1.0 and 1.5 too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/appbar_search_field.h"
#include "ui/home/chat_pane.h"
#include "ui/home/chat_search_screen.h"
#include "ui/home/home_screen.h"
#include "ui/home/unsent_prompt.h"
#include "app_ui_kit/text_scaler.h"
#include "ui/chat/link_prompt_sheet.h"
#include "utils/chat_text_scaler.h"
#include "app_core_kit/fire_and_forget.h"
#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/open_chat_detail.h"

using namespace app;

namespace {

// Builds homes filled with sample data, renders them off the screen and saves each as a PNG, with
// a few checks that the picture is worth looking at. The first fixture feeds a fixed state from
// demoData() to a throwaway window and can run a callback that opens a sheet or the search before
// the grab. The second keeps one window and controller from its base fixture and replaces only the
// home between shots, so a real chat can open in the pane. In both, theme and text scale are
// installed before the home is pushed, and events are pumped before the grab.
AppData demoData() {
  AppData d;
  d.isLoggedIn = true;
  d.accountQrId = QStringLiteral("me");
  const QDateTime now = QDateTime::currentDateTime();
  struct Row {
    const char* title;
    const char* text;
    int unread;
    int minutesAgo;
    ChatType type;
    bool mine;
    ChatMessageState state;
  } rows[] = {
      {"Anna Petrova", "See you at the station at nine", 2, 3, ChatType::p2P, false, ChatMessageState::undefined},
      {"Design team", "The new icons are in the shared folder", 14, 25, ChatType::privateGroup, true,
       ChatMessageState::read},
      {"Omar Haddad", "مرحبا، كيف حالك؟", 1, 90, ChatType::p2P, false, ChatMessageState::undefined},
      {"Notes", "Buy milk, call the bank", 0, 60 * 26, ChatType::personal, true, ChatMessageState::delivered},
      {"Assistant", "Here is a summary of the document you sent", 0, 60 * 50, ChatType::aiBot, false,
       ChatMessageState::undefined},
      {"Release news", "Version 4.2 is out with faster sync", 120, 60 * 24 * 9, ChatType::service, false,
       ChatMessageState::undefined},
      {"Lee Min", "Thanks!", 0, 60 * 24 * 12, ChatType::p2P, true, ChatMessageState::created},
  };
  // Ids follow row order from c0, so moving a row changes which chat gets the draft below and
  // which one the unsent message belongs to.
  int n = 0;
  for (const Row& r : rows) {
    ChatFields f;
    f.id = QStringLiteral("c%1").arg(n++);
    f.title = QString::fromUtf8(r.title);
    f.lastMessage = QString::fromUtf8(r.text);
    f.lastMessageId = f.id + QStringLiteral("-m");
    f.unreadCount = r.unread;
    f.type = r.type;
    f.lastMessageIsMe = r.mine;
    f.lastMessageState = r.state;
    // Ages count back from the current time, so the list keeps the same spread on any day: 60 * 26
    // minutes is 26 hours ago.
    f.lastMessageAt = DateTime::fromQDateTime(now.addSecs(-60 * r.minutesAgo));
    // n has already been incremented for the id, so 1 means the first row, c0.
    if (n == 1) f.onlineParticipantIds = {QStringLiteral("anna")};
    d.chats.append(Chat(f));
  }
  ChatDraft draft;
  draft.text = QStringLiteral("I will bring the");
  // c6 is the seventh row, Lee Min, whose last message is the user's own.
  d.drafts.insert(QStringLiteral("c6"), draft);
  return d;
}

// The unsent-message sheet of a failed message over the home.
void openUnsentSheet(home::HomeScreen* home) {
  ChatMessageFields f;
  f.id = "local-1";
  // In demoData() c1 is the second row, Design team. The sheet gets a fresh demoData(), which has
  // the same ids as the state behind the home.
  f.chatId = "c1";
  f.text = "The slides for Monday are attached, could you look at the second half before the meeting?";
  f.isMe = true;
  f.localSendStatus = LocalSendStatus::failed;
  f.sentAt = DateTime::fromQDateTime(QDateTime::currentDateTime().addSecs(-2 * 3600));
  // The sheet's result arrives only when someone answers it, and nobody does here. The call must
  // not wait for it, so the empty continuation drops the value and shoot() goes on to grab the
  // open sheet.
  fireAndForget(home::showUnsentMessageSheet(home, ChatMessage(f), demoData()).then([](std::optional<QString>) {}),
                "shot");
}

class HomeScreenshots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static. The
    // application is never deleted here, and an existing one is reused because a process may hold
    // only one.
    static int argc = 1;
    static char name[] = "home_screenshots";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }

  // Every call makes its own window on the stack, so no widget carries over from one shot to the
  // next. A failed ASSERT leaves only this function, and the calling test continues with its next
  // shot.
  void shoot(const QString& name, QSize size, kit::Brightness brightness, const QString& language,
             const std::function<void(home::HomeScreen*)>& before = {}, qreal textScale = 1) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/home_shots"));
    QDir().mkpath(dir);
    AppState state = AppState::initial().copyWith({.data = demoData()});
    home::HomeServices services;
    // The lambda owns a copy of the state, so the home reads the same snapshot however often it
    // asks.
    services.state = [state] { return state; };
    QWidget window;
    window.resize(size);
    kit::ThemeData::install(&window, kit::ThemeData::forBrightness(brightness));
    kit::installTextScaler(&window, appRootTextScaler(textScale));  // as the application root does
    new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(language)));
    window.setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    auto* navigator = new kit::Navigator(&window);
    // The window has no layout to stretch its child, so the navigator is given the full size by
    // hand.
    navigator->resize(size);
    home::HomeScreen* home = nullptr;
    navigator->push(new kit::PageRoute([&](QWidget* c) { return home = new home::HomeScreen(services, c); }));
    window.show();
    // The loop always runs for the full 300 ms, as there is no signal to wait for. A shot with a
    // callback therefore takes at least 600 ms.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(home);
    // The layout switches at a width of 600: 1280 must give the wide one and 560 the narrow one.
    // This is checked before the callback covers the home with anything.
    EXPECT_EQ(home->wideLayout(), size.width() >= 600);
    if (before) {
      before(home);
      QDeadlineTimer shown(300);
      while (!shown.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // grab() paints the window and its child widgets, so a sheet is in the picture only if it
    // lives inside this window, not in a top-level window of its own.
    const QImage image = window.grab().toImage();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // The reference is the centre pixel, despite the variable's name. Every seventh pixel in both
    // directions is compared with it until one differs, so a picture of one flat colour fails.
    // Layout mistakes are left to the person looking.
    const QRgb corner = image.pixel(image.width() / 2, image.height() / 2);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7) {
      for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != corner;
    }
    EXPECT_TRUE(varied) << name.toStdString();
  }
};

TEST_F(HomeScreenshots, WideAndNarrowLightDarkEnglishArabic) {
  // Two languages, two themes and two sizes give eight files, such as home_560x800_dark_ar.png.
  for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
    for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
      const QString suffix = (b == kit::Brightness::dark ? QStringLiteral("_dark_") : QStringLiteral("_light_")) + language;
      shoot(QStringLiteral("home_1280x720") + suffix, QSize(1280, 720), b, language);
      shoot(QStringLiteral("home_560x800") + suffix, QSize(560, 800), b, language);
    }
  }
}

// The chat search over the list column: a query, the second result active.
TEST_F(HomeScreenshots, ChatSearchInTheLeftPaneLightDark) {
  const auto search = [](home::HomeScreen* home) {
    home->openChatSearch();
    QApplication::processEvents();
    // The lookup starts at the window, so it finds the screen whether it sits inside the home or
    // elsewhere in the navigator.
    auto* screen = home->window()->findChild<home::ChatSearchScreen*>();
    ASSERT_TRUE(screen);
    // Two demo titles contain these letters, Anna Petrova and Assistant. At least two results are
    // needed for the Down key to have a second one to reach.
    QTest::keyClicks(screen->field(), "an");
    QTest::keyClick(screen->field(), Qt::Key_Down);
    EXPECT_GE(screen->shown().size(), 2);
  };
  shoot(QStringLiteral("home_chat_search_1280x720_light"), QSize(1280, 720), kit::Brightness::light, "en", search);
  shoot(QStringLiteral("home_chat_search_1280x720_dark"), QSize(1280, 720), kit::Brightness::dark, "en", search);
  shoot(QStringLiteral("home_chat_search_560x800_light"), QSize(560, 800), kit::Brightness::light, "en", search);
}

// The unsent-message sheet and the sync report over the home.
TEST_F(HomeScreenshots, UnsentMessageAndSyncReportSheetsLightDark) {
  // Static because the sheet gets its address and is still open after the lambda that opened it
  // has returned. It also lets that lambda use it without a capture.
  static Observable<std::optional<HistorySyncStatus>> status{std::nullopt};
  HistorySyncStatus running;
  // The numbers show a run in progress, with 3 of 12 chats done, so the report is drawn in its
  // unfinished state.
  running.running = true;
  running.chatsDone = 3;
  running.chatsTotal = 12;
  running.messagesChecked = 1480;
  running.messagesRemoved = 5;
  running.chatsWithRemovals = 2;
  running.messagesAdded = 17;
  status.set(running);
  const auto unsent = openUnsentSheet;
  const auto report = [](home::HomeScreen* home) {
    fireAndForget(home::showSyncMessagesReportSheet(home, &status), "shot");
  };
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    shoot(QStringLiteral("home_unsent_sheet") + suffix, QSize(1280, 720), b, "en", unsent);
    shoot(QStringLiteral("home_sync_report") + suffix, QSize(1280, 720), b, "en", report);
  }
}

// The home, a sheet over it and a form sheet at the text scales 1.0 and 1.5.
TEST_F(HomeScreenshots, HomeSheetAndFormAtTextScales) {
  const auto form = [](home::HomeScreen* home) {
    fireAndForget(showLinkPromptSheet(home, QStringLiteral("the release notes")).then([](std::optional<LinkInput>) {}),
                  "shot");
  };
  // The suffix is carried as text because formatting the number 1.0 would normally give just "1"
  // in the file name.
  for (const auto& [scale, suffix] : {std::pair{1.0, "1.0"}, std::pair{1.5, "1.5"}}) {
    const QString s = QStringLiteral("_textscale_") + QLatin1String(suffix);
    shoot(QStringLiteral("home_1280x720") + s, QSize(1280, 720), kit::Brightness::light, "en", {}, scale);
    shoot(QStringLiteral("home_560x800") + s, QSize(560, 800), kit::Brightness::light, "en", {}, scale);
    shoot(QStringLiteral("home_sheet") + s, QSize(1280, 720), kit::Brightness::light, "en", openUnsentSheet, scale);
    shoot(QStringLiteral("home_form") + s, QSize(1280, 720), kit::Brightness::light, "en", form, scale);
  }
}

// The wide home over the real controller with a chat opened into its pane
// the way the program opens one.
constexpr char kPaneDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
  "chats": [
    {"id": "c1", "title": "Anna Petrova", "type": "P2P", "participantIds": ["me", "u1"], "unreadCount": 2,
     "onlineParticipantIds": ["u1"], "lastMessageAt": "2026-01-15T11:06:00.000Z"},
    {"id": "c2", "title": "Design team", "type": "PrivateGroup", "participantIds": ["me", "u1", "u2"],
     "lastMessageAt": "2026-01-15T10:30:00.000Z"},
    {"id": "c3", "title": "Omar Haddad", "type": "P2P", "participantIds": ["me", "u3"],
     "lastMessageAt": "2026-01-14T18:00:00.000Z"},
    {"id": "ro", "title": "Release notes", "type": "PublicChannel", "participantIds": ["me"], "readonly": true,
     "lastMessageAt": "2026-01-13T10:00:00.000Z"}
  ],
  "messages": [
    {"id": "p1", "chatId": "c1", "userId": "u1", "text": "Did the parcel arrive yesterday?", "sentAt": "2026-01-14T17:40:00.000Z", "state": "Read"},
    {"id": "p2", "chatId": "c1", "userId": "me", "isMe": true, "text": "It did, thank you! The lamp is lovely.", "sentAt": "2026-01-14T17:45:00.000Z", "state": "Read"},
    {"id": "p3", "chatId": "c1", "userId": "u1", "text": "So glad", "sentAt": "2026-01-14T17:46:00.000Z", "state": "Read"},
    {"id": "p4", "chatId": "c1", "userId": "me", "isMe": true, "text": "Lunch on Friday?", "sentAt": "2026-01-15T10:50:00.000Z", "state": "Read"},
    {"id": "p5", "chatId": "c1", "userId": "u1", "text": "Friday works, the usual place at one", "sentAt": "2026-01-15T11:04:00.000Z", "state": "Delivered"},
    {"id": "p6", "chatId": "c1", "userId": "u1", "text": "See you at the station at nine", "sentAt": "2026-01-15T11:06:00.000Z", "state": "Delivered"}
  ]
})";

// Takes the controller, window and frame pumping from the chat screen fixture and puts a home with
// its own navigator into that window.
class HomeChatPaneScreenshots : public test::ChatScreenTest {
 protected:
  HomeChatPaneScreenshots() {
    // The document is loaded before the raw controller pointer is taken for the services. In it,
    // the unread count of 2 for c1 matches p5 and p6, the two messages not yet read.
    startFromJson(kPaneDocument);
    ChatOpenServices s;
    s.app = controller.get();
    s.ports = [this] { return ports(); };
    installChatOpenServices(std::move(s));
  }
  ~HomeChatPaneScreenshots() override {
    // This body runs before the base class is torn down, so the home goes while the controller and
    // window still exist. The installed services are cleared last, since they hold the controller
    // pointer and a lambda that captures this fixture.
    delete homeNavigator.data();
    settle();
    installChatOpenServices({});
  }

  void shoot(const QString& name, kit::Brightness brightness, qreal textScale = 1) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/home_shots"));
    QDir().mkpath(dir);
    // Removes the home of the previous shot. On the first call the pointer is null and the delete
    // does nothing.
    delete homeNavigator.data();
    settle();
    window->resize(1280, 720);
    // The base fixture's own navigator shares this window and would otherwise be painted into the
    // shot.
    navigator->hide();
    kit::ThemeData::install(window.get(), kit::ThemeData::forBrightness(brightness));
    kit::installTextScaler(window.get(), appRootTextScaler(textScale));
    home::HomeServices services;
    // The guarded pointer turns null if the controller is destroyed first, and a late read then
    // gets the initial state instead of a dangling object.
    QPointer<AppController> owner(controller.get());
    services.state = [owner] { return owner ? owner->state() : AppState::initial(); };
    services.onStateChanged = [owner](QObject* receiver, std::function<void()> changed) {
      // The receiver is the connection's context, so deleting it drops the connection and a home
      // removed between shots gets no more calls.
      if (owner) QObject::connect(owner.data(), &AppController::stateChanged, receiver, std::move(changed));
    };
    services.openChatDetail = [](QWidget* context, QString chatId) { openChatDetail(context, chatId); };
    homeNavigator = new kit::Navigator(window.get());
    homeNavigator->setGeometry(0, 0, 1280, 720);
    homeNavigator->push(new kit::PageRoute([&](QWidget* c) { return home = new home::HomeScreen(services, c); }));
    homeNavigator->show();
    pumpFrame();
    ASSERT_TRUE(home);
    // The checks below need the pane of the wide layout, so the shot stops here without it.
    ASSERT_TRUE(home->wideLayout());

    ChatDetailScreen* screen = openChatDetail(home, QStringLiteral("c1"));
    ASSERT_TRUE(screen);
    for (int i = 0; i < 4; ++i) pumpFrame();
    runFrames(15);
    EXPECT_EQ(home->paneChatId(), QStringLiteral("c1"));
    ASSERT_TRUE(home->chatPaneHost());
    // Being a descendant of the pane host shows that the chat opened beside the list, not as a
    // page over the home.
    EXPECT_TRUE(home->chatPaneHost()->isAncestorOf(screen));
    EXPECT_TRUE(screen->isVisible());

    const QImage image = window->grab().toImage();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // A grab is measured in device pixels: at a ratio of 2 the image is 2560x1440.
    EXPECT_EQ(image.size(), QSize(1280, 720) * image.devicePixelRatio());
  }

  // Both pointers clear themselves when their widget is deleted, so shoot() and the destructor can
  // each delete the navigator without freeing it twice.
  QPointer<kit::Navigator> homeNavigator;
  QPointer<home::HomeScreen> home;
};

TEST_F(HomeChatPaneScreenshots, WideHomeWithAChatInThePaneLightDark) {
  shoot(QStringLiteral("home_chat_pane_1280x720_light"), kit::Brightness::light);
  shoot(QStringLiteral("home_chat_pane_1280x720_dark"), kit::Brightness::dark);
  // Same settings as the first light shot, saved under the scale naming so that it pairs with the
  // 1.5 file.
  shoot(QStringLiteral("home_chat_pane_1280x720_textscale_1.0"), kit::Brightness::light, 1.0);
  shoot(QStringLiteral("home_chat_pane_1280x720_textscale_1.5"), kit::Brightness::light, 1.5);
}

}  // namespace
