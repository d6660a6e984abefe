// The link guard: which targets open directly, which stay in the app and
// which ask first, and what the guard does with the user's answer.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ui/links/link_guard.h"

using app::LinkGuard;
using app::LinkRoute;

// Route and question are checked apart, because a target that asks still carries the route it
// takes after a yes: a file: target is openExternally with ask set. The empty target is the
// exception, with no route and no question even though its text differs from it.
TEST(LinkGuard, PlanOfEachTarget) {
  struct Case {
    const char* target;
    const char* label;
    bool handWritten;
    LinkRoute route;
    bool ask;
  } cases[] = {
      {"https://x.example/a?b=1", "", false, LinkRoute::openExternally, false},
      {"HTTP://X.example", "", false, LinkRoute::openExternally, false},
      {"mailto:me@x.example", "", false, LinkRoute::openExternally, false},
      {"tel:+79000000000", "", false, LinkRoute::openExternally, false},
      {"pelorin://card?user-id=55", "", false, LinkRoute::deepLink, false},
      {"  https://x.example  ", "", false, LinkRoute::openExternally, false},
      // Targets that can start programs or reach files ask first.
      {"file:///C:/Windows/System32/calc.exe", "", false, LinkRoute::openExternally, true},
      {"\\\\server\\share\\run.exe", "", false, LinkRoute::openExternally, true},
      {"C:\\tools\\run.exe", "", false, LinkRoute::openExternally, true},
      {"ms-settings:display", "", false, LinkRoute::openExternally, true},
      {"javascript:alert(1)", "", false, LinkRoute::openExternally, true},
      {"https://exa mple.com", "", false, LinkRoute::openExternally, true},
      // A hand-written link whose text is not its target asks.
      {"https://evil.example/", "https://bank.example/", true, LinkRoute::openExternally, true},
      {"https://x.example/docs", "Docs", true, LinkRoute::openExternally, true},
      {"https://www.x.com", "www.x.com", true, LinkRoute::openExternally, false},
      {"https://x.example/a", "https://x.example/a", true, LinkRoute::openExternally, false},
      {"mailto:me@x.example", "me@x.example", true, LinkRoute::openExternally, false},
      {"pelorin://chat?id=1", "Our chat", true, LinkRoute::deepLink, true},
      // A found address shown as written is not compared.
      {"https://www.x.com", "www.x.com", false, LinkRoute::openExternally, false},
      {"", "text", true, LinkRoute::none, false},
  };
  for (const Case& c : cases) {
    const app::LinkOpenPlan plan =
        app::planLinkOpen(QString::fromUtf8(c.target), QString::fromUtf8(c.label), c.handWritten);
    // The streamed target names the failing row, which the shared assertion in the loop would not
    // show.
    EXPECT_EQ(plan.route, c.route) << c.target;
    EXPECT_EQ(plan.ask, c.ask) << c.target << " / " << c.label;
  }
}

namespace {
// The answer starts as false, so a question is refused until the test changes it.
struct GuardRecord {
  QStringList calls;
  bool answer = false;
};
// A coroutine with the signature of confirmOpen. The target is taken by value so that it lives in
// the coroutine's frame. It never suspends, so the answer is ready when the call returns.
QCoro::Task<bool> guardAsked(GuardRecord* r, QString target) {
  r->calls << "ask " + target;
  co_return r->answer;
}
}  // namespace

// Taps run to their end inside tap() because no port suspends, which is why the calls can be
// compared without running an event loop.
TEST(LinkGuard, OpensAsksAndRoutes) {
  static int argc = 1;
  static char name[] = "links_test";
  static char* argv[] = {name};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  GuardRecord r;
  // A guard of its own rather than instance(), since the ports refer to the local record and must
  // not outlive this test.
  LinkGuard guard;
  // The ports are given in the order of the struct's fields. The first two have the same type, so
  // swapping them would still compile; the "open" and "deep" prefixes show which one ran.
  guard.setPorts({[&r](const QUrl& u) { r.calls << "open " + u.toString(); },
                  [&r](const QUrl& u) { r.calls << "deep " + u.toString(); },
                  [&r](QString target) { return guardAsked(&r, std::move(target)); }});
  guard.tap(QStringLiteral("https://x.example/a"));
  guard.tap(QStringLiteral("pelorin://chat?id=1"));
  guard.tap(QStringLiteral("file:///etc/passwd"));  // refused
  // Set only after the file: tap, so that one leaves "ask" alone, while the next leaves "ask"
  // followed by "open".
  r.answer = true;
  guard.tap(QStringLiteral("https://evil.example/"), QStringLiteral("Bank"), true);
  EXPECT_EQ(r.calls, QStringList({"open https://x.example/a", "deep pelorin://chat?id=1", "ask file:///etc/passwd",
                                  "ask https://evil.example/", "open https://evil.example/"}));
}
