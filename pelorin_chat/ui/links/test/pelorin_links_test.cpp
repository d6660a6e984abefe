// Product links and QrPayload as tables; the dispatcher over recording fakes
// for every link kind, the 2 s duplicate window on FakeClock, and the links
// that wait for the unlock or ask the user first.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "testing/fake_clock.h"
#include "ui/links/deep_link_handler.h"
#include "utils/links/pelorin_links.h"

namespace {

// The two hosts are not interchangeable: card and login-as links are accepted on the first, while
// the second carries invite links.
const app::LinkHosts kHosts{QStringLiteral("pelorin.example"), QStringLiteral("invite.pelorin.example")};

QStringList segs(const char* url) { return app::pathSegments(QUrl(QString::fromUtf8(url))); }

// The slash in the id must be encoded too: "a b/c" becomes "a%20b%2Fc" and stays one path segment,
// where a bare slash would split it in two.
TEST(ProductLinks, BuiltLinks) {
  EXPECT_EQ(app::pelorinChatDeepLink(QStringLiteral("a b/c")), QStringLiteral("pelorin://chat/a%20b%2Fc"));
  EXPECT_EQ(app::pelorinCallingCardUniversalUrl(QStringLiteral("u 1"), kHosts),
            QStringLiteral("https://pelorin.example/card?user-id=u%201"));
}

TEST(ProductLinks, HostsAndPaths) {
  EXPECT_TRUE(app::isPelorinLinkHost(QStringLiteral("WWW.Pelorin.Example"), kHosts));
  EXPECT_FALSE(app::isPelorinLinkHost(QStringLiteral("invite.pelorin.example"), kHosts));
  EXPECT_TRUE(app::isPelorinUri(QUrl(QStringLiteral("http://invite.pelorin.example/x")), kHosts));
  EXPECT_TRUE(app::isPelorinUri(QUrl(QStringLiteral("pelorin://anything")), kHosts));
  EXPECT_FALSE(app::isPelorinUri(QUrl(QStringLiteral("ftp://pelorin.example/")), kHosts));
  // One language segment may stand before the name, as "en", "pt-BR" and "zh-Hans" do; "english"
  // and "x" don't pass as one, so what follows them isn't recognised. Segments after the name do
  // no harm to a card path.
  struct Case {
    const char* url;
    bool card, join;
  } cases[] = {
      {"https://h/card", true, false},        {"https://h/en/card", true, false},
      {"https://h/pt-BR/card/x", true, false}, {"https://h/english/card", false, false},
      {"https://h/", false, false},            {"https://h/joinroom/4", false, true},
      {"https://h/zh-Hans/minimaljoin/4", false, true}, {"https://h/x/joinroom", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::isPelorinCardPath(segs(c.url)), c.card) << c.url;
    EXPECT_EQ(app::isPelorinJoinRoomPath(segs(c.url)), c.join) << c.url;
  }
  EXPECT_EQ(app::extractRoomId(segs("https://h/en/joinroom/4711")), 4711);
  // The sign belongs to the id, so a negative room number survives; text that isn't a number gives
  // no room rather than 0.
  EXPECT_EQ(app::extractRoomId(segs("pelorin://joinroom/-12")), -12);
  EXPECT_FALSE(app::extractRoomId(segs("pelorin://joinroom/abc")));
}

TEST(ProductLinks, LoginRequestAndLoginAsCodes) {
  EXPECT_EQ(app::pelorinLoginRequestCodeFromPath(segs("https://h/login-request/AB12")), QStringLiteral("AB12"));
  EXPECT_EQ(app::pelorinLoginRequestCodeFromPath(segs("https://h/en/login-request/AB12")), QStringLiteral("AB12"));
  // The code is judged after decoding: "%20" is a lone space and counts as no code, just like a
  // missing segment.
  EXPECT_FALSE(app::pelorinLoginRequestCodeFromPath(segs("https://h/login-request/%20")));
  EXPECT_FALSE(app::pelorinLoginRequestCodeFromPath(segs("https://h/login-request")));
  struct Case {
    const char* url;
    const char* code;  // nullptr: none
  } cases[] = {
      {"pelorin://login-as?user-id=REVIEW-ALICE", "REVIEW-ALICE"},
      {"https://www.PELORIN.example/login-as?user-id=%20R1%20", "R1"},
      {"http://pelorin.example/en/login-as?user-id=R2", "R2"},
      {"https://pelorin.example/login-as?user-id=", nullptr},
      {"https://other.example/login-as?user-id=R3", nullptr},
      {"https://invite.pelorin.example/login-as?user-id=R3", nullptr},
      {"pelorin://card?user-id=R4", nullptr},
  };
  for (const auto& c : cases) {
    auto code = app::pelorinLoginAsCodeFromUri(QUrl(QString::fromUtf8(c.url)), kHosts);
    // A null code in the table means that the function must return an empty optional, not an empty
    // string.
    if (c.code) {
      EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.url;
    } else {
      EXPECT_FALSE(code) << c.url;
    }
  }
  // The number is the length of an ordinary code. Typed text counts as a reviewer code only when
  // it is longer than that and not all digits: " REVIEW-BOB " trims to 10 characters, more than 6,
  // and passes. With 0 typed text is refused altogether, but a complete login-as link still gives
  // its code.
  EXPECT_FALSE(app::pelorinLoginAsCodeFromCodeField(QStringLiteral("123456789012"), 6, kHosts));  // digits only
  EXPECT_FALSE(app::pelorinLoginAsCodeFromCodeField(QStringLiteral("ABCDEF"), 6, kHosts));        // not longer
  EXPECT_EQ(app::pelorinLoginAsCodeFromCodeField(QStringLiteral(" REVIEW-BOB "), 6, kHosts), QStringLiteral("REVIEW-BOB"));
  EXPECT_FALSE(app::pelorinLoginAsCodeFromCodeField(QStringLiteral("REVIEW-BOB"), 0, kHosts));
  EXPECT_EQ(app::pelorinLoginAsCodeFromCodeField(QStringLiteral("pelorin://login-as?user-id=X"), 0, kHosts),
            QStringLiteral("X"));
}

TEST(ProductLinks, ExtractFromText) {
  EXPECT_EQ(app::extractPelorinLink(QStringLiteral("see (https://pelorin.example/card?user-id=7)."), kHosts),
            QStringLiteral("https://pelorin.example/card?user-id=7"));
  EXPECT_EQ(app::extractPelorinLink(QStringLiteral("go pelorin.example/card?user-id=7 now"), kHosts),
            QStringLiteral("https://pelorin.example/card?user-id=7"));
  EXPECT_EQ(app::extractPelorinLink(QStringLiteral("«pelorin://chat/5»"), kHosts), QStringLiteral("pelorin://chat/5"));
  EXPECT_FALSE(app::extractPelorinLink(QStringLiteral("https://other.example/card"), kHosts));
  EXPECT_FALSE(app::extractPelorinLink(QStringLiteral("pelorin.examplex/card"), kHosts));
  EXPECT_FALSE(app::extractPelorinLink(QStringLiteral("   "), kHosts));
}

// In the first row the plus sign reads as a space, so "%2042+" decodes to " 42 " and trims to
// "42". An id that is blank after trimming gives no payload at all.
TEST(QrPayloadTest, CardsAndLoginRequests) {
  struct Case {
    const char* text;
    // Compared with the enum cast to int, so the table depends on the order of QrPayloadKind's
    // values.
    int kind;  // -1 none, 0 card, 1 login request
    const char* userId;
  } cases[] = {
      {" https://pelorin.example/card?user-id=%2042+ ", 0, "42"},
      {"https://www.pelorin.example/en/card?user-id=A", 0, "A"},
      {"https://pelorin.example/card?user-id=%20", -1, nullptr},
      {"https://pelorin.example/other?user-id=A", -1, nullptr},
      {"pelorin://card?user-id=B", 0, "B"},
      {"pelorin://user-id=c9", 0, "c9"},
      {"https://pelorin.example/login-request/K1", 1, nullptr},
      {"pelorin://login-request/K1", 1, nullptr},
      {"pelorin://login-request/", -1, nullptr},
      {"https://other.example/card?user-id=A", -1, nullptr},
      {"not a uri at all %%", -1, nullptr},
  };
  for (const auto& c : cases) {
    auto p = app::QrPayload::tryParse(QString::fromUtf8(c.text), kHosts);
    if (c.kind < 0) {
      EXPECT_FALSE(p) << c.text;
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference the payload and must not run
    // without one.
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(int(p->kind), c.kind) << c.text;
    EXPECT_EQ(p->raw, QString::fromUtf8(c.text).trimmed());
    if (c.userId) {
      EXPECT_EQ(p->userId, QString::fromUtf8(c.userId)) << c.text;
    } else {
      EXPECT_FALSE(p->userId) << c.text;
    }
  }
}

// ---- the dispatcher ----

struct Record {
  // State shared by the fakes and the test. The defaults describe an app that has started, is
  // unlocked and signed out, with a user who says yes to each question; a test changes only what
  // it is about.
  QStringList calls;
  bool bootstrapped = true;
  bool loggedIn = false;
  bool locked = false;
  bool answer = true;
  std::function<void(QString)> pendingCallback;
  // Coroutines suspended at the lock. The test resumes them itself, and each handle may be resumed
  // once for each suspension.
  QList<std::coroutine_handle<>> unlockWaiters;
};

// Lets the caller straight through when unlocked; otherwise it parks the coroutine's handle in the
// record. Clearing locked alone wakes nobody, the test also has to resume the handles.
struct UnlockAwaiter {
  Record* r;
  bool await_ready() const noexcept { return !r->locked; }
  void await_suspend(std::coroutine_handle<> h) { r->unlockWaiters << h; }
  void await_resume() const noexcept {}
};

// Wraps the awaiter in a task, the type the waitUntilUnlocked action returns.
QCoro::Task<> waitUnlock(Record* r) {
  UnlockAwaiter awaiter{r};
  co_await awaiter;
}
// A QCoro task starts running when it is called, so the call is recorded at once and the list
// shows the order in which actions were started.
QCoro::Task<> noted(Record* r, QString call) {
  r->calls << call;
  co_return;
}
// Records the question before giving the answer, so a refusal still leaves a trace in the list.
QCoro::Task<bool> asked(Record* r, QString call) {
  r->calls << call;
  co_return r->answer;
}

// Builds actions that write a prefix and their argument into the record. They hold only the
// pointer, so the record must outlive the dispatcher.
app::DeepLinkActions recording(Record* r) {
  app::DeepLinkActions a;
  // State is read through the pointer on each call, so a test can change it while a link is still
  // waiting.
  a.authBootstrapped = [r] { return r->bootstrapped; };
  a.isLoggedIn = [r] { return r->loggedIn; };
  a.waitUntilUnlocked = [r] { return waitUnlock(r); };
  a.confirmReviewerSignIn = [r](QString code) { return asked(r, QStringLiteral("ask-reviewer:") + code); };
  a.confirmJoinRoom = [r](qint64 room) { return asked(r, QStringLiteral("ask-join:") + QString::number(room)); };
  a.loginWithReviewerCode = [r](QString code) { r->calls << QStringLiteral("reviewer:") + code; };
  a.answerRoom = [r](qint64 room) { return noted(r, QStringLiteral("answer:") + QString::number(room)); };
  a.processInviteLink = [r](QString link) { return noted(r, QStringLiteral("invite:") + link); };
  a.openUser = [r](QString id) { return noted(r, QStringLiteral("user:") + id); };
  a.openChat = [r](QString id) { return noted(r, QStringLiteral("chat:") + id); };
  a.logChatLink = [r](QString id) { r->calls << QStringLiteral("log-chat:") + id; };
  a.bringToFront = [r] { r->calls << QStringLiteral("front"); };
  a.openHvConnect = [r](int v) { return noted(r, QStringLiteral("hv:") + QString::number(v)); };
  // Hands the callback out and empties the slot in one step, so a second token link finds nothing
  // to complete.
  a.takePendingBrowserCallback = [r] { return std::exchange(r->pendingCallback, nullptr); };
  a.print = [r](QString line) { r->calls << QStringLiteral("print:") + line; };
  return a;
}

class DispatcherTest : public ::testing::Test {
 protected:
  // Makes the application object only if another suite hasn't already, since Qt allows one at a
  // time; it is never deleted.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "links_test";
    static char* argv[] = {name};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void go(const char* url) { dispatcher.processText(QString::fromUtf8(url)); }
  // Empties the list as it returns it, so each expectation sees only the calls made since the
  // previous take().
  QStringList take() { return std::exchange(r.calls, {}); }

  Record r;
  testing_support::FakeClock clock;
  // Declared last because it is built from the record and the clock; members are destroyed in
  // reverse, so it also goes before them.
  app::DeepLinkDispatcher dispatcher{clock, recording(&r), kHosts};
};

// Each row gives the exact calls in order, and an empty list means the link is dropped without a
// trace. A version that isn't a number falls back to 1, and a chat link without an id is logged
// and raises the window but opens no chat.
TEST_F(DispatcherTest, EveryLinkKind) {
  struct Case {
    const char* url;
    QStringList calls;
  } cases[] = {
      {"https://pelorin.example/en/joinroom/4711", {"ask-join:4711", "answer:4711"}},
      {"https://pelorin.example/card?user-id=%2055%20", {"user:55"}},
      {"http://pelorin.example/card?user-id=55", {}},           // only https takes step 4
      {"https://www.pelorin.example/card?user-id=55", {}},      // www. only for login-as
      {"https://pelorin.example/login-request/K", {}},
      {"https://invite.pelorin.example/r/abc", {"invite:https://invite.pelorin.example/r/abc"}},
      {"mailto:x@y", {}},
      {"pelorin://hv-ipc", {}},
      {"pelorin://hv-login", {"front"}},
      {"pelorin://hv-connect?v=2", {"front", "hv:2"}},
      {"pelorin://hv-connect?v=x", {"front", "hv:1"}},
      {"pelorin://joinroom/12", {"ask-join:12", "answer:12"}},
      {"pelorin://chat/c%201", {"log-chat:c 1", "front", "chat:c 1"}},
      {"pelorin://chat", {"log-chat:", "front"}},
      {"pelorin://card?user-id=9", {"user:9"}},
      {"pelorin://user-id=q7", {"user:q7"}},
      {"pelorin://login-request/K", {}},
      {"pelorin://login-as?user-id=REVIEW-ALICE", {"ask-reviewer:REVIEW-ALICE", "reviewer:REVIEW-ALICE"}},
  };
  r.loggedIn = true;  // hv-connect needs a signed-in user
  for (const auto& c : cases) {
    // Signed-in users have login-as links ignored, so the state is switched here. It is not
    // switched back, so a row that needs a signed-in user must stand before the login-as one.
    if (QString::fromUtf8(c.url).contains(u"login-as")) r.loggedIn = false;
    go(c.url);
    // Three seconds outlast the 2 s duplicate window and fire the timers due by then, so nothing
    // carries over into the next row.
    clock.advance(std::chrono::seconds(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(take(), c.calls) << c.url;
  }
}

TEST_F(DispatcherTest, DuplicateWithinTwoSecondsIsProcessedOnce) {
  go("pelorin://card?user-id=9");
  clock.advance(std::chrono::milliseconds(1999));
  go("pelorin://card?user-id=9");
  QStringList calls = take();
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0], QStringLiteral("user:9"));
  // Only the start of the line is compared.
  EXPECT_TRUE(calls[1].startsWith(u"print:[DeepLink] duplicate delivery ignored: "_qs));
  // 1999 + 1 = 2000 ms after the first link, so the window is already over at exactly 2 s. It is
  // counted from the link that was processed; the ignored one at 1999 ms did not restart it.
  clock.advance(std::chrono::milliseconds(1));  // 2 s after the first: processed again
  go("pelorin://card?user-id=9");
  EXPECT_EQ(take(), QStringList{QStringLiteral("user:9")});
  // A different link in between resets the window.
  go("pelorin://card?user-id=8");
  // The clock hasn't moved since this link last ran, yet it runs again: only the latest link is
  // remembered, and that was user 8.
  go("pelorin://card?user-id=9");
  EXPECT_EQ(take(), (QStringList{QStringLiteral("user:8"), QStringLiteral("user:9")}));
}

TEST_F(DispatcherTest, ReviewerLinkAsksFirstAndWaitsForTheStart) {
  r.answer = false;
  go("pelorin://login-as?user-id=R1");
  EXPECT_EQ(take(), QStringList{QStringLiteral("ask-reviewer:R1")});  // declined: no sign-in
  r.answer = true;
  // Before the start is complete the link waits silently, without even asking.
  r.bootstrapped = false;
  go("pelorin://login-as?user-id=R2");
  EXPECT_TRUE(take().isEmpty());
  clock.advance(std::chrono::milliseconds(500));
  r.bootstrapped = true;
  r.loggedIn = true;
  // The dispatcher notices the finished start within 100 ms. It looks at the sign-in state only
  // then: R2 arrived while signed out, but is ignored because a user is signed in by now.
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(take(), QStringList{QStringLiteral("print:[DeepLink] login-as ignored: already logged in")});
}

TEST_F(DispatcherTest, RoomAndChatLinksWaitForTheUnlock) {
  r.locked = true;
  go("pelorin://joinroom/5");
  go("pelorin://chat/c1");
  // Only the steps that need no unlock have run: the chat link is logged and the window raised,
  // while the join question and the chat itself are held back.
  EXPECT_EQ(take(), (QStringList{QStringLiteral("log-chat:c1"), QStringLiteral("front")}));
  r.locked = false;
  // The list is emptied before the loop, so a coroutine that waited again while being resumed
  // could not change the list being walked. Resuming in order of arrival puts the room's calls
  // before the chat's.
  for (auto h : std::exchange(r.unlockWaiters, {})) h.resume();
  EXPECT_EQ(take(), (QStringList{QStringLiteral("ask-join:5"), QStringLiteral("answer:5"), QStringLiteral("chat:c1")}));
  // After a refusal the question is the only call; the room is not answered.
  r.answer = false;
  go("pelorin://joinroom/6");
  EXPECT_EQ(take(), QStringList{QStringLiteral("ask-join:6")});
}

TEST_F(DispatcherTest, TokenLinksCompleteAPendingBrowserSignInOnce) {
  QStringList delivered;
  r.pendingCallback = [&delivered](QString uri) { delivered << uri; };
  go("pelorin://sso?action=signin&token=T");
  // The callback receives the whole link, not just the token.
  EXPECT_EQ(delivered, QStringList{QStringLiteral("pelorin://sso?action=signin&token=T")});
  clock.advance(std::chrono::seconds(3));
  go("pelorin://sso?action=signin&token=U");  // the slot is empty now: dropped
  EXPECT_EQ(delivered.size(), 1);
  dispatcher.processText(QStringLiteral("::: not a link"));
  // Covers the whole test: neither the token links, delivered or dropped, nor the unreadable text
  // called a recording action or printed a line.
  EXPECT_TRUE(take().isEmpty());
}

}  // namespace
