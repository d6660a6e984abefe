/*
 * Waits a limited time for the account information, then shows one of two password offers or none.
 * maybeOfferAccountPassword runs awaitAtMost first and reads the data only afterwards, so a fetch
 * that ended in time is taken into account. The wait ends through a shared WaitGate, which both
 * the timer and the awaited work try to open.
 */
#include "ui/use_cases/account_password_offer.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <chrono>
#include <memory>
#include <qcorofuture.h>

#include "app_log_kit/app_log.h"
#include "ui/sign_in/face_password_ui.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr auto kAccountInfoWait = 5s;

// Opens once, for whichever comes first: the awaited work or the time limit.
struct WaitGate {
  WaitGate() { opened.start(); }
  void open() {
    // The second to arrive stops here: work that ends after 7 s finds the gate opened by the timer
    // at 5 s, and the promise is not finished twice.
    if (isOpen) return;
    isOpen = true;
    opened.finish();
  }
  QPromise<void> opened;
  bool isOpen = false;
};

QCoro::Task<> openWhenDone(QCoro::Task<> work, std::shared_ptr<WaitGate> gate) {
  try {
    co_await std::move(work);
  } catch (...) {
    // A failed fetch has been reported by its owner; there is nothing more to wait for.
  }
  gate->open();
}

// Waits for the work, at most for the limit; the work runs on after a time-out.
QCoro::Task<> awaitAtMost(Clock& clock, std::chrono::milliseconds limit, QCoro::Task<> work) {
  // Shared, because after a time-out openWhenDone still needs the gate when this coroutine has
  // already returned.
  auto gate = std::make_shared<WaitGate>();
  const TimerId timer = clock.startTimer(limit, [gate] { gate->open(); });
  QCoro::Task<> watching = openWhenDone(std::move(work), gate);
  QFuture<void> opened = gate->opened.future();
  co_await opened;
  clock.cancelTimer(timer);
}

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

QCoro::Task<> maybeOfferAccountPassword(QWidget* context, AccountPasswordOfferServices services) {
  QPointer<QWidget> shown(context);
  Clock& clock = *services.clock;
  auto waiting = awaitAtMost(clock, kAccountInfoWait, services.accountInfoSynced());
  co_await std::move(waiting);
  if (!shown) co_return;

  const AppData data = services.data();
  const DateTime now = DateTime::fromQDateTime(clock.now());
  const bool due = data.accountPasswordOfferDue(now);
  // Taken before the decisions below, so the one-shot flag is used up even when the password state
  // rules the reset offer out.
  const bool forgotten = services.takePasswordResetOffer();
  appLog(LogLabel::app, QStringLiteral("maybeOfferAccountPassword"),
         QStringLiteral("loggedIn=%1 state=%2 offerAt=%3 count=%4 due=%5 forgotten=%6")
             .arg(flag(data.isLoggedIn), toName(data.accountPasswordState),
                  data.accountPasswordOfferAt ? data.accountPasswordOfferAt->toIso8601() : QStringLiteral("null"))
             .arg(data.accountPasswordOfferCount)
             .arg(flag(due), flag(forgotten)));

  // Stands before the due test and returns without calling markAccountPasswordOffered, so the
  // reset offer does not depend on the schedule of the regular one.
  if (forgotten && data.accountPasswordState == AccountPasswordState::assigned) {
    auto offering = runFacePasswordResetOffer(shown, services.account);
    co_await std::move(offering);
    co_return;
  }
  if (!due) co_return;
  auto marking = services.markAccountPasswordOffered(now);
  co_await std::move(marking);
  if (!shown) co_return;
  auto offering = runFacePasswordOffer(shown, services.account);
  co_await std::move(offering);
}

}  // namespace app
