/*
 * Gives the tests a signed-in app whose server is a scripted object. A test calls startWith() to
 * seed the contacts and fill the shared peopleContext(), then openWindow() for a navigator, and
 * pushes screens or opens sheets on it. The context holds plain pointers to the controller, the
 * fake service, the calls and the clock, so it has to be filled before a screen is built and
 * emptied after the window is gone. A test may replace a scripted answer between steps to change
 * what the next request gets.
 */
#pragma once
// The people screens' UI fixture: the controller over a scripted service, a
// themed window with a navigator and English texts, the people context, and
// screenshots into $PELORIN_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <functional>

#include "app_controller_fixture.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "people_fake_api.h"
#include "state/realtime/last_activity.h"
#include "ui/people/blocked_users_screen.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/contacts_screen.h"
#include "ui/people/group_screens.h"
#include "ui/people/invite_sheets.h"
#include "ui/people/people_context.h"
#include "ui/people/qr_code.h"
#include "ui/people/qr_sheet.h"
#include "ui/shell/shell_slots.h"

namespace app::people::test {

using app::test::AppControllerTest;

class PeopleApi : public app::test::ControllerFakeApi {
 public:
  FakeOperation<vcapp::GetBlockedUserListResponse> blockedListOp;
  QCoro::Task<vcapp::GetBlockedUserListResponse> getBlockedUserList() override {
    return blockedListOp.call("GetBlockedUserList");
  }
};

inline PelorinContact contact(const QString& id, const QString& name, bool favorite = false) {
  PelorinContact c;
  c.id = id;
  c.name = name;
  c.isFavorite = favorite;
  c.hasApp = true;
  return c;
}

class PeopleScreens : public AppControllerTest {
 protected:
  // QApplication keeps references to argc and argv for its whole life, so they are static. The
  // application is created once, if none exists yet, and stays until the process ends.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "people_screens";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  PeopleScreens() {
    deps.api = &peopleApi;
    peopleApi.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{}; };
    peopleApi.GetChatList.answer = [] { return vcapp::GetChatListResponse{}; };
    peopleApi.GetContact.answer = [](const QString&) { return vcapp::GetContactResponse{.result = 20}; };
    peopleApi.SetChatMessagesState.answer = [](const QStringList&, const ChatMessageState&) {
      return vcapp::SetChatMessagesStateResponse{};
    };
    peopleApi.GetChatMessagesInfo.answer = [](const QString&, const QStringList&) {
      return vcapp::GetChatMessagesInfoResponse{};
    };
    // The lambda reads the fake clock at each call, so the date stays one hour before the clock's
    // present time even after a test advances it.
    auto* fake = clock.get();
    peopleApi.GetLastActivityDate.answer = [fake](const QString&) {
      vcapp::GetLastActivityDateResponse r;
      r.date = ApiDateTime::fromQDateTime(fake->now().addSecs(-3600).toUTC());
      return r;
    };
  }
  // The order matters: the widgets go first, settle() then runs what they left pending, and after
  // that the context drops its pointers. The check for unscripted calls is last, so calls made
  // during the teardown count too.
  ~PeopleScreens() override {
    window.reset();
    settle();
    peopleContext() = PeopleContext{};
    EXPECT_TRUE(peopleApi.unscriptedCalls.isEmpty()) << peopleApi.unscriptedCalls.join(", ").toStdString();
  }
  // Seeds the same contacts twice, in the stored state and in the server's answer, so that a list
  // load does not change them.
  void startWith(QList<PelorinContact> contacts, QStringList favoriteOrder = {}) {
    AppData d = signedIn();
    // The server's list is the seeded one.
    QList<vcapp::ContactInfo> list;
    for (const PelorinContact& c : contacts) {
      vcapp::ContactInfo info;
      info.id = c.id;
      info.name = c.name;
      info.isFavorite = c.isFavorite;
      info.hasApp = c.hasApp;
      // With the order {"z", "a"}, z gets position 0 and a gets 1. A favorite must be named in
      // favoriteOrder, or indexOf gives -1.
      info.position = c.isFavorite ? favoriteOrder.indexOf(c.id) : 0;
      list << info;
    }
    peopleApi.getContactListOp.answer = [list] { return vcapp::GetContactListResponse{.list = list}; };
    // Both parameters are moved from here on, so the server's list has to be built above.
    d.pelorinContacts = std::move(contacts);
    d.favoriteContactOrder = std::move(favoriteOrder);
    start(d);
    PeopleContext& c = peopleContext();
    c.controller = controller.get();
    c.api = &peopleApi;
    c.calls = &calls;
    c.clock = clock.get();
  }
  // Replaces an earlier window, which deletes its navigator and screens; pointers to them must not
  // be used after a second call. Theme and texts are installed before the first page is built.
  kit::Navigator* openWindow(kit::Brightness brightness = kit::Brightness::light, QSize size = QSize(420, 760)) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    kit::ThemeData::install(window.get(), kit::ThemeData::forBrightness(brightness));
    new AppLocalizationsScope(window.get(), lookupAppLocalizations(AppLocale::fromName(u"en")));
    auto* navigator = new kit::Navigator(window.get());
    navigator->resize(size);
    // An empty page lies at the bottom, so the route count starts at 1 and one open sheet makes it
    // 2.
    navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    appNavigator() = navigator;
    window->show();
    return navigator;
  }
  // The chat list holds one group "big" of these members, online as asked at each load.
  void loadBigGroup(const QStringList& ids, std::function<bool(const QString&)> online) {
    // A test changes the data its predicate reads and loads the list again to switch a member's
    // presence.
    peopleApi.GetChatList.answer = [ids, online] {
      vcapp::ChatInfo info = app::test::chatInfo("big", ChatType::privateGroup, ids, 0, std::nullopt, "Big");
      // A user without an id counts as offline, and the predicate is not called for it.
      for (auto& user : *info.users) user.online = user.id && online(*user.id);
      return vcapp::GetChatListResponse{.list = QList<vcapp::ChatInfo>{info}};
    };
    EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
    settle();
  }
  // Opens the group's details sheet in a new window, once the member's row reads the second line.
  GroupChatDetailsSheet* openBigGroupSheet(const QString& member, const QString& subtitle) {
    kit::Navigator* nav = openWindow();
    fireAndForget(showGroupChatDetailsSheet(nav, "big"), QStringLiteral("test"));
    GroupChatDetailsSheet* sheet = nullptr;
    // The sheet can be found before the member's row has its text, so the result depends on the
    // whole condition and not on the pointer.
    const bool shown = settleUntil([&] {
      return (sheet = window->findChild<GroupChatDetailsSheet*>()) && sheet->memberSubtitle(member) == subtitle;
    });
    EXPECT_TRUE(shown);
    return shown ? sheet : nullptr;
  }
  // Runs events for the full time, where settleUntil() ends with its condition. That suits checks
  // that something did not happen.
  void pump(int ms = 150) {
    QDeadlineTimer done(ms);
    while (!done.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  void shot(const QString& name) {
    pump(300);
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/people_shots"));
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(window->grab().toImage().save(path)) << path.toStdString();
  }
  PeopleApi peopleApi;
  RecordingCalls calls;
  std::unique_ptr<QWidget> window;
};

}  // namespace app::people::test
