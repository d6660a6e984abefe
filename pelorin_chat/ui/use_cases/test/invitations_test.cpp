// The invitation and add-contact flows: the SMS and mail addresses, the user
// id a clipboard text names, the invitation fetch naming its failing step
// (the server's text or the fallback), the shared text logged cleaned, and
// the found user id opening the user sheet or, with a room, invited there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/sheet_parts.h"
#include "errors/api_error.h"
#include "fake_vc_app_api.h"
#include "testing/qt_test_support.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/people/invite_link_fetch.h"
#include "ui/people/people_context.h"
#include "ui/shell/shell_slots.h"
#include "ui/use_cases/add_contact.h"
#include "ui/use_cases/invitations.h"
#include "utils/links/pelorin_links.h"

namespace {

using app::test::waitFor;
using app::vcapp::test::FakeOperation;
namespace vcapp = app::vcapp;

// Phone numbers lose spaces, brackets and dashes, so "8-800" becomes 8800. Text is
// percent-encoded, with a space as %20 and the plus of a mail address as %2B. When the subject is
// empty its parameter is left out and body follows the question mark directly.
TEST(InviteUris, OnlyTheNumbersDigitsAndPlusAndNoEmptySubject) {
  struct Case {
    QString uri, expected;
  } cases[] = {
      {app::inviteSmsUri("+7 (912) 345-67 89", "Hi & join"), "sms:+79123456789?body=Hi%20%26%20join"},
      {app::inviteSmsUri("8-800", "a/b?c"), "sms:8800?body=a%2Fb%3Fc"},
      {app::inviteMailtoUri("ann+x@mail.example", "Join me", "Hi!\nLink"),
       "mailto:ann%2Bx%40mail.example?subject=Join%20me&body=Hi%21%0ALink"},
      {app::inviteMailtoUri("ann@mail.example", "", "Hi"), "mailto:ann%40mail.example?body=Hi"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.uri, c.expected);
}

TEST(ClipboardUserId, ACardLinkOrABareWord) {
  // The host comes from the current configuration, so the cases hold whichever host is set.
  const QString host = app::LinkHosts::current().productWebHost;
  struct Case {
    QString text;
    std::optional<QString> userId;
  } cases[] = {
      {"", std::nullopt},
      {"  \n ", std::nullopt},
      {"see (https://" + host + "/card?user-id=bob-7).", QString("bob-7")},
      {"https://" + host + "/en/card?user-id=%20dana%20", QString("dana")},
      {"pelorin://card?user-id=carol", QString("carol")},
      {"https://" + host + "/joinroom/4711", std::nullopt},
      {"https://" + host + "/login-request/abc", std::nullopt},
      {"https://elsewhere.example/card?user-id=bob", std::nullopt},
      {"  fx-bob  ", QString("fx-bob")},
      {"fx bob", std::nullopt},
      {"ftp://files", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::userIdFromClipboardText(c.text), c.userId) << c.text.toStdString();
}

// Adds three scripted calls to the shared fake, which already has findUserOp. Each operation
// stores its arguments in calls and replies with what answer returns, so a test sets answer before
// it starts a flow.
class InviteApi : public vcapp::test::FakeVcAppApi {
 public:
  FakeOperation<vcapp::CreateRoomResponse> createRoomOp;
  // The first template argument is the response, the rest are the call's parameters in order. They
  // come back from calls as a tuple, which is why the tests compare with make_tuple or pick one by
  // index.
  FakeOperation<vcapp::GetLinkToRoomWithInviteResponse, std::optional<QString>, QString, QString, QString> linkOp;
  FakeOperation<vcapp::InviteOneResponse, QString, QString> inviteOneOp;
  QCoro::Task<vcapp::CreateRoomResponse> createRoom() override { return createRoomOp.call("CreateRoom"); }
  QCoro::Task<vcapp::GetLinkToRoomWithInviteResponse> getLinkToRoomWithInvite(std::optional<QString> roomId, QString transport,
                                                                               QString address, QString name) override {
    return linkOp.call("GetLinkToRoomWithInvite", roomId, transport, address, name);
  }
  QCoro::Task<vcapp::InviteOneResponse> inviteOne(QString roomId, QString userId) override {
    return inviteOneOp.call("InviteOne", roomId, userId);
  }
};

// A result of 0 with an id is a created room; the failure cases pass another code, or 0 without an
// id.
vcapp::CreateRoomResponse room(qint64 result, std::optional<QString> id) {
  vcapp::CreateRoomResponse r;
  r.result = result;
  r.roomId = std::move(id);
  return r;
}

vcapp::GetLinkToRoomWithInviteResponse link(qint64 result, std::optional<QString> body = std::nullopt) {
  vcapp::GetLinkToRoomWithInviteResponse r;
  r.result = result;
  r.body = std::move(body);
  return r;
}

// The flows reach the server through the process-wide PeopleContext, so the fixture puts its fake
// there and takes it out again. Tests then read the result from the fake's recorded calls and from
// the texts found in the window.
class InvitationsTest : public app::test::LockScreensTest {
 protected:
  InvitationsTest() {
    // The log store is shared by the whole process; clearing it keeps entries of earlier tests out
    // of the search for the shared text.
    app::appLogger().store().clear();
    app::people::PeopleContext& c = app::people::peopleContext();
    c.api = &api;
    // Code 5 has a text on the server; other codes none.
    c.errorTextForCode = [](int code) -> QCoro::Task<QString> { co_return code == 5 ? QStringLiteral("Rooms are off") : QString(); };
    api.createRoomOp.answer = [] { return room(0, QStringLiteral("room-1")); };
  }
  ~InvitationsTest() override {
    // The condition never holds, so this runs the event loop for the full 50 ms. Flows started
    // with fireAndForget get that time to finish while api, destroyed after this body, still
    // exists.
    waitFor([] { return false; }, 50);
    app::people::peopleContext() = app::people::PeopleContext{};
    kit::feedbackHooks().share = nullptr;
  }
  // The texts of the sheets and toasts shown in the window.
  QStringList shownTexts() {
    // The search goes through the whole widget tree, including labels that are hidden at the
    // moment.
    QStringList texts;
    for (auto* label : window.findChildren<kit::StyledLabel*>()) texts << label->text();
    for (auto* pill : window.findChildren<kit::AppToastPill*>()) texts << pill->text();
    return texts;
  }
  bool shows(const QString& text) {
    // The text must equal a label's whole text, not just occur in it. Polling is needed because
    // sheets and toasts may appear after the flow has returned.
    return waitFor([&] { return shownTexts().contains(text); });
  }
  // Without a room id the fetch first creates a room; with one it goes straight to the link. The
  // two failure texts differ so that a test can tell which step's fallback was used.
  app::people::InviteLinkRequest request(std::optional<QString> roomId = std::nullopt) {
    app::people::InviteLinkRequest r;
    r.roomId = std::move(roomId);
    r.transport = QStringLiteral("application");
    r.name = QStringLiteral("Erin");
    r.defaults = {QStringLiteral("Invitation"), QStringLiteral("Join me")};
    r.roomFailed = QStringLiteral("Failed to create room for invitation");
    r.linkFailed = QStringLiteral("Failed to get invitation link");
    return r;
  }
  app::people::InviteLinkResult fetch(app::people::InviteLinkRequest r) {
    return testing_support::runTask(
        app::people::fetchInviteLink(&api, app::people::peopleContext().errorTextForCode, std::move(r)));
  }
  InviteApi api;
};

// A null reply means that step is left at its normal answer. A refusal's text comes from the error
// code (5 has one, 7 and 9 do not) or from the client's exception, and an empty one gives way to
// the step's fallback. An exception that is no API error belongs to neither step, so both are
// named.
TEST_F(InvitationsTest, TheFetchNamesTheFailingStepWithTheServersTextOrTheFallback) {
  struct Case {
    const char* what;
    std::function<vcapp::CreateRoomResponse()> room;
    std::function<vcapp::GetLinkToRoomWithInviteResponse()> link;
    QString operation, message;
  } cases[] = {
      {"room refused with a text", [] { return room(5, std::nullopt); }, nullptr, "CreateRoom", "Rooms are off"},
      {"room refused without one", [] { return room(7, std::nullopt); }, nullptr, "CreateRoom", "Failed to create room for invitation"},
      {"no room id", [] { return room(0, std::nullopt); }, nullptr, "CreateRoom", "Failed to create room for invitation"},
      {"room refused by the client", []() -> vcapp::CreateRoomResponse { throw app::BusinessApiError(3, "Room limit reached"); },
       nullptr, "CreateRoom", "Room limit reached"},
      {"link refused with a text", nullptr, [] { return link(5); }, "GetLinkToRoomWithInvite", "Rooms are off"},
      {"link refused without one", nullptr, [] { return link(9); }, "GetLinkToRoomWithInvite", "Failed to get invitation link"},
      {"link refused by the client", nullptr, []() -> vcapp::GetLinkToRoomWithInviteResponse { throw app::BusinessApiError(9, ""); },
       "GetLinkToRoomWithInvite", "Failed to get invitation link"},
      {"transport failure", nullptr, []() -> vcapp::GetLinkToRoomWithInviteResponse { throw std::runtime_error("socket closed"); },
       "CreateRoom/GetLinkToRoomWithInvite", "socket closed"},
  };
  for (const Case& c : cases) {
    api.createRoomOp.answer = c.room ? c.room : [] { return room(0, QStringLiteral("room-1")); };
    // The reply is copied so that the stored lambda owns it and does not refer to the loop's case.
    const auto linkReply = c.link;
    // In the cases that fail at the room, the fetch ends before it asks for a link, so the plain
    // link(0) has no influence on them.
    api.linkOp.answer = [linkReply](auto&&...) { return linkReply ? linkReply() : link(0); };
    const app::people::InviteLinkResult r = fetch(request());
    EXPECT_FALSE(r.texts) << c.what;
    EXPECT_EQ(r.failedOperation, c.operation) << c.what;
    // The message is searched, not compared, so it may carry more than the expected words.
    EXPECT_TRUE(r.message.contains(c.message)) << c.what << ": " << r.message.toStdString();
  }
}

TEST_F(InvitationsTest, TheInvitationForTheApplicationUsesTheGivenRoomOrANewOne) {
  api.linkOp.answer = [](auto&&...) { return link(0, QStringLiteral("Hi Erin: https://pelorin.example/room/r")); };
  app::people::InviteLinkResult r = fetch(request());
  ASSERT_TRUE(r.texts);
  EXPECT_EQ(r.texts->body, "Hi Erin: https://pelorin.example/room/r");
  EXPECT_EQ(api.createRoomOp.calls.size(), 1u);
  // The arguments are room, transport, address and name. The address stays empty because the user
  // picks the recipient later, in whatever program receives the text.
  EXPECT_EQ(api.linkOp.calls.back(), std::make_tuple(std::optional<QString>("room-1"), QString("application"), QString(), QString("Erin")));
  r = fetch(request(QStringLiteral("room-9")));
  // The calls add up over the test, so a count still at 1 shows that the second fetch created
  // nothing.
  EXPECT_EQ(api.createRoomOp.calls.size(), 1u) << "a given room is not created again";
  EXPECT_EQ(std::get<0>(api.linkOp.calls.back()), std::optional<QString>("room-9"));
  // A blank body from the server keeps the default text.
  api.linkOp.answer = [](auto&&...) { return link(0, QStringLiteral("  ")); };
  EXPECT_EQ(testing_support::runTask(app::fetchInviteToAppBody(home, "Erin", QStringLiteral("room-9"))),
            std::optional<QString>("Hi! Join me in Pelorin Chat."));
}

// The refusal comes back as an empty optional, after the sheet has told the user; the caller needs
// no error handling of its own.
TEST_F(InvitationsTest, AFailedFetchShowsItsSheetAndGivesNothing) {
  api.createRoomOp.answer = [] { return room(5, std::nullopt); };
  EXPECT_EQ(testing_support::runTask(app::fetchInviteToAppBody(home, "Erin", std::nullopt)), std::nullopt);
  EXPECT_TRUE(shows("Rooms are off"));
  EXPECT_TRUE(api.linkOp.calls.empty());
}

TEST_F(InvitationsTest, TheSharedTextIsLoggedCleanedWithItsLength) {
  // The text is 63 characters up to and including the space after the link, plus 200 x, which
  // makes 263. It is long enough to need cutting in the log even after the link has been
  // shortened.
  const QString body = "Hi Erin, join me: https://pelorin.example/room/r1?invite=inv-7 " + QString(200, u'x');
  api.linkOp.answer = [body](auto&&...) { return link(0, body); };
  QStringList shared;
  // The hook refers to a local list; the fixture's destructor removes it before another test can
  // share something.
  kit::feedbackHooks().share = [&shared](const QString& text, const QRectF&) { shared << text; };
  EXPECT_TRUE(testing_support::runTask(app::shareInviteToAppByName(home, "  ", std::nullopt)));
  EXPECT_EQ(shared, QStringList{body}) << "the whole text is shared";
  EXPECT_EQ(std::get<3>(api.linkOp.calls.back()), "User") << "a blank name becomes the fallback";
  QString logged;
  for (const app::LogEntry& e : app::appLogger().store().entries()) {
    if (e.message.startsWith("Share.share | ")) logged = e.message;
  }
  // The logged length is that of the full text, 263, although the text beside it is cleaned: the
  // host stays, and the path with its invite parameter becomes [redacted].
  EXPECT_TRUE(logged.startsWith(QString("Share.share | length=%1 text=\"Hi Erin, join me: https://pelorin.example/[redacted] ").arg(body.size())))
      << logged.toStdString();
  EXPECT_FALSE(logged.contains("inv-7"));
  // The fixed frame is measured with empty quotes, which leaves at most 200 characters for the
  // text. Cleaned but uncut it would have 53 + 200 = 253.
  EXPECT_LE(logged.size(), QString("Share.share | length=263 text=\"\"").size() + 200);
}

TEST_F(InvitationsTest, AnInvitationByLinkAsksForTheNameAndCopiesTheText) {
  api.linkOp.answer = [](auto&&...) { return link(0, QStringLiteral("Hi Erin: https://pelorin.example/room/room-9")); };
  // A known old content shows that the later match was really written by the flow.
  QApplication::clipboard()->setText("before");
  // The flow waits for the name to be typed, so it is started without waiting for its end; running
  // it to completion here would block before the test could fill in the field.
  app::fireAndForget(app::startInviteByLinkFlow(home, QStringLiteral("room-9")), "test");
  kit::AppFormField* field = nullptr;
  // The field appears some time after the start, so it is looked up by object name until it
  // exists.
  ASSERT_TRUE(waitFor([&] { return (field = window.findChild<kit::AppFormField*>("RenameField")) != nullptr; }));
  field->lineEdit()->setText("Erin");
  // Return confirms the dialog and lets the waiting flow continue with the link request.
  QTest::keyClick(field->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(shows("Link copied"));
  EXPECT_EQ(QApplication::clipboard()->text(), "Hi Erin: https://pelorin.example/room/room-9");
  EXPECT_EQ(api.linkOp.calls.back(), std::make_tuple(std::optional<QString>("room-9"), QString("application"), QString(), QString("Erin")));
  EXPECT_TRUE(api.createRoomOp.calls.empty());
}

TEST_F(InvitationsTest, APhoneContactsInvitationGoesToTheMailOrSmsProgram) {
  api.linkOp.answer = [](auto&&...) {
    vcapp::GetLinkToRoomWithInviteResponse r = link(0, QStringLiteral("Hi Dana: https://pelorin.example/room/room-1"));
    r.subj = QStringLiteral("Join me");
    return r;
  };
  QStringList opened;
  bool launches = true;
  app::people::peopleContext().openExternalUri = [&](const QString& uri) {
    // The address is noted before the outcome is returned, so a launch that fails counts in opened
    // too.
    opened << uri;
    return launches;
  };
  app::PhoneContact dana;
  dana.name = QStringLiteral("Dana");
  dana.phoneOrAddress = QStringLiteral("dana@mail.example");
  dana.channel = app::InviteChannel::email;
  testing_support::runTask(app::sendInviteToPhoneContact(home, dana, false));
  EXPECT_EQ(opened, QStringList{"mailto:dana%40mail.example?subject=Join%20me&body=Hi%20Dana%3A%20https%3A%2F%2Fpelorin.example%2Froom%2Froom-1"});
  EXPECT_EQ(api.linkOp.calls.back(),
            std::make_tuple(std::optional<QString>("room-1"), QString("email"), QString("dana@mail.example"), QString("Dana")));
  // Sent from a screen above home: back to home, where the invitation-sent sheet shows.
  app::appNavigator() = navigator;
  kit::Route* above = navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
  // The caller's view belongs to the route above home, and that route is removed while the flow
  // runs. The flow must not depend on this widget once it has gone back.
  testing_support::runTask(app::sendInviteToPhoneContact(navigator->current()->view(), dana, true));
  EXPECT_TRUE(shows("Dana"));
  EXPECT_FALSE(navigator->routes().contains(above));
  EXPECT_EQ(navigator->routes().size(), 2) << "home and the sent sheet";
  // Closes the sent sheet so that the next steps start from home alone.
  navigator->popUntilFirst();
  // Leaving the caller's route first ends in the toast naming the address.
  bool left = false;
  // The callback is the caller's own way of leaving its route. With it given, success is reported
  // by a toast instead of the sheet.
  testing_support::runTask(app::sendInviteToPhoneContact(home, dana, false, [&left] { left = true; }));
  EXPECT_TRUE(left);
  EXPECT_TRUE(shows("Sent to dana@mail.example"));
  // The hook holds launches by reference, so from here on it reports that the mail program could
  // not be opened.
  launches = false;
  testing_support::runTask(app::sendInviteToPhoneContact(home, dana, false));
  EXPECT_TRUE(shows("Failed to open email"));
  app::appNavigator() = nullptr;
  // A refused link ends the flow with its sheet; nothing is launched.
  api.linkOp.answer = [](auto&&...) { return link(5); };
  dana.channel = app::InviteChannel::sms;
  dana.phoneOrAddress = QStringLiteral("+1 555 0100");
  testing_support::runTask(app::sendInviteToPhoneContact(home, dana, false));
  EXPECT_TRUE(shows("Rooms are off"));
  // Four launches were tried: the first mail, the one from the route above home, the one with the
  // callback and the failed one. The refused link adds none.
  EXPECT_EQ(opened.size(), 4);
  EXPECT_EQ(std::get<1>(api.linkOp.calls.back()), "sms");
}

// Without a room the id is looked up; with one it is invited directly, the number 4711 going out
// as the text "4711". The lookup count staying at 1 shows that the two ways do not mix.
TEST_F(InvitationsTest, AFoundUserOpensTheirSheetOrIsInvitedIntoTheRoom) {
  api.findUserOp.answer = [](const QString&) { return vcapp::FindUserResponse{.result = 20}; };
  testing_support::runTask(app::onScannedUserId(home, "fx-bob", std::nullopt));
  ASSERT_EQ(api.findUserOp.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(api.findUserOp.calls[0]), "fx-bob");
  EXPECT_TRUE(api.inviteOneOp.calls.empty());

  api.inviteOneOp.answer = [](const QString&, const QString&) { return vcapp::InviteOneResponse{}; };
  testing_support::runTask(app::onScannedUserId(home, "fx-bob", 4711));
  ASSERT_EQ(api.inviteOneOp.calls.size(), 1u);
  EXPECT_EQ(api.inviteOneOp.calls[0], std::make_tuple(QString("4711"), QString("fx-bob")));
  EXPECT_TRUE(shows("Opened app to send invitation"));
  EXPECT_EQ(api.findUserOp.calls.size(), 1u);

  // Code 9 has no server text, so the flow returns false and shows the link fallback.
  api.inviteOneOp.answer = [](const QString&, const QString&) { return vcapp::InviteOneResponse{.result = 9}; };
  EXPECT_FALSE(testing_support::runTask(app::invitePelorinContactToRoom(home, "fx-bob", 4711)));
  EXPECT_TRUE(shows("Failed to get invitation link"));
}

TEST_F(InvitationsTest, TheClipboardGivesTheHandlerItsUserIdOrShowsTheSheet) {
  QStringList handled;
  const auto handler = [&handled](QWidget*, QString userId) { handled << userId; };
  QApplication::clipboard()->setText("https://" + app::LinkHosts::current().productWebHost + "/card?user-id=fx-dana");
  testing_support::runTask(app::addContactFromClipboard(home, handler));
  EXPECT_EQ(handled, QStringList{"fx-dana"});
  // The spaces rule this out as a bare user id, and it holds no link.
  QApplication::clipboard()->setText("not a profile");
  // Started without waiting for its end, so the sheet can be checked while the flow may still be
  // waiting for it to close.
  app::fireAndForget(app::addContactFromClipboard(home, handler), "test");
  EXPECT_TRUE(shows("The clipboard does not contain a profile link or user ID"));
  // The count is still that of the first call: the handler is not run when no id was found.
  EXPECT_EQ(handled.size(), 1);
}

}  // namespace
