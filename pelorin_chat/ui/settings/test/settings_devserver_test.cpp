// The settings against the devserver with the real controller and SOAP
// client: the language sheet tells the session its LCID; the account deletion
// removes the contacts and the call history and signs out, or stops at a
// failing DeleteHistory with its error sheet and the account signed in; the
// account sheet renames the account and uploads and removes the avatar, the
// open sheet showing the server's new address; the data section clears the
// call history on the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "config/boot_preferences.h"
#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/transfer_support.h"
#include "localization/localization_provider.h"
#include "ui/chat_detail_screen/devserver_test/alice_on_devserver.h"
#include "ui/settings/account_details_sheet.h"
#include "ui/settings/data_section.h"
#include "ui/settings/interface_section.h"
#include "ui/settings/settings_root.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/shell_slots.h"

namespace app::settings::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

// An already finished task, for a picker that has nothing to hand on.
QCoro::Task<> nothing() { co_return; }

// The session's language; the reply and any failure are ignored, as in the program.
QCoro::Task<> assignLocale(vcapp::VcAppApi* api, qint64 lcid) {
  try {
    // The address of the service is kept across the await, so the service has to live until the
    // reply is in.
    auto call = api->assignSessionLocale(lcid);
    co_await call;
  } catch (...) {
  }
}

// Drops the result code of the reply but catches nothing: a call that fails throws through this
// task to whoever awaits it. The account deletion relies on that to stop and show its error sheet.
QCoro::Task<> deleteHistoryIgnoringCode(vcapp::VcAppApi* api) {
  auto call = api->deleteHistory();
  co_await call;
}

// Hands the server's result code to the caller, for the port of the data section; a failed call
// still throws.
QCoro::Task<qint64> deleteHistoryCode(vcapp::VcAppApi* api) {
  auto call = api->deleteHistory();
  const vcapp::DeleteHistoryResponse reply = co_await call;
  co_return reply.result;
}

// Fixture that joins the settings ports to a signed-in controller and the service on the
// devserver, and gives them a window with a navigator. Tests drive the sheets by popping routes
// with the value a button would give, then compare the screen, the controller and the server.
class SettingsDevserver : public app::test::AliceOnDevserver {
 protected:
  void SetUp() override {
    AliceOnDevserver::SetUp();
    // A failed ASSERT in the base SetUp() returns from that function only, so it is checked here
    // before its objects are used.
    if (HasFatalFailure()) return;
    kit::Motion::setReduced(true);
    // Made before alice.start(), which is given its bare pointer.
    uploader = std::make_unique<FileUploaderService>(api, *clock, sslTrusting(qEnvironmentVariable("PELORIN_CA_FILE")));
    ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server, uploader.get()));
    // The ports capture these bare pointers by value. They hold only until the base TearDown(), so
    // the ports are emptied before it.
    AppController* c = controller.get();
    vcapp::VcAppApi* a = &api;

    // The program's wiring of these ports, over this test's controller and service.
    SettingsServices& s = SettingsServices::installed();
    s = SettingsServices{};
    s.state = [c] { return c->state(); };
    s.onStateChanged = [c](QObject* receiver, std::function<void()> changed) {
      QObject::connect(c, &AppController::stateChanged, receiver, std::move(changed));
    };
    s.assignSessionLocale = [a](qint64 lcid) { fireAndForget(assignLocale(a, lcid), QStringLiteral("test/locale")); };
    s.deleteAllPelorinContacts = [c] { return c->deleteAllPelorinContacts(); };
    s.deleteHistory = [a] { return deleteHistoryIgnoringCode(a); };
    s.logout = [c] { return c->logout(); };
    // Notes the request and then shows the real sheet, so a test can check the error's fields as
    // well as the route on screen.
    s.showError = [this](QWidget* context, kit::ApiErrorSheetRequest request) {
      errors << request;
      return kit::showApiErrorBottomSheet(context, request);
    };

    AccountSheetPorts& p = AccountSheetPorts::installed();
    p = AccountSheetPorts{};
    p.data = [c] { return c->data(); };
    // Reuses the subscription set above, so the services have to be filled first.
    p.onStateChanged = s.onStateChanged;
    p.setAccountName = [c](QString name) { return c->setAccountName(std::move(name)); };
    p.setAccountAvatar = [c](QString file) { return c->setAccountAvatar(std::move(file)); };
    p.deleteAccountAvatar = [c] { return c->deleteAccountAvatar(); };
    p.logout = [c] { return c->logout(); };
    // The file menu picks the test's picture; with an avatar it takes the delete entry.
    p.pickAvatarSource = [this](QWidget*, std::function<QCoro::Task<>(QString)> onPicked,
                                std::function<QCoro::Task<>()> onDelete) {
      // The delete callback can be empty; then the call goes on to the picture even with
      // deleteAvatar set. With no picture file either, it acts like a closed menu.
      if (deleteAvatar && onDelete) return onDelete();
      return pictureFile.isEmpty() ? nothing() : onPicked(pictureFile);
    };

    DataSectionPorts& d = DataSectionPorts::installed();
    d = DataSectionPorts{};
    d.history = [c]() -> HistoryAndContactsProvider* { return &c->history(); };
    d.deleteHistory = [a] { return deleteHistoryCode(a); };

    window = std::make_unique<QWidget>();
    window->resize(900, 800);
    navigator = new kit::Navigator(window.get());
    navigator->setGeometry(0, 0, 900, 800);
    // This page is route 1. The tests count from it: a sheet over it makes 2, and a sheet over the
    // settings page makes 3.
    navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    // Code that finds the navigator through this global gets the test's; TearDown() sets it back
    // to null before the next window.
    appNavigator() = navigator;
    window->show();
  }
  void TearDown() override {
    // The order matters. The window goes first, with its navigator and sheets, while the
    // controller and ports they use still exist. Tasks in flight get 200 ms to finish, then the
    // ports are emptied, then the base takes down its part. The uploader goes last, because the
    // controller's side was given its pointer.
    window.reset();
    spinFor(200);
    SettingsServices::installed() = SettingsServices{};
    AccountSheetPorts::installed() = AccountSheetPorts{};
    DataSectionPorts::installed() = DataSectionPorts{};
    appNavigator() = nullptr;
    AliceOnDevserver::TearDown();
    uploader.reset();
  }

  // The bottom route, which stays the same under any sheet and so serves as a lasting context;
  // top() changes with each push and pop.
  QWidget* page() const { return navigator->routes().first()->view(); }
  QWidget* top() const { return navigator->current()->view(); }
  // Looks at the top route only and needs the exact text, so a label on a page below a sheet does
  // not count.
  bool shows(const QString& text) const {
    for (auto* label : top()->findChildren<kit::StyledLabel*>()) {
      if (label->text() == text) return true;
    }
    return false;
  }
  // The bodies of the devserver's calls of an operation.
  QStringList bodiesOf(const char* operation) {
    QStringList bodies;
    for (const auto& call : server.control(QStringLiteral("calls"))) {
      if (call["operation"].get<std::string>() == operation) bodies << QString::fromStdString(call["body"].get<std::string>());
    }
    return bodies;
  }
  // Asks the server and not the controller, whose loaded list could differ.
  qsizetype contactsOnServer() { return vcapp::test::required(devtest::await(api.getContactList()).list).size(); }
  // A reply without a list counts as no history. Only the first page is read, which is enough to
  // tell some from none.
  qsizetype historyOnServer() { return devtest::await(api.getHistoryFirstPage()).list.value_or(QList<vcapp::HistoryRecord>{}).size(); }

  // Her contacts as the contacts tab loads them (the deletion removes the loaded ones),
  // and a call to bob with its entry in her history.
  void makeHistory() {
    // An empty optional is the success value here.
    ASSERT_EQ(devtest::await(controller->loadPelorinContacts()), std::nullopt);
    ASSERT_GT(controller->data().pelorinContacts.size(), 0);
    ASSERT_EQ(devtest::await(api.createRoomAndInviteOne("bob", std::nullopt)).result, 0);
    ASSERT_GT(historyOnServer(), 0);
  }

  // The settings page's menu, the deletion and yes; waits for the sheet that ends it.
  void deleteAccount() {
    AppSettingsScreen* screen = nullptr;
    // The builder also hands the screen it makes to the local variable, which is the only way to
    // reach it for the menu call.
    navigator->push(new kit::PageRoute([&screen](QWidget* parent) {
      return screen = new AppSettingsScreen(AppSettingsScreen::Options{}, parent);
    }));
    ASSERT_TRUE(spinUntil([&] { return screen != nullptr; }));
    fireAndForget(screen->showSettingsMenu(), QStringLiteral("test/menu"));
    ASSERT_TRUE(spinUntil([this] { return navigator->routes().size() == 3; }));
    navigator->pop(QStringLiteral("delete_account"));
    // Three routes again: the menu has closed and the confirmation has taken its place over the
    // settings page.
    ASSERT_TRUE(spinUntil([this] { return navigator->routes().size() == 3; }));  // the confirmation
    navigator->pop(true);
  }

  AccountDetailsContent* openAccountSheet() {
    // Not awaited, since the sheet stays open while the test works on it; the content is looked up
    // on the top route once it is there.
    fireAndForget(showAccountDetailsSheet(page(), true), QStringLiteral("test/account sheet"));
    AccountDetailsContent* content = nullptr;
    EXPECT_TRUE(spinUntil([&] { return (content = top()->findChild<AccountDetailsContent*>()) != nullptr; }));
    return content;
  }
  // An empty address both when the picture widget is missing and when it has no address, so
  // callers compare with one they know is set.
  QString shownAvatar(AccountDetailsContent* content) const {
    auto* picture = content->findChild<kit::AsyncAvatar*>(QStringLiteral("AccountAvatarPicture"));
    return picture ? picture->url() : QString();
  }

  std::unique_ptr<FileUploaderService> uploader;
  std::unique_ptr<QWidget> window;
  QList<kit::ApiErrorSheetRequest> errors;
  QString pictureFile;
  bool deleteAvatar = false;
};

TEST_F(SettingsDevserver, TheLanguageSheetTellsTheSessionItsLcid) {
  // The stub reports Turkish as the system language, which gives the empty pick its expected 1055.
  auto provider = std::make_shared<LocalizationProviderStub>([] { return QStringLiteral("tr"); });
  LegacyServiceLocator::registerSingleton<LocalizationProvider>(provider);
  struct Case {
    QString pick;
    const char* lcid;
  };
  // System: the system language's (Turkish here).
  for (const Case& c : {Case{QStringLiteral("ru"), "1049"}, Case{QString(), "1055"}}) {
    SCOPED_TRACE(c.pick.toStdString());
    // Calls of the pass before are still on the server's record, so each pass waits for exactly
    // one more than it found.
    const qsizetype before = bodiesOf("AssignSessionLocale").size();
    fireAndForget(showLanguageSheet(page()), QStringLiteral("test/language"));
    ASSERT_TRUE(spinUntil([this] { return navigator->routes().size() == 2; }));
    // An empty string is the System entry and a real choice; a dismissed sheet would give an
    // invalid QVariant.
    navigator->pop(QVariant(c.pick));
    QStringList bodies;
    ASSERT_TRUE(spinUntil([&] { return (bodies = bodiesOf("AssignSessionLocale")).size() == before + 1; }));
    // The number is matched between tag brackets, as in >1049<, so the same digits elsewhere in
    // the body don't pass.
    EXPECT_TRUE(bodies.last().contains(QStringLiteral(">%1<").arg(QString::fromLatin1(c.lcid)))) << bodies.last().toStdString();
  }
  // The picked language is process-wide and would otherwise carry over into later tests.
  LocaleNotifier::value.set(std::nullopt);
}

TEST_F(SettingsDevserver, DeletingTheAccountRemovesContactsAndHistoryAndSignsOut) {
  // An ASSERT inside a helper ends only the helper; the macro around the call stops the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(makeHistory());
  ASSERT_GT(contactsOnServer(), 0);
  ASSERT_NO_FATAL_FAILURE(deleteAccount());
  const QString deleted = QStringLiteral("Your account data has been deleted.");
  // The closing sheet comes after several server calls, hence the limit of 20 seconds.
  ASSERT_TRUE(spinUntil([&] { return shows(deleted); }, 20000));
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_FALSE(controller->data().isLoggedIn);
  EXPECT_EQ(contactsOnServer(), 0);
  EXPECT_EQ(historyOnServer(), 0);
  // Closing the last sheet leaves one route, so the settings page has gone too. After a failed
  // deletion it stays, and the count there is 2.
  navigator->pop();
  ASSERT_TRUE(spinUntil([this] { return navigator->routes().size() == 1; }));
}

TEST_F(SettingsDevserver, AFailingDeleteHistoryShowsItsErrorSheetAndKeepsTheAccountSignedIn) {
  ASSERT_NO_FATAL_FAILURE(makeHistory());
  // Taken before the deletion, so the later check shows that not one entry was lost.
  const qsizetype history = historyOnServer();
  const nlohmann::json failing = {{"operation", "DeleteHistory"}, {"status", 500}, {"times", 3}};  // every attempt
  server.control(QStringLiteral("script"), {}, &failing);
  ASSERT_NO_FATAL_FAILURE(deleteAccount());
  // Waits on the recorded request; that the sheet is really on screen is checked below by the
  // count of three routes.
  ASSERT_TRUE(spinUntil([this] { return !errors.isEmpty(); }, 20000));
  EXPECT_EQ(errors[0].methodName, QStringLiteral("DeleteHistory"));
  EXPECT_EQ(errors[0].title, QStringLiteral("DeleteHistory"));
  // The contacts went first; the history and the session stay.
  EXPECT_EQ(contactsOnServer(), 0);
  EXPECT_EQ(historyOnServer(), history);
  EXPECT_TRUE(controller->data().isLoggedIn);
  ASSERT_TRUE(spinUntil([this] { return navigator->routes().size() == 3; }));
  EXPECT_FALSE(shows(QStringLiteral("Your account data has been deleted.")));
  navigator->pop();
  // Gives a page that closes late time to do so before the count is taken.
  spinFor(300);
  EXPECT_EQ(navigator->routes().size(), 2);  // the settings page stays
}

TEST_F(SettingsDevserver, TheAccountSheetRenamesAndChangesTheAvatar) {
  AccountDetailsContent* content = openAccountSheet();
  ASSERT_TRUE(content);
  auto* name = content->findChild<kit::StyledLabel*>(QStringLiteral("AccountName"));
  ASSERT_TRUE(name);

  // Rename: the name form, then the server's name in the sheet.
  fireAndForget(content->rename(), QStringLiteral("test/rename"));
  kit::AppFormField* field = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (field = top()->findChild<kit::AppFormField*>()) != nullptr; }));
  field->lineEdit()->setText(QStringLiteral("Alice of the Dunes"));
  // The signal of the Enter key is sent directly, which submits the form without needing keyboard
  // focus.
  emit field->lineEdit()->returnPressed();
  // The label was fetched before the rename, so this shows that the open sheet updates in place;
  // the next check asks the server itself.
  ASSERT_TRUE(spinUntil([&] { return name->text() == QStringLiteral("Alice of the Dunes"); }, 15000));
  EXPECT_EQ(vcapp::test::required(devtest::await(api.getAccountInfo()).info).name, QStringLiteral("Alice of the Dunes"));
  // The name form has closed and the very same content is on top again, so the pointers taken
  // earlier still hold.
  ASSERT_TRUE(spinUntil([&] { return top()->findChild<AccountDetailsContent*>() == content; }));

  // A new picture: uploaded, set, and its address shown in the open sheet.
  QTemporaryDir dir;
  pictureFile = dir.filePath(QStringLiteral("me.png"));
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(QColor(0x2e, 0x9e, 0x5b));
  ASSERT_TRUE(picture.save(pictureFile));
  // The account may already have an avatar, so the wait below asks for an address that is neither
  // empty nor this one.
  const QString before = controller->data().accountAvatarUrl.trimmed();
  fireAndForget(content->changeAvatar(), QStringLiteral("test/avatar"));
  ASSERT_TRUE(spinUntil([&] {
    const QString now = controller->data().accountAvatarUrl.trimmed();
    return !now.isEmpty() && now != before;
  }, 20000));
  const QString uploaded = controller->data().accountAvatarUrl.trimmed();
  EXPECT_EQ(bodiesOf("SetAccountAvatar").size(), 1);
  // The controller has the address first and the sheet follows on its state signal, so this is a
  // wait and not a plain check.
  ASSERT_TRUE(spinUntil([&] { return shownAvatar(content) == uploaded; }));

  // Its removal: the delete entry, yes, and the empty avatar.
  deleteAvatar = true;
  fireAndForget(content->changeAvatar(), QStringLiteral("test/avatar delete"));
  // Base page, account sheet and question make three; popping true is the yes.
  ASSERT_TRUE(spinUntil([this] { return navigator->routes().size() == 3; }));  // the question
  navigator->pop(true);
  ASSERT_TRUE(spinUntil([&] { return controller->data().accountAvatarUrl.trimmed().isEmpty(); }, 15000));
  EXPECT_EQ(bodiesOf("DeleteAccountAvatar").size(), 1);
  // Without an avatar the sheet swaps the picture for another widget, and finding that one shows
  // that the sheet followed.
  ASSERT_TRUE(spinUntil([&] { return content->findChild<QWidget*>(QStringLiteral("AccountAvatarEmpty")) != nullptr; }));
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SettingsDevserver, TheDataSectionClearsTheCallHistoryOnTheServer) {
  ASSERT_NO_FATAL_FAILURE(makeHistory());
  auto* row = new HistoryRow(page());
  row->resize(600, 56);
  row->show();
  // The row loads its count itself. Waiting for more than 0 makes sure that the later 0 comes from
  // the clearing and not from a count not loaded yet.
  ASSERT_TRUE(spinUntil([&] { return row->count() > 0; }, 15000));
  // Started without waiting, because it asks first and goes on only after the pop below.
  fireAndForget(confirmClearHistory(row), QStringLiteral("test/clear history"));
  ASSERT_TRUE(spinUntil([this] { return navigator->routes().size() == 2; }));
  navigator->pop(true);
  ASSERT_TRUE(spinUntil([&] { return row->count() == 0; }, 15000));
  EXPECT_EQ(historyOnServer(), 0);
  // Exactly one call: the yes must not send the deletion twice.
  EXPECT_EQ(bodiesOf("DeleteHistory").size(), 1);
}

}  // namespace
}  // namespace app::settings::test
