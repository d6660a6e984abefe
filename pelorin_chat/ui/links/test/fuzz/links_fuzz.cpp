// Links as outside input (a second start's argument, a shared text, a scanned
// code): the input is one text. It goes through the link helpers and the
// deep-link dispatcher, whose actions only record; nothing crashes, every
// flow it starts ends once the clock has moved on, and what the helpers find
// lies in the text.
#include <QCoreApplication>
#include <QUrl>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "testing/fake_clock.h"
#include "ui/links/deep_link_handler.h"
#include "utils/links/pelorin_links.h"

namespace {

// Checks that need a host compare against these two fixed names, so an input reaches the web-link
// branches only when it holds one of them.
const app::LinkHosts kHosts{QStringLiteral("pelorin.example"), QStringLiteral("invite.pelorin.example")};

QCoro::Task<> none() { co_return; }
QCoro::Task<> noneFor(QString) { co_return; }
QCoro::Task<> noneForRoom(qint64) { co_return; }
QCoro::Task<> noneForVersion(int) { co_return; }
QCoro::Task<bool> yes(QString) { co_return true; }
QCoro::Task<bool> yesForRoom(qint64) { co_return true; }

// Drops Qt's own messages, so warnings about malformed links don't bury a failed check.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void checkHelpers(const QString& text) {
  if (const auto link = app::extractPelorinLink(text, kHosts)) {
    FUZZ_CHECK(app::isPelorinUri(QUrl(*link), kHosts));
    FUZZ_CHECK(text.contains(*link) || (link->startsWith(u"https://") && text.contains(link->mid(8), Qt::CaseSensitive)));
  }
  if (const auto code = app::pelorinLoginAsCodeFromCodeField(text, 6, kHosts)) {
    FUZZ_CHECK(!code->isEmpty() && *code == code->trimmed());
  }
  // Strict mode makes QUrl reject a malformed link instead of repairing it, so the helpers below
  // see only what parsed as written.
  const QUrl uri(text.trimmed(), QUrl::StrictMode);
  if (uri.isValid()) {
    const QStringList segments = app::pathSegments(uri);
    (void)app::isPelorinCardPath(segments);
    (void)app::isPelorinJoinRoomPath(segments);
    if (const auto code = app::pelorinLoginRequestCodeFromPath(segments)) FUZZ_CHECK(!code->isEmpty());
    (void)app::extractRoomId(segments);
    if (const auto code = app::pelorinLoginAsCodeFromUri(uri, kHosts)) FUZZ_CHECK(!code->isEmpty());
  }
  if (const auto payload = app::QrPayload::tryParse(text, kHosts)) {
    FUZZ_CHECK(payload->raw == text.trimmed());
    // The kind decides the user id: a login request must carry none, a card must carry one that
    // isn't empty.
    FUZZ_CHECK(payload->kind == app::QrPayloadKind::loginRequest ? !payload->userId : payload->userId && !payload->userId->isEmpty());
  }
}

}  // namespace

// Called many times in one process. The application object is made on the first call and kept, and
// argc and argv are static because QCoreApplication holds on to them for its whole life.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int argc = 1;
  static char name[] = "links_fuzz";
  static char* argv[] = {name};
  static QCoreApplication* app = [] {
    qInstallMessageHandler(quiet);
    return new QCoreApplication(argc, argv);
  }();
  (void)app;
  // Bytes that aren't valid UTF-8 become replacement characters, so no input has to be turned away
  // here.
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  checkHelpers(text);

  // A new clock and dispatcher for each input keep one input's duplicate window and timers out of
  // the next.
  testing_support::FakeClock clock;
  int started = 0;
  // logChatLink, bringToFront, takePendingBrowserCallback and print are not set here and keep
  // their defaults.
  app::DeepLinkActions actions;
  actions.authBootstrapped = [] { return true; };
  // Signed out, because a login-as link is ignored for a signed-in user and would not reach
  // loginWithReviewerCode.
  actions.isLoggedIn = [] { return false; };
  actions.waitUntilUnlocked = [] { return none(); };
  actions.confirmReviewerSignIn = yes;
  actions.confirmJoinRoom = yesForRoom;
  actions.loginWithReviewerCode = [&started](QString code) {
    FUZZ_CHECK(!code.isEmpty());
    ++started;
  };
  actions.answerRoom = noneForRoom;
  actions.processInviteLink = noneFor;
  actions.openUser = [&started](QString id) {
    FUZZ_CHECK(!id.trimmed().isEmpty());
    ++started;
    return none();
  };
  actions.openChat = [&started](QString id) {
    FUZZ_CHECK(!id.isEmpty());
    ++started;
    return none();
  };
  actions.openHvConnect = noneForVersion;
  {
    // The inner scope destroys the dispatcher before the timer check, so that check also covers
    // what its destruction leaves behind. The clock and the counter are declared outside because
    // the dispatcher and its actions use them.
    app::DeepLinkDispatcher dispatcher(clock, actions, kHosts);
    dispatcher.processText(text);
    dispatcher.processText(text);  // the same link again within 2 s
    clock.advance(std::chrono::seconds(60));
  }
  FUZZ_CHECK(clock.pendingTimers() == 0);
  // The bound allows one counted action (sign-in, user or chat) for each of the two processText
  // calls.
  FUZZ_CHECK(started <= 2);
  return 0;
}
