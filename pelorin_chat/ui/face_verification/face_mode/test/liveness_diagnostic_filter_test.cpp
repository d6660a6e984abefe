// The diagnostic filter: the screen's selection, repeats bar and refusal to
// leave empty; what the face screen saves from its answer (the debug
// switches and their preferences) and when it restarts the challenge; the
// filter button's filled or outlined funnel. Screenshots light and dark.
#include <QDir>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/theme.h"
#include "config/debug_flags.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/in_memory_preference_store.h"
#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/face_mode/test/face_mode_fixture.h"
#include "utils/registry/legacy_service_locator.h"

namespace face_mode_test {
namespace {

const QString kStepsKey = u"debug_liveness_diagnostic_steps"_qs;
const QString kRepeatsKey = u"debug_liveness_diagnostic_repeats"_qs;

QSet<QString> poolKeys() {
  QSet<QString> keys;
  for (const LivenessStep& step : FaceLivenessChallenge::diagnosticStepPool()) keys.insert(step.text());
  return keys;
}

class DiagnosticFilterTest : public FaceModeFixture {
 protected:
  DiagnosticFilterTest() {
    LegacyServiceLocator::registerSingleton<PreferenceStore>(prefs);
    DebugFlags::resetForTests();
  }
  ~DiagnosticFilterTest() override {
    flow.reset();
    state.reset();
    clock.advance(std::chrono::seconds(10));  // the pending waits end while what they reach exists
    settle();
    DebugFlags::resetForTests();
    LegacyServiceLocator::reset();
  }

  // A diagnostic face mode whose filter screen answers with `answer`.
  void openDiagnostic() {
    diagnosticSwitch = true;
    FaceModeParams params;
    params.dryRun = true;
    open(params);
    QObject::connect(state.get(), &FaceModeState::stateReset, state.get(), [this] { ++resets; });
    FaceCaptureServices c;
    c.openFilter = [this](std::vector<LivenessStep> pool, QSet<QString> selected,
                          int repeats) -> QCoro::Task<std::optional<LivenessDiagnosticFilterAnswer>> {
      offeredPool = int(pool.size());
      offeredSelection = selected;
      offeredRepeats = repeats;
      co_return answer;
    };
    flow = std::make_unique<FaceCaptureFlow>(*state, c, &view);
  }

  void runFilter() {
    fireAndForget(flow->openDiagnosticFilter(), u"test"_qs);
    settle();
  }

  std::shared_ptr<testing_support::InMemoryPreferenceStore> prefs =
      std::make_shared<testing_support::InMemoryPreferenceStore>();
  QWidget view;
  std::unique_ptr<FaceCaptureFlow> flow;
  std::optional<LivenessDiagnosticFilterAnswer> answer;
  int offeredPool = 0;
  QSet<QString> offeredSelection;
  int offeredRepeats = 0;
  int resets = 0;
};

TEST_F(DiagnosticFilterTest, ChoosingEveryStepRemovesTheStoredSelectionAndTheFunnelIsOutlined) {
  openDiagnostic();
  fireAndForget(DebugFlags::setLivenessDiagnosticSteps(QSet<QString>{u"blink"_qs, u"smile"_qs}), u"test"_qs);
  settle();
  EXPECT_TRUE(FaceCaptureFlow::diagFilterActive());  // the filled funnel
  answer = LivenessDiagnosticFilterAnswer{poolKeys(), 10};
  runFilter();
  EXPECT_EQ(offeredPool, 9);
  EXPECT_EQ(offeredSelection, (QSet<QString>{u"blink"_qs, u"smile"_qs}));
  EXPECT_FALSE(DebugFlags::livenessDiagnosticSteps.value());
  EXPECT_FALSE(prefs->value(kStepsKey));
  EXPECT_FALSE(FaceCaptureFlow::diagFilterActive());
  EXPECT_EQ(resets, 1);  // the next calibration starts the new challenge

  // Nothing stored: the whole pool is offered; choosing it all again saves nothing.
  answer = LivenessDiagnosticFilterAnswer{poolKeys(), 10};
  const int writes = prefs->writes;
  runFilter();
  EXPECT_EQ(offeredSelection, poolKeys());
  EXPECT_EQ(prefs->writes, writes);
  EXPECT_EQ(resets, 1);
  // A selection that is the whole pool stored by hand is no active filter either.
  EXPECT_FALSE(diagnosticFilterActive(poolKeys(), FaceLivenessChallenge::diagnosticStepPool()));
}

TEST_F(DiagnosticFilterTest, WhatLeavingTheFilterSaves) {
  const auto pool = FaceLivenessChallenge::diagnosticStepPool();
  const QSet<QString> one{u"hand(fist)"_qs};
  struct Case {
    const char* name;
    std::optional<QSet<QString>> stored;
    int storedRepeats;
    LivenessDiagnosticFilterAnswer answer;
    std::optional<std::optional<QSet<QString>>> steps;  // none: nothing saved
    int repeats;
  } cases[] = {
      {"unchanged", one, 5, {one, 5}, std::nullopt, 0},
      {"unchanged, nothing stored", std::nullopt, 10, {poolKeys(), 10}, std::nullopt, 0},
      {"a stored 150 shown as 99", one, 150, {one, 99}, std::optional<QSet<QString>>(one), 99},
      {"another step", one, 5, {{u"blink"_qs}, 5}, std::optional<QSet<QString>>(QSet<QString>{u"blink"_qs}), 5},
      {"only the repeats", one, 5, {one, 6}, std::optional<QSet<QString>>(one), 6},
  };
  for (const Case& c : cases) {
    const std::optional<DiagnosticFilterSave> save = diagnosticFilterSave(pool, c.stored, c.storedRepeats, c.answer);
    ASSERT_EQ(save.has_value(), c.steps.has_value()) << c.name;
    if (!save) continue;
    EXPECT_EQ(save->steps, *c.steps) << c.name;
    EXPECT_EQ(save->repeats, c.repeats) << c.name;
  }
  // Through the face screen: a stored 150 is offered, answered clamped, and both are written.
  openDiagnostic();
  fireAndForget(DebugFlags::setLivenessDiagnosticSteps(one), u"test"_qs);
  fireAndForget(DebugFlags::setLivenessDiagnosticRepeats(150), u"test"_qs);
  settle();
  LivenessDiagnosticFilterScreen screen(pool, {}, one, 150);
  EXPECT_EQ(screen.repeats(), 99);
  answer = LivenessDiagnosticFilterAnswer{screen.selected(), screen.repeats()};
  runFilter();
  EXPECT_EQ(offeredRepeats, 150);
  EXPECT_EQ(DebugFlags::livenessDiagnosticRepeats.value(), 99);
  EXPECT_EQ(prefs->value(kRepeatsKey), QVariant(99));
  EXPECT_EQ(resets, 1);
}

TEST_F(DiagnosticFilterTest, TheScreenRefusesToLeaveEmptyAndShowsRepeatsOnlyForOneStep) {
  const auto pool = FaceLivenessChallenge::diagnosticStepPool();
  const AppLocalizations t = textsFor(nullptr);
  LivenessDiagnosticFilterScreen screen(pool, [t](const LivenessStep& s) { return livenessStepParts(s, t); },
                                        {u"blink"_qs}, 1);
  QStringList snacks;
  std::vector<LivenessDiagnosticFilterAnswer> answers;
  screen.showSnack = [&](const QString& text) { snacks << text; };
  screen.onAnswer = [&](LivenessDiagnosticFilterAnswer a) { answers.push_back(a); };
  screen.resize(400, 720);
  screen.show();
  settle();
  EXPECT_TRUE(screen.repeatsBar()->isVisible());
  EXPECT_FALSE(screen.minusButton()->isEnabled());  // 1 is the least
  screen.plusButton()->click();
  EXPECT_EQ(screen.repeats(), 2);
  EXPECT_TRUE(screen.minusButton()->isEnabled());
  for (int i = 0; i < 120; ++i) screen.plusButton()->click();
  EXPECT_EQ(screen.repeats(), 99);
  EXPECT_FALSE(screen.plusButton()->isEnabled());
  for (int i = 0; i < 96; ++i) screen.minusButton()->click();
  EXPECT_EQ(screen.repeats(), 3);
  // The screenshots: one step chosen with its repeats bar.
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    QDir().mkpath(dir);
    screen.toggleStep(LivenessStep::hand(HandGesture::victory));
    screen.toggleStep(LivenessStep::blink());
    for (const bool dark : {false, true}) {
      kit::ThemeData::install(&screen, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
      QDeadlineTimer switches(300);  // the switches' slide
      while (!switches.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      screen.grab().save(dir + (dark ? u"/diagnostic_filter_dark.png"_qs : u"/diagnostic_filter_light.png"_qs));
    }
    screen.toggleStep(LivenessStep::hand(HandGesture::victory));
    screen.toggleStep(LivenessStep::blink());
  }
  // Two steps: no repeats bar; the stored count is kept.
  screen.toggleStep(LivenessStep::smile(), true);
  EXPECT_FALSE(screen.repeatsBar()->isVisible());
  // Select all, then none: leaving is refused while nothing is chosen.
  screen.toggleAllButton()->click();
  EXPECT_EQ(screen.selected(), poolKeys());
  EXPECT_EQ(screen.toggleAllButton()->toolTip(), t.deselectAll());
  screen.toggleAllButton()->click();
  EXPECT_TRUE(screen.selected().isEmpty());
  EXPECT_EQ(screen.toggleAllButton()->toolTip(), t.selectAll());
  EXPECT_FALSE(screen.tryClose());
  EXPECT_EQ(snacks, QStringList{u"Выберите хотя бы один жест"_qs});
  EXPECT_TRUE(answers.empty());
  // A row's tap flips its step; then leaving gives the choice.
  screen.toggleStep(LivenessStep::turn(FaceDirection::e));
  EXPECT_TRUE(screen.tryClose());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].keys, QSet<QString>{u"turn(e)"_qs});
  EXPECT_EQ(answers[0].repeats, 3);
}

}  // namespace
}  // namespace face_mode_test
