// The call controls: the round button's busy handling and colours, the bottom
// row in an audio call, the bar's texts, muted icon, speaker button and hint,
// the bar's host, the audio controls list, the output sheet and the
// call-availability gate.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/panels.h"
#include "app_ui_kit/settings_rows.h"
#include "kit_test_support.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/audio_call_controls.h"
#include "ui/calls/call_controls.h"

namespace {

using namespace std::chrono_literals;
using app::calls::AudioCallControlsList;
using app::calls::AudioOutput;
using app::calls::AudioOutputKind;
using app::calls::CallBar;
using app::calls::CallBarState;
using app::calls::VideoRoomControlButton;

// The static is built on the first call and kept for the rest of the run, so each scope and text
// check that borrows this reference sees the same object.
const app::AppLocalizations& english() {
  static const app::AppLocalizations texts = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  return texts;
}

// Tests drive time through the environment's clock and read failures from the counter, which the
// reporter raises when a fire-and-forget task ends in an exception. Views under test are locals in
// the test body, so they are destroyed before the host they are parented to.
class CallControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda holds a pointer to this fixture, so the reporter has to be replaced in TearDown,
    // before the counter it writes to is gone.
    app::setFireAndForgetReporter([this](const QString&, std::exception_ptr) { ++failuresReported; });
  }
  void TearDown() override { app::setFireAndForgetReporter({}); }
  // A parent in the English texts' scope for the views under test.
  QWidget* englishHost() {
    // Made on first request, so a test that needs no English texts creates no extra widget. Later
    // calls return the same host.
    if (!_host) {
      _host = std::make_unique<QWidget>();
      new app::AppLocalizationsScope(_host.get(), english());
    }
    return _host.get();
  }
  kit_test::KitEnvironment env;
  int failuresReported = 0;

 private:
  // Declared after the environment and therefore destroyed before it, so the host's widgets go
  // while the environment still stands.
  std::unique_ptr<QWidget> _host;
};

// A QCoro task starts running when it is called, and this one has nothing to await, so the command
// is in the vector before the click returns. The pointer is a parameter, so the coroutine frame
// keeps its own copy and doesn't depend on the lambda that made the call.
QCoro::Task<> recordCommand(std::vector<app::calls::VideoRoomCommand>* sent, app::calls::VideoRoomCommand c) {
  sent->push_back(c);
  co_return;
}

QCoro::Task<> countCall(int* calls) {
  ++*calls;
  co_return;
}

// The run is counted before the first suspension, so a press shows in the counter at once. The
// task then stays unfinished until the fake clock has moved 100 ms, which gives the test a stretch
// of time in which the button is busy.
QCoro::Task<> slowAction(app::Clock& clock, int* runs, bool fail) {
  ++*runs;
  co_await clock.sleep(100ms);
  if (fail) throw std::runtime_error("switch failed");
}

TEST_F(CallControls, ASecondPressWhileTheActionRunsIsIgnoredAndBusyClearsAfterAFailure) {
  int runs = 0;
  VideoRoomControlButton::Options o;
  o.icon = kit::Icon::mic;
  // The lambda returns the task to the button, which lets the button tell when the action has
  // ended and receive its exception.
  o.onPressed = [this, &runs] { return slowAction(env.clock, &runs, true); };
  VideoRoomControlButton button(o);
  button.show();
  kit_test::click(&button);
  EXPECT_TRUE(button.isBusy());
  // This press lands while the first task still sleeps, so the counter has to stay at 1.
  kit_test::click(&button);
  EXPECT_EQ(runs, 1);
  // Wakes the sleeping action, which then throws. The event pass lets queued work finish before
  // the busy flag and the failure count are read.
  env.clock.advance(100ms);
  QApplication::processEvents();
  EXPECT_FALSE(button.isBusy());
  EXPECT_EQ(failuresReported, 1);
  kit_test::click(&button);  // still usable
  EXPECT_EQ(runs, 2);
  // Lets the second run finish while its counter and the button still exist, so no suspended task
  // is left holding their addresses.
  env.clock.advance(100ms);
}

TEST_F(CallControls, ButtonColoursByState) {
  struct Case {
    const char* name;
    bool isOn, enabled, warnWhenOff, active;
    QColor circle, icon;
  };
  const QColor blueGrey(app::calls::kCallBlueGrey);
  // The white inverted look needs three things together: off, enabled and warned. Take the warning
  // away and the circle stays blue-grey at 0.45; disable the button and it drops to 0.25 with a
  // faded icon. The dark icon's alpha is int(255 * 0.87), which is 221.
  const Case cases[] = {
      {"on", true, true, true, false, kit::withAlpha(blueGrey, 0.45), Qt::white},
      {"active", true, true, false, true, blueGrey, Qt::white},
      {"off, warned: inverted", false, true, true, false, Qt::white, QColor(0, 0, 0, int(255 * 0.87))},
      {"off, disabled: not inverted", false, false, true, false, kit::withAlpha(blueGrey, 0.25),
       kit::withAlpha(Qt::white, 0.45)},
      {"off without warning", false, true, false, false, kit::withAlpha(blueGrey, 0.45), Qt::white},
  };
  for (const Case& c : cases) {
    VideoRoomControlButton::Options o;
    o.icon = kit::Icon::mic;
    o.offIcon = kit::Icon::micOff;
    o.isOn = c.isOn;
    o.enabled = c.enabled;
    o.warnWhenOff = c.warnWhenOff;
    o.active = c.active;
    VideoRoomControlButton b(o);
    // Compared as 8-bit RGBA values, so alpha counts too and the finer precision QColor keeps
    // inside cannot make equal-looking colours differ.
    EXPECT_EQ(b.look().circle.rgba(), c.circle.rgba()) << c.name;
    EXPECT_EQ(b.look().icon.rgba(), c.icon.rgba()) << c.name;
    // The icon depends on isOn alone: a disabled or unwarned button that is off still shows the
    // off icon.
    EXPECT_EQ(b.shownIcon(), c.isOn ? kit::Icon::mic : kit::Icon::micOff) << c.name;
    EXPECT_EQ(b.isEnabled(), c.enabled) << c.name;
  }
}

TEST_F(CallControls, InAnAudioCallTheCameraIsDisabledAndTheMicrophoneEnabled) {
  std::vector<app::calls::VideoRoomCommand> sent;
  app::calls::VideoRoomBottomControls::Inputs in;
  in.audioOnly = true;
  in.cameraOn = false;
  // The vector is captured by reference, so it is declared before the row that sends into it.
  in.onCommand = [&sent](app::calls::VideoRoomCommand c) { return recordCommand(&sent, c); };
  app::calls::VideoRoomBottomControls row(in);
  row.resize(400, 60);
  row.show();
  QApplication::processEvents();
  EXPECT_FALSE(row.cameraButton()->isEnabled());
  EXPECT_FALSE(row.cameraButton()->options().enabled);
  EXPECT_TRUE(row.microphoneButton()->isEnabled());
  // Three presses should give two commands. The disabled camera button sends nothing, so the
  // microphone's command comes first in the vector.
  kit_test::click(row.cameraButton());
  kit_test::click(row.microphoneButton());
  kit_test::click(row.hangupButton());
  // Stops the test on a wrong count, because the two reads below would otherwise run past the end
  // of the vector.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], app::calls::VideoRoomCommand::toggleMicrophone);
  EXPECT_EQ(sent[1], app::calls::VideoRoomCommand::hangup);
}

TEST_F(CallControls, BarTexts) {
  struct Case {
    CallBarState state;
    QString text;
  };
  CallBarState connected{.joined = true, .duration = 5min + 7s};
  CallBarState long_{.joined = true, .duration = 1h + 2min + 3s};
  CallBarState waiting{.joined = true, .waitingForAnswer = true};
  CallBarState ending{.joined = true, .ending = true, .duration = 20s};
  // The clock appears when the call is joined, answered and not ending. The ending case carries 20
  // s and still shows the bare text. Minutes are padded below an hour, so 5 min 7 s reads 05:07,
  // while hours are not: 1 h 2 min 3 s reads 1:02:03.
  const Case cases[] = {
      {CallBarState{}, QStringLiteral("Return to call")},
      {ending, QStringLiteral("Return to call")},
      {waiting, QStringLiteral("Return to call · Calling…")},
      {connected, QStringLiteral("Return to call · 05:07")},
      {long_, QStringLiteral("Return to call · 1:02:03")},
  };
  for (const Case& c : cases) EXPECT_EQ(app::calls::callBarText(c.state, english()), c.text);
  // The clock's figures are all one width.
  QWidget plain;
  // Each digit is measured against zero in the bar's own font. With unequal widths the text would
  // shift as the seconds change.
  const QFontMetricsF metrics(app::calls::callBarFont(&plain));
  for (const QChar digit : QStringLiteral("123456789")) {
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0'))) << digit.toLatin1();
  }
}

TEST_F(CallControls, TheBarFollowsTheSessionWithTheMutedIconAndTheSpeakerButton) {
  // The bar gets a pointer to this observable, so it is declared first and outlives the bar. The
  // checks follow each set directly, with no event pass, so the bar has to update within the call.
  app::Observable<CallBarState> state(CallBarState{.joined = true, .duration = 5min + 7s});
  int taps = 0;
  int speakerToggles = 0;
  app::calls::CallBarPorts ports;
  ports.state = &state;
  ports.onTap = [&taps] { ++taps; };
  ports.toggleSpeaker = [&speakerToggles] { return countCall(&speakerToggles); };
  auto* host = englishHost();
  CallBar bar(ports, host);
  bar.resize(400, CallBar::kHeight);
  // A child counts as visible only when its ancestors are shown. With the host shown, the hidden
  // speaker button below is hidden by the bar itself.
  host->show();
  EXPECT_EQ(bar.text(), QStringLiteral("Return to call · 05:07"));
  EXPECT_FALSE(bar.showsMutedIcon());
  EXPECT_FALSE(bar.speakerButton()->isVisible());

  state.set(CallBarState{.joined = true, .duration = 5min + 8s, .microphoneOn = false, .canToggleSpeaker = true});
  EXPECT_EQ(bar.text(), QStringLiteral("Return to call · 05:08"));
  EXPECT_TRUE(bar.showsMutedIcon());
  EXPECT_EQ(bar.accessibleDescription(), QStringLiteral("Microphone is off"));
  ASSERT_TRUE(bar.speakerButton()->isVisible());
  EXPECT_FALSE(bar.speakerButton()->options().active);
  // On the bar an inactive button has a black circle at 0.45 instead of the blue-grey used in the
  // room's row.
  EXPECT_EQ(bar.speakerButton()->look().circle.rgba(), kit::withAlpha(Qt::black, 0.45).rgba());
  kit_test::click(bar.speakerButton());
  EXPECT_EQ(speakerToggles, 1);
  // The button has to keep the press to itself; if it also reached the bar, a speaker toggle would
  // open the call as well.
  EXPECT_EQ(taps, 0);

  state.set(CallBarState{.joined = true, .canToggleSpeaker = true, .speakerOutput = true});
  EXPECT_TRUE(bar.speakerButton()->options().active);
  EXPECT_TRUE(bar.speakerButton()->isChecked());
  EXPECT_EQ(bar.speakerButton()->look().circle.rgba(), QColor(Qt::white).rgba());

  // The button is disabled by ending although canToggleSpeaker is still set, so ending wins over
  // it.
  state.set(CallBarState{.joined = true, .ending = true, .canToggleSpeaker = true});
  EXPECT_FALSE(bar.speakerButton()->isEnabled());

  // A press on the bar's own area still counts as a tap while the call is ending.
  kit_test::click(&bar, QPoint(40, 18));
  EXPECT_EQ(taps, 1);
}

TEST_F(CallControls, TheSpeakerHintPulsesSixTimesOnceAndOnlyWhenRaised) {
  // Full motion is switched on so that the pulse legs run and can be counted down.
  kit::Motion::setReduced(false);
  app::Observable<CallBarState> state(CallBarState{.joined = true, .canToggleSpeaker = true});
  bool hint = true;
  int reads = 0;
  app::calls::CallBarPorts ports;
  ports.state = &state;
  ports.takeSpeakerHint = [&] {
    ++reads;
    // Hands back the old value and lowers the flag in one step: the first read gives true and
    // later ones false. That is how one hint serves a single bar.
    return std::exchange(hint, false);
  };
  CallBar first(ports);
  // The hint is taken in the constructor, since the bar has not been shown yet.
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(hint);
  EXPECT_EQ(first.pulseLegsLeft(), CallBar::kPulseLegs - 1);  // the first leg runs
  CallBar second(ports);
  // This bar shares the ports but finds the hint already used, so it has no legs to run.
  EXPECT_EQ(second.pulseLegsLeft(), 0);
  // The animation runs in real time, not on the fake clock, so the test has to spin the event
  // loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.pulseLegsLeft() == 0; }, 5000));
  // The last leg scales back to 1.0.
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.speakerButton()->pulseScale() == 1.0; }, 1000));
}

TEST_F(CallControls, OnlyAMinimisedAudioCallWithoutACardShowsTheBar) {
  // One visible case, then four that each change a single argument, so each condition is shown to
  // hide the bar by itself.
  EXPECT_TRUE(app::calls::callBarVisible(true, true, true, false));
  EXPECT_FALSE(app::calls::callBarVisible(true, false, true, false));  // a video call uses the tile
  EXPECT_FALSE(app::calls::callBarVisible(true, true, false, false));
  EXPECT_FALSE(app::calls::callBarVisible(true, true, true, true));
  EXPECT_FALSE(app::calls::callBarVisible(false, true, true, false));

  auto* content = new QWidget;
  app::calls::CallBarHost host(content);
  host.resize(400, 300);
  host.show();
  // Default ports, with no state and no callbacks, are enough for a bar that is only laid out.
  app::calls::CallBarPorts ports;
  auto* bar = new CallBar(ports);
  host.setBar(bar);
  QApplication::processEvents();
  EXPECT_EQ(host.bar(), bar);
  EXPECT_EQ(host.strip()->stripHeight(), CallBar::kHeight);
  // The bar takes its height from the top and the content gets the rest, so the two parts add up
  // to the host's 300.
  EXPECT_EQ(content->geometry(), QRect(0, CallBar::kHeight, 400, 300 - CallBar::kHeight));
  // A null bar means no bar: the strip gives its space back and the content covers the host again.
  host.setBar(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(host.bar(), nullptr);
  EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 300));
}

// The speaker has no name, so its label has to come from its kind. The headset has one, and that
// name is shown as it is.
const AudioOutput kSpeaker{QStringLiteral("spk"), QString(), AudioOutputKind::speaker};
const AudioOutput kHeadset{QStringLiteral("usb-1"), QStringLiteral("USB Headset"), AudioOutputKind::wired};

TEST_F(CallControls, TheOutputRowOffersThePickerOnlyWithMoreThanOneOutputAndNoChangePending) {
  struct Case {
    const char* name;
    QList<AudioOutput> outputs;
    std::optional<AudioOutput> pending;
    bool chevron, pickable;
    QString value;
  };
  // The chevron follows the number of outputs, while picking also needs no change pending. So with
  // the headset pending the chevron stays, the row cannot be picked, and its value is already the
  // headset although the speaker is current. With no outputs and no current one the text falls
  // back to Speaker.
  const Case cases[] = {
      {"one output", {kSpeaker}, std::nullopt, false, false, QStringLiteral("Speaker")},
      {"two outputs", {kSpeaker, kHeadset}, std::nullopt, true, true, QStringLiteral("Speaker")},
      {"a change pending", {kSpeaker, kHeadset}, kHeadset, true, false, QStringLiteral("USB Headset")},
      {"none", {}, std::nullopt, false, false, QStringLiteral("Speaker")},
  };
  for (const Case& c : cases) {
    int picks = 0;
    AudioCallControlsList::Inputs in;
    in.outputs = c.outputs;
    in.current = c.outputs.isEmpty() ? std::nullopt : std::optional<AudioOutput>(kSpeaker);
    in.pending = c.pending;
    in.pickOutput = [&picks] { ++picks; };
    auto* host = englishHost();
    // The host is shared by all the passes, but this list is a local and leaves it at the end of
    // its own pass, so no earlier list lies in the way of the next click.
    AudioCallControlsList list(in, host);
    list.resize(400, 500);
    host->show();
    QApplication::processEvents();
    EXPECT_TRUE(kit::ThemeData::of(&list).isDark()) << c.name;
    EXPECT_EQ(list.outputRow()->options().showChevron, c.chevron) << c.name;
    EXPECT_EQ(list.outputPickable(), c.pickable) << c.name;
    EXPECT_EQ(list.outputRow()->options().trailingText, c.value) << c.name;
    // The row is pressed in each case, so a row that cannot be picked is also shown to ignore the
    // press.
    kit_test::click(list.outputRow());
    EXPECT_EQ(picks, c.pickable ? 1 : 0) << c.name;
  }
}

TEST_F(CallControls, TheListSendsItsActions) {
  int toggles = 0, minimised = 0;
  AudioCallControlsList::Inputs in;
  in.microphoneOn = true;
  in.outputs = {kSpeaker};
  in.toggleMicrophone = [&toggles] { ++toggles; };
  in.minimise = [&minimised] { ++minimised; };
  auto* host = englishHost();
  AudioCallControlsList list(in, host);
  list.resize(400, 500);
  host->show();
  QApplication::processEvents();
  EXPECT_TRUE(list.microphoneSwitch()->isChecked());
  // The callback only counts. The inputs are not fed back, so the test covers the request and not
  // the resulting microphone state.
  kit_test::click(list.microphoneSwitch());
  EXPECT_EQ(toggles, 1);
  kit_test::click(list.minimiseRow());
  EXPECT_EQ(minimised, 1);
}

TEST_F(CallControls, TheOutputSheetChecksTheCurrentOutputAndClosesWithTheTappedOne) {
  kit_test::TestWindow win(QSize(400, 700));
  // The sheet opens in this window, so the texts are put in scope here and not through the
  // fixture's host.
  new app::AppLocalizationsScope(win.window.get(), english());
  const AudioOutput phone{QStringLiteral("ear"), QString(), AudioOutputKind::earpiece};
  const AudioOutput bt{QStringLiteral("bt"), QString(), AudioOutputKind::bluetooth};
  auto result = kit_test::watch(app::calls::showCallAudioOutputSheet(win.home, {phone, kSpeaker, bt, kHeadset}, kSpeaker));
  QApplication::processEvents();
  QList<kit::SettingsListRow*> rows = win.window->findChildren<kit::SettingsListRow*>();
  // Guards the fixed indexes used below.
  ASSERT_EQ(rows.size(), 4);
  QStringList titles;
  for (auto* r : rows) titles << r->options().title;
  // The three unnamed outputs get their titles from their kinds, the earpiece's being Phone, and
  // the rows keep the order of the list passed in.
  EXPECT_EQ(titles, QStringList({"Phone", "Speaker", "Bluetooth", "USB Headset"}));
  EXPECT_EQ(rows[1]->options().trailingIcon, kit::Icon::check);
  EXPECT_EQ(rows[0]->options().trailingIcon, kit::Icon::none);
  kit_test::click(rows[3]);
  // Moves the fake clock past the closing, after which the wait handles the events that complete
  // the task.
  env.clock.advance(1s);
  EXPECT_TRUE(QTest::qWaitFor([&] { return result->done; }, 2000));
  // There are two layers: the outer optional holds the task's result, the inner one the chosen
  // output. The short circuit keeps the inner one from being read when the outer is empty.
  ASSERT_TRUE(result->value.has_value() && result->value->has_value());
  EXPECT_EQ((*result->value)->id, kHeadset.id);
}

TEST_F(CallControls, CallButtonsBuiltThroughTheGateFollowTheLiveCall) {
  app::Observable<bool> live(false);
  int builds = 0;
  // The builder gets the permission as a flag, the opposite of the live value, and returns a fresh
  // widget on each call.
  app::calls::CallAvailabilityBuilder gate(live, [&builds](QWidget*, bool allowed) -> QWidget* {
    ++builds;
    VideoRoomControlButton::Options o;
    o.icon = kit::Icon::phone;
    o.enabled = allowed;
    return new VideoRoomControlButton(o);
  });
  // Asks the gate anew each time, because a change of the live value builds another button and a
  // kept pointer would refer to the old one.
  auto button = [&gate] { return static_cast<VideoRoomControlButton*>(gate.content()); };
  EXPECT_TRUE(gate.callsAllowed());
  EXPECT_TRUE(button()->isEnabled());
  live.set(true);
  EXPECT_FALSE(gate.callsAllowed());
  EXPECT_FALSE(button()->isEnabled());
  live.set(false);
  EXPECT_TRUE(button()->isEnabled());
  // One build on construction and one for each of the two changes.
  EXPECT_EQ(builds, 3);
}

}  // namespace
