/*
 * Checks how an uncaught error is sorted and what is then done about it. triageUncaught is called
 * with each handler's errors and returns a plain decision, compared flag by flag in a table. The
 * second test drives UncaughtErrorHandler through injected services: callbacks meant for the next
 * frame are collected in a vector and run by the test, which makes the scheduling of the two
 * sheets countable without a window.
 */
#include <gtest/gtest.h>

#include "app/uncaught_error_triage.h"
#include "legacy/errors/api_error.h"
#include "testing/qt_test_support.h"
#include "utils/storage/keychain_locked_error.h"

namespace {

using app::TriageDecision;
using app::UncaughtHandler;
using Report = TriageDecision::Report;

// The error is stored under its static type E, so it must be passed as the concrete class; a base
// reference would slice it and the triage would see another type.
template <class E>
std::exception_ptr failure(E error) {
  return std::make_exception_ptr(std::move(error));
}

TEST(UncaughtErrorTriage, TheFirstMatchingTestDecides) {
  const auto network = failure(app::SystemApiError("offline", app::SystemErrorType::noInternetConnection));
  // The same class as the network error but without a type, so it must not count as lost internet.
  const auto untypedSystem = failure(app::SystemApiError("Bad Response!"));
  const auto locked = failure(app::KeychainLockedError("locked"));
  const auto activation = failure(app::ActivationError(QStringLiteral("gone")));
  const auto other = failure(std::runtime_error("boom"));
  // An ordinary runtime_error that differs from "boom" in its text alone. That text is enough to
  // change the zone's answer from a fatal report with the overlay to a nonFatal one without it.
  const auto http = failure(std::runtime_error("HttpException: 404"));
  // The handler matters as much as the error. A runtime_error "boom" is reported as fatal by the
  // zone and the early dispatcher, while the final dispatcher still asks for the crash log and the
  // overlay but reports none.
  struct Case {
    const char* name;
    UncaughtHandler handler;
    std::exception_ptr error;
    bool activation, noInternet, crashLog, overlay;
    Report report;
  } cases[] = {
      {"locked zone", UncaughtHandler::zone, locked, false, false, false, false, Report::none},
      {"locked final", UncaughtHandler::finalDispatcher, locked, false, false, false, false, Report::none},
      {"activation zone", UncaughtHandler::zone, activation, true, false, false, false, Report::none},
      {"activation early", UncaughtHandler::earlyDispatcher, activation, true, false, false, false, Report::none},
      // The final handler has no activation test: it falls through to the crash path.
      {"activation final", UncaughtHandler::finalDispatcher, activation, false, false, true, true, Report::none},
      {"network zone", UncaughtHandler::zone, network, false, true, false, false, Report::none},
      {"network final", UncaughtHandler::finalDispatcher, network, false, true, false, false, Report::none},
      {"untyped system error", UncaughtHandler::zone, untypedSystem, false, false, true, true, Report::fatal},
      {"other zone", UncaughtHandler::zone, other, false, false, true, true, Report::fatal},
      {"http zone", UncaughtHandler::zone, http, false, false, true, false, Report::nonFatal},
      {"other early", UncaughtHandler::earlyDispatcher, other, false, false, true, true, Report::fatal},
      {"other final", UncaughtHandler::finalDispatcher, other, false, false, true, true, Report::none},
  };
  for (const Case& c : cases) {
    // Names the row in the output of any check that fails below.
    SCOPED_TRACE(c.name);
    const TriageDecision d = app::triageUncaught(c.handler, c.error, QString());
    EXPECT_EQ(d.activation, c.activation);
    EXPECT_EQ(d.noInternet, c.noInternet);
    EXPECT_EQ(d.crashLog, c.crashLog);
    EXPECT_EQ(d.overlay, c.overlay);
    EXPECT_EQ(d.report, c.report);
  }
  EXPECT_EQ(app::triageUncaught(UncaughtHandler::zone, locked, {}).print, "[main] locked (not a crash, skipping)");
  // Only the beginning is compared, as the error's own text may follow. The wording tells which
  // handler caught it.
  EXPECT_TRUE(app::triageUncaught(UncaughtHandler::zone, network, {}).print.startsWith("[main] Network error in zone"));
  EXPECT_TRUE(app::triageUncaught(UncaughtHandler::earlyDispatcher, network, {})
                  .print.startsWith("[main] Network error in platform dispatcher"));
}

TEST(UncaughtErrorTriage, AtMostOneNoInternetSheetAndTheCrashSheetWaitsForTheNavigator) {
  testing_support::ensureCoreApp();
  // Stands in for the frame loop: callbacks pile up here and none runs until the test calls it.
  std::vector<std::function<void()>> frames;
  int activations = 0;
  app::UncaughtErrorServices services;
  services.rootNavigator = [] { return nullptr; };  // no screen yet
  services.handleActivationError = [&activations](std::exception_ptr) { ++activations; };
  services.afterFrame = [&frames](std::function<void()> fn) { frames.push_back(std::move(fn)); };
  QStringList crashes;
  services.saveCrashLog = [&crashes](const QString& error, const QString&) { crashes << error; };
  app::UncaughtErrorHandler handler(services);

  // A connection timeout is another type than in the first test and still leads to the no-internet
  // sheet.
  const auto network = failure(app::SystemApiError("offline", app::SystemErrorType::connectionTimeout));
  handler.handle(UncaughtHandler::zone, network, {});
  handler.handle(UncaughtHandler::zone, network, {});
  EXPECT_EQ(frames.size(), 1u);  // the second failure schedules nothing more
  EXPECT_TRUE(handler.noInternetSheetScheduled());
  // The batch is moved out first, so that a callback which schedules itself again lands in an
  // empty vector and not in the one being walked.
  auto run = std::move(frames);
  frames.clear();
  for (auto& f : run) f();
  EXPECT_FALSE(handler.noInternetSheetScheduled());  // no navigator: the flag is cleared

  handler.handle(UncaughtHandler::zone, failure(app::ActivationError()), {});
  EXPECT_EQ(activations, 1);

  // A crash before the first screen: the sheet is tried after each of 31 frames, then given up.
  handler.handle(UncaughtHandler::zone, failure(std::runtime_error("boom")), {});
  // The crash log is saved at once, before any frame has run, so it does not depend on the sheet
  // ever being shown.
  EXPECT_EQ(crashes, QStringList{"boom"});
  int tries = 0;
  // One round is one frame. The handler schedules its next try from within the current one, and
  // the loop ends when a round leaves nothing behind: with no navigator at all, after the 31st.
  while (!frames.empty()) {
    ++tries;
    auto next = std::move(frames);
    frames.clear();
    for (auto& f : next) f();
  }
  EXPECT_EQ(tries, 31);
}

}  // namespace
