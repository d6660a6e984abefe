// The link flows against the devserver, in process: what the server makes of
// a link (a room, a user, a message), the room's link handed out, the
// call-back, and the one confirmation before a link joins a room. The sheets
// and the room set-up are recording fakes; the server client and the server
// are real.
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "kit_test_support.h"
#include "services/calls/video_room_repository.h"
#include "ui/links/deep_link_handler.h"
#include "ui/use_cases/room_links.h"
#include "vc_app_devserver_fixture.h"

namespace app {
namespace {

using devtest::await;
using devtest::spinUntil;

// A set-up that joins at once (or fails as told) and counts its releases.
struct FakeSetup : VideoRoomSetup {
  // Shared by the fixture and the set-ups it hands out, so a test can choose the outcome
  // beforehand and still read the counts after the join flow has destroyed the set-up.
  struct Record {
    int made = 0, abandoned = 0;
    QString account, roomId, wssUrl;
    VideoRoomSetupResult result{.permissionGranted = true, .joined = true};
    bool throws = false;
  };
  explicit FakeSetup(std::shared_ptr<Record> r) : record(std::move(r)) {}
  QCoro::Task<VideoRoomSetupResult> setupVideoRoom() override {
    // The function is a coroutine, so the exception is kept in the task and surfaces where the
    // join flow awaits it. It is checked before `result`, so `throws` wins when both are set.
    if (record->throws) throw TextError(QStringLiteral("gateway unreachable"));
    co_return record->result;
  }
  // Follows the chosen result from the start, even before `setupVideoRoom` has run.
  bool controllerJoined() const override { return record->result.joined; }
  bool hasController() const override { return true; }
  QCoro::Task<> abandon() override {
    ++record->abandoned;
    co_return;
  }
  std::shared_ptr<Record> record;
};

// Runs the real link flows over the real server client and replaces what would show UI or touch
// audio with counters and lists. The one sheet shown for real is the result message. Tests script
// the server's next answer where the devserver's own would not lead to the case they need.
class RoomLinksDevserver : public vcapp::test::DevserverTest {
 protected:
  void SetUp() override {
    kit_test::app();
    DevserverTest::SetUp();
    // The room state is process-wide, so an active room left by an earlier test would change how
    // the flows behave here. TearDown resets it for the same reason.
    resetVideoRoomState();
    // The API host carries the test's scope in its path: "host:1234/__scope/abc" gives "host:1234"
    // for the control requests and "abc" as the scope they apply to.
    const QStringList hostAndScope = registry::get<ServerSettings>().apiHost.split(QStringLiteral("/__scope/"));
    controlHost = hostAndScope.value(0);
    scope = hostAndScope.value(1);
    aliceId = vcapp::test::required(await(api.getAccountInfo()).info).id.value_or(QString());
    ASSERT_FALSE(aliceId.isEmpty());
    window = std::make_unique<kit_test::TestWindow>(QSize(480, 800));
    links = std::make_unique<RoomLinks>(ports());
  }
  void TearDown() override {
    // The flows go first, because their ports hold plain pointers to the clock, the client and the
    // repository and reach the window through the fixture.
    links.reset();
    window.reset();
    resetVideoRoomState();
    DevserverTest::TearDown();
  }

  RoomLinkPorts ports() {
    RoomLinkPorts p;
    p.clock = clock.get();
    p.api = &api;
    p.repository = &repository;
    // Read at call time, so a flow that asks after the window is gone gets null instead of a
    // dangling widget.
    p.navigatorContext = [this]() -> QWidget* { return window ? window->home : nullptr; };
    p.waitUntilUnlocked = [this](QWidget*) -> QCoro::Task<> {
      ++unlockWaits;
      co_return;
    };
    // Signing out here changes only what the flows are told; the server session stays open.
    p.accountId = [this]() -> std::optional<QString> { return signedIn ? std::optional(aliceId) : std::nullopt; };
    p.isMe = [this](const QString& id) { return id == aliceId; };
    p.join.newSetup = [this](QString account, QString roomId, std::optional<ExtendedRoomInfoModel> info, VideoRoomInitParams) {
      ++setup->made;
      setup->account = account;
      setup->roomId = roomId;
      // Keeps the gateway address that came with the server's answer, so a test can tell that the
      // join used that connection. It stays empty when no room info was passed.
      setup->wssUrl = info ? info->config.wssUrl : QString();
      return std::unique_ptr<VideoRoomSetup>(new FakeSetup(setup));
    };
    p.join.prepareCallAudio = [this](bool, bool) -> QCoro::Task<> {
      ++audioPrepared;
      co_return;
    };
    // A balance, not a count: showing adds one and hiding takes one away. Zero at the end means
    // that shows and hides matched, or that neither happened.
    p.join.showLoadingOverlay = [this](QWidget*) { ++overlays; };
    p.join.hideLoadingOverlay = [this] { --overlays; };
    // Returns at once, so the call is over as soon as it is shown. The active room is copied here
    // because it is expected to be cleared by the time the test can look.
    p.join.showRoom = [this](QWidget*, VideoRoomSetup&, VideoRoomInitParams, bool, std::shared_ptr<CallRingback>) -> QCoro::Task<> {
      ++roomsShown;
      activeWhileShown = videoRoomState().activeRoomId;
      co_return;
    };
    p.releaseCallAudio = [this](std::optional<QString> room) -> QCoro::Task<> {
      // The marker keeps a release without a room id apart from one with an id, and from no
      // release at all.
      released << room.value_or(QStringLiteral("<none>"));
      co_return;
    };
    p.callPresented = [this] { return callLive; };
    p.expandCall = [this] { ++expanded; };
    p.confirmJoinRoom = [this](QWidget*, qint64 room) -> QCoro::Task<bool> {
      confirmations << room;
      co_return confirmAnswer;
    };
    p.checkMediaPermission = [] { return kit::MediaPermissionResult::granted; };
    p.showOwnAccountSheet = [this](QWidget*) { ++ownSheets; };
    p.showContactDetails = [this](QWidget*, QString id) -> QCoro::Task<> {
      contactSheets << id;
      co_return;
    };
    p.showSnack = [this](QWidget*, QString text) { snacks << text; };
    p.showResultMessage = [this](QWidget* context, vcapp::ResultMessage message) {
      ++messageSheets;
      // Shows the real sheet on the test window, but a link opened from it is recorded instead of
      // going to a browser.
      return showResultMessageSheet(context, message, [this](const QUrl& url) { opened << url; });
    };
    p.showApiError = [this](QWidget*, kit::ApiErrorSheetRequest request) -> QCoro::Task<> {
      errorSheets << request.methodName;
      co_return;
    };
    // An unset `choice` stands for a menu dismissed without picking anything.
    p.chooseShareOrCopy = [this](QWidget*) -> QCoro::Task<std::optional<people::InviteLinkShareAction>> { co_return choice; };
    p.share = [this](const QString& text, const QRect&) { shared << text; };
    p.copyWithToast = [this](QWidget*, QString text, QString) -> QCoro::Task<> {
      copied << text;
      co_return;
    };
    p.presentOutgoing = [this](QWidget*, CallBackRequest call) -> QCoro::Task<> {
      // Members and title share one string: calling "u-bob" with the title "Bob" is recorded as
      // "u-bob/Bob".
      outgoing << call.memberIds.join(QLatin1Char(',')) + QLatin1Char('/') + call.title;
      co_return;
    };
    return p;
  }

  // The next answer of the operation, as the server would send it.
  void script(const QString& operation, const QString& extra, int result = 0) {
    // The rule goes to the devserver's control endpoint under this test's scope. `extra` is the
    // XML placed in the answer, and `result` 0 is a success.
    QJsonObject rule{{"operation", operation}, {"result", result}, {"extra", extra}};
    QNetworkRequest request{QUrl(QStringLiteral("https://%1/__control/script?scope=%2").arg(controlHost, scope))};
    request.setSslConfiguration(registry::get<ServerSettings>().ssl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(nam.post(request, QJsonDocument(rule).toJson()));
    spinUntil([&reply] { return reply->isFinished(); });
    // A fatal assertion in a helper returns from the helper alone, so the test itself goes on
    // after a failure here.
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  }
  // Gives an empty string when the server's answer has no room id.
  QString newRoom() { return await(api.createRoom()).roomId.value_or(QString()); }
  QString roomLink(const QString& room) { return QStringLiteral("https://invite.pelorin.example/room/") + room; }
  void run(QCoro::Task<> task) { await(std::move(task)); }
  kit::Route* topRoute() const { return window->nav->current(); }
  // The visible buttons of the result message sheet, found by the start of their object names.
  // Tests use the list to tell when the sheet has appeared and when it is gone.
  QList<kit::BusyButton*> sheetButtons() const {
    QList<kit::BusyButton*> out;
    for (auto* b : window->window->findChildren<kit::BusyButton*>()) {
      if (b->objectName().startsWith(QStringLiteral("ResultMessage")) && b->isVisible()) out << b;
    }
    return out;
  }

  VideoRoomRepositoryImpl repository{api};
  QNetworkAccessManager nam;
  QString controlHost, scope, aliceId;
  std::unique_ptr<kit_test::TestWindow> window;
  std::unique_ptr<RoomLinks> links;
  // One record serves the whole test, so its counts add up over several joins.
  std::shared_ptr<FakeSetup::Record> setup = std::make_shared<FakeSetup::Record>();

  bool signedIn = true, callLive = false, confirmAnswer = true;
  std::optional<people::InviteLinkShareAction> choice;
  int unlockWaits = 0, audioPrepared = 0, overlays = 0, roomsShown = 0, expanded = 0, ownSheets = 0, messageSheets = 0;
  std::optional<qint64> activeWhileShown;
  QList<qint64> confirmations;
  QStringList released, contactSheets, snacks, errorSheets, shared, copied, outgoing;
  QList<QUrl> opened;
};

// A live call stops the flow before the question, the audio and the set-up, so a second call
// cannot start beside it.
TEST_F(RoomLinksDevserver, ARoomLinkDuringALiveCallOnlyBringsTheCallForward) {
  callLive = true;
  run(links->processInviteLink(roomLink(newRoom())));
  EXPECT_EQ(expanded, 1);
  EXPECT_TRUE(confirmations.isEmpty());
  EXPECT_EQ(setup->made, 0);
  EXPECT_EQ(audioPrepared, 0);
  EXPECT_EQ(overlays, 0);
}

TEST_F(RoomLinksDevserver, AnInvitationLinkIsConfirmedOnceThenJoinsWithTheAnswersConnection) {
  const QString room = newRoom();
  run(links->processInviteLink(roomLink(room)));
  EXPECT_EQ(unlockWaits, 1);
  // The question names the room the server made for this link, and it is asked a single time.
  EXPECT_EQ(confirmations, QList<qint64>{room.toLongLong()});
  EXPECT_EQ(setup->made, 1);
  EXPECT_EQ(setup->account, aliceId);
  EXPECT_EQ(setup->roomId, room);
  EXPECT_EQ(setup->wssUrl, QStringLiteral("wss://rtc.pelorin.example/rooms/") + room);
  EXPECT_EQ(roomsShown, 1);
  // The room counts as active while it is shown; the check after the call expects that mark to be
  // gone.
  EXPECT_EQ(activeWhileShown, room.toLongLong());
  // After the call: no active room, nothing released, no overlay left.
  EXPECT_FALSE(videoRoomState().activeRoomId.has_value());
  EXPECT_EQ(setup->abandoned, 0);
  EXPECT_EQ(overlays, 0);
}

// The question comes before the audio and the set-up, so a refusal leaves nothing to undo.
TEST_F(RoomLinksDevserver, ADeclinedConfirmationJoinsNothing) {
  confirmAnswer = false;
  run(links->processInviteLink(roomLink(newRoom())));
  EXPECT_EQ(confirmations.size(), 1);
  EXPECT_EQ(setup->made, 0);
  EXPECT_EQ(audioPrepared, 0);
  EXPECT_EQ(roomsShown, 0);
}

TEST_F(RoomLinksDevserver, EveryFailedJoinReleasesTheControllerItMade) {
  // The set-up's own failure: the error sheet of the link, the controller released.
  setup->result = VideoRoomSetupResult{.permissionGranted = true, .joined = false, .error = QStringLiteral("no gateway")};
  run(links->processInviteLink(roomLink(newRoom())));
  // The fake reports that it has a controller even when the join failed, so the flow has one to
  // release.
  EXPECT_EQ(setup->abandoned, 1);
  EXPECT_EQ(errorSheets, QStringList{QStringLiteral("ProcessApplicationLink")});
  // A failure thrown from the set-up: released too, and the call audio with no room id.
  setup->throws = true;
  run(links->processInviteLink(roomLink(newRoom())));
  EXPECT_EQ(setup->abandoned, 2);
  // One entry after two failures: the result that reported an error did not use this port, and the
  // thrown exception did.
  EXPECT_EQ(released, QStringList{QStringLiteral("<none>")});
  // The exception ends in the error sheet too and does not escape to the caller of the link flow.
  EXPECT_EQ(errorSheets.size(), 2);
  EXPECT_EQ(roomsShown, 0);
  EXPECT_EQ(overlays, 0);
  EXPECT_FALSE(videoRoomState().activeRoomId.has_value());
}

// The refusal comes with the server's answer to the link, before there is a room to ask about. The
// overlay balance must still return to zero.
TEST_F(RoomLinksDevserver, ALinkTheServerRefusesShowsTheErrorSheet) {
  run(links->processInviteLink(roomLink(QStringLiteral("999999"))));
  EXPECT_EQ(errorSheets, QStringList{QStringLiteral("ProcessApplicationLink")});
  EXPECT_TRUE(confirmations.isEmpty());
  EXPECT_EQ(overlays, 0);
}

TEST_F(RoomLinksDevserver, ShowUserOpensTheOwnSheetDirectlyAndThroughFindUser) {
  // The answer carries her own id, so it can be matched to her without a look-up.
  script(QStringLiteral("ProcessApplicationLink"),
         QStringLiteral("<action><Kind>ShowUser</Kind><UserId>%1</UserId></action>").arg(aliceId));
  run(links->processInviteLink(QStringLiteral("https://invite.pelorin.example/u/me")));
  EXPECT_EQ(ownSheets, 1);
  // Her login is not her id; FindUser turns it into her id.
  script(QStringLiteral("ProcessApplicationLink"), QStringLiteral("<action><Kind>ShowUser</Kind><UserId>fx-alice</UserId></action>"));
  run(links->processInviteLink(QStringLiteral("https://invite.pelorin.example/u/alice")));
  // The counter runs on from the first link: one sheet for the id, one more for the login.
  EXPECT_EQ(ownSheets, 2);
  EXPECT_TRUE(contactSheets.isEmpty());
  // Another user's login opens that user's details under the id FindUser gave.
  script(QStringLiteral("ProcessApplicationLink"), QStringLiteral("<action><Kind>ShowUser</Kind><UserId>fx-bob</UserId></action>"));
  run(links->processInviteLink(QStringLiteral("https://invite.pelorin.example/u/bob")));
  ASSERT_EQ(contactSheets.size(), 1);
  // The id the server gives a user is made per run, so the test checks that the login was
  // replaced, not what replaced it.
  EXPECT_NE(contactSheets.first(), QStringLiteral("fx-bob"));
  EXPECT_FALSE(contactSheets.first().isEmpty());
}

// The look-up is there to turn a login into an id. When it finds nobody, the text from the link is
// used as the id and no snack is shown.
TEST_F(RoomLinksDevserver, AFailedLookUpStillOpensTheLinksUserAndAnEmptyIdDoesNothing) {
  script(QStringLiteral("ProcessApplicationLink"), QStringLiteral("<action><Kind>ShowUser</Kind><UserId>nobody-here</UserId></action>"));
  run(links->processInviteLink(QStringLiteral("https://invite.pelorin.example/u/x")));
  EXPECT_EQ(contactSheets, QStringList{QStringLiteral("nobody-here")});
  EXPECT_TRUE(snacks.isEmpty());
  script(QStringLiteral("ProcessApplicationLink"), QStringLiteral("<action><Kind>ShowUser</Kind><UserId></UserId></action>"));
  run(links->processInviteLink(QStringLiteral("https://invite.pelorin.example/u/y")));
  // Still the one entry from the first link: the empty id opened neither a contact nor her own
  // sheet.
  EXPECT_EQ(contactSheets.size(), 1);
  EXPECT_EQ(ownSheets, 0);
}

TEST_F(RoomLinksDevserver, AMessageAnswerShowsItsSheetOnlyWithAMessageAndOpensOnlyWebUrls) {
  // The kind alone is not enough: without a message element there is nothing to show, and the flow
  // ends quietly.
  script(QStringLiteral("ProcessApplicationLink"), QStringLiteral("<action><Kind>ShowMessage</Kind></action>"));
  run(links->processInviteLink(QStringLiteral("https://pelorin.example/x")));
  EXPECT_EQ(messageSheets, 0);

  // The address comes from the server's answer, so its scheme decides whether Details may open it.
  // Of these four, the https one opens; a local file, a script and the app's own scheme do not.
  const struct {
    QString url;
    bool opens;
  } cases[] = {{QStringLiteral("https://pelorin.example/help"), true},
               {QStringLiteral("file:///etc/passwd"), false},
               {QStringLiteral("javascript:alert(1)"), false},
               {QStringLiteral("pelorin://joinroom/5"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    opened.clear();
    script(QStringLiteral("ProcessApplicationLink"),
           QStringLiteral("<action><Kind>ShowMessage</Kind><Message><Title>Unknown link</Title><Text>Not supported.</Text>"
                          "<InfoUrl>%1</InfoUrl><Modal>false</Modal></Message></action>")
               .arg(c.url.toHtmlEscaped()));
    // The route under the sheet, kept so that the test can tell when the sheet is on top and when
    // it has been closed.
    kit::Route* before = topRoute();
    // Started without waiting, because the test itself has to click the sheet's buttons while the
    // flow is running.
    fireAndForget(links->processInviteLink(QStringLiteral("https://pelorin.example/x")), QStringLiteral("test"));
    // Two visible buttons, Details and Close, mean that the sheet is up and can be clicked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetButtons().size() == 2; }));
    kit::BusyButton* details = window->window->findChild<kit::BusyButton*>(QStringLiteral("ResultMessageDetails"));
    ASSERT_TRUE(details);
    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    // The sheet stays open after Details; Close closes it.
    EXPECT_NE(topRoute(), before);
    QTest::mouseClick(window->window->findChild<kit::BusyButton*>(QStringLiteral("ResultMessageClose")), Qt::LeftButton);
    // Waits for the route and the buttons, so the next case cannot find a button of this sheet by
    // name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topRoute() == before && sheetButtons().isEmpty(); }));
  }
}

TEST_F(RoomLinksDevserver, TheRoomsLinkHandsOutTheBodyElseTheLink) {
  const QString room = newRoom();
  choice = people::InviteLinkShareAction::copy;
  run(links->shareRoomLink(window->home, room.toLongLong()));
  ASSERT_EQ(copied.size(), 1);
  // The server's own body is a sentence that ends with the link, so what is copied holds more than
  // the link.
  EXPECT_TRUE(copied.first().contains(QStringLiteral("invites you")));
  EXPECT_TRUE(copied.first().endsWith(roomLink(room)));
  EXPECT_NE(copied.first(), roomLink(room));
  // Without a body, the link itself, here to the share sheet.
  choice = people::InviteLinkShareAction::share;
  // A body of blanks counts as none, and the blanks around the link are trimmed: " link " is
  // shared as "link".
  script(QStringLiteral("GetLinkToRoom"), QStringLiteral("<link> %1 </link><body>  </body>").arg(roomLink(room)));
  run(links->shareRoomLink(window->home, room.toLongLong()));
  EXPECT_EQ(shared, QStringList{roomLink(room)});
}

TEST_F(RoomLinksDevserver, ADismissedMenuAnEmptyLinkAndARefusalEachEndTheirWay) {
  const QString room = newRoom();
  choice.reset();
  run(links->shareRoomLink(window->home, room.toLongLong()));
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_TRUE(shared.isEmpty());
  EXPECT_TRUE(snacks.isEmpty());
  // This answer has a body but no link, and the link is what decides: the flow reports a failure
  // although there is text it could hand out.
  script(QStringLiteral("GetLinkToRoom"), QStringLiteral("<body>Come</body>"));
  run(links->shareRoomLink(window->home, room.toLongLong()));
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Failed to get invitation link")});
  // A room she is not in: the server refuses.
  run(links->shareRoomLink(window->home, 987654));
  // A refusal by the server goes to the error sheet under the operation's name, while an answer
  // without a link ends in a snack.
  EXPECT_EQ(errorSheets, QStringList{QStringLiteral("GetLinkToRoom")});
}

// Without an account id the call-back ends silently. The same request goes through once she is
// signed in, so the sign-in state is what made the difference.
TEST_F(RoomLinksDevserver, ACallBackCallsThePartnerOnlyWhileSignedIn) {
  signedIn = false;
  run(links->callBack(QStringLiteral("u-bob"), QStringLiteral("Bob")));
  EXPECT_TRUE(outgoing.isEmpty());
  signedIn = true;
  run(links->callBack(QStringLiteral("u-bob"), QStringLiteral("Bob")));
  EXPECT_EQ(outgoing, QStringList{QStringLiteral("u-bob/Bob")});
}

// Through the dispatcher: a room-id link is asked about there and joined
// without a second question; an invitation link is asked about once, in the join.
TEST_F(RoomLinksDevserver, EachLinkIsConfirmedExactlyOnce) {
  // Declared before the dispatcher, whose actions refer to these locals, so that they are
  // destroyed after it.
  int dispatcherAsked = 0;
  QList<qint64> answered;
  DeepLinkActions actions;
  actions.confirmJoinRoom = [&](qint64) -> QCoro::Task<bool> {
    ++dispatcherAsked;
    co_return true;
  };
  actions.answerRoom = [&](qint64 room) -> QCoro::Task<> {
    answered << room;
    co_return;
  };
  // Leads into the real link flow, whose question is counted in `confirmations`, apart from the
  // dispatcher's own count.
  actions.processInviteLink = [this](QString link) { return links->processInviteLink(link); };
  DeepLinkDispatcher dispatcher(*clock, actions, LinkHosts{QStringLiteral("pelorin.example"), QStringLiteral("invite.pelorin.example")});

  dispatcher.process(QUrl(QStringLiteral("pelorin://joinroom/4711")));
  // `process` returns no task to await, so the test runs the event loop until the answer arrives.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.isEmpty(); }));
  EXPECT_EQ(dispatcherAsked, 1);
  EXPECT_EQ(answered, QList<qint64>{4711});
  EXPECT_TRUE(confirmations.isEmpty());

  const QString room = newRoom();
  dispatcher.process(QUrl(roomLink(room)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return roomsShown == 1; }));
  // Still one, from the first link: the dispatcher passed the invitation on without asking, and
  // the join asked instead.
  EXPECT_EQ(dispatcherAsked, 1);
  EXPECT_EQ(confirmations, QList<qint64>{room.toLongLong()});
  EXPECT_EQ(answered.size(), 1);
}

}  // namespace
}  // namespace app
