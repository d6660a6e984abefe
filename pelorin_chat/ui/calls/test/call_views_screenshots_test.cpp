// Screenshots of the call views, light and dark, written to
// $PELORIN_SCREENSHOT_DIR: the call bar (connected, calling, muted, with the
// speaker button), the bottom controls (on, off, disabled), the audio
// controls list, the output sheet and each small view.

#include <gtest/gtest.h>

#include <QDir>
#include <QGridLayout>
#include <QVBoxLayout>

#include "kit_test_support.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/audio_call_controls.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_small_views.h"
#include "ui/calls/small_video.h"

namespace {

using namespace std::chrono_literals;
using namespace app::calls;

// Each test runs once per entry, so each picture exists in both themes; suffix() keeps the dark
// file from overwriting the light one.
const kit::Brightness kBoth[] = {kit::Brightness::light, kit::Brightness::dark};

QString suffix(kit::Brightness b) { return b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light"); }

class CallScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temp folder is used only when the variable is not set at all. The folder is made here
    // because saving an image does not create missing directories.
    dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/call_shots"));
    QDir().mkpath(dir);
  }
  // A page of the theme's background holding the view, laid out and shown.
  std::unique_ptr<QWidget> page(kit::Brightness b, QSize size) {
    auto w = std::make_unique<QWidget>();
    // Theme and texts are put on the page before the caller adds a view, so a view that looks them
    // up while it is being built finds them. The locale is fixed to English, so the pictures do
    // not follow the language of the machine.
    kit::ThemeData::install(w.get(), kit::ThemeData::forBrightness(b));
    new app::AppLocalizationsScope(w.get(), app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kit::ThemeData::forBrightness(b).colors.surface);
    w->setPalette(pal);
    w->resize(size);
    // The page is still hidden and empty here: the caller fills it, and save() shows it.
    return w;
  }
  // Pending events run between showing and grabbing, so the layout has been applied by the time
  // the picture is taken. A failed ASSERT_TRUE marks the test as failed but returns only from this
  // helper, so the calling loop still goes on to its next picture.
  void save(QWidget& w, const QString& name) {
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }
  kit_test::KitEnvironment env;
  QString dir;
};

TEST_F(CallScreenshots, CallBars) {
  for (const kit::Brightness b : kBoth) {
    // Four bars and the three 8-pixel gaps between them need 4 * kHeight + 24; the page is 8
    // pixels taller than that.
    auto w = page(b, QSize(420, 4 * (CallBar::kHeight + 8)));
    auto* column = new QVBoxLayout(w.get());
    column->setSpacing(8);
    column->setContentsMargins(0, 0, 0, 0);
    // The states are static because each bar gets only a pointer to its state: they have to
    // outlive the bars, and both theme passes share them.
    static app::Observable<CallBarState> connected(CallBarState{.joined = true, .duration = 5min + 7s});
    static app::Observable<CallBarState> calling(CallBarState{.joined = true, .waitingForAnswer = true});
    static app::Observable<CallBarState> muted(
        CallBarState{.joined = true, .duration = 1h + 2min + 3s, .microphoneOn = false});
    static app::Observable<CallBarState> speaker(CallBarState{
        .joined = true, .duration = 42s, .microphoneOn = false, .canToggleSpeaker = true, .speakerOutput = true});
    for (auto* state : {&connected, &calling, &muted, &speaker}) {
      CallBarPorts ports;
      ports.state = state;
      column->addWidget(new CallBar(ports));
    }
    save(*w, QStringLiteral("call_bars") + suffix(b));
  }
}

TEST_F(CallScreenshots, BottomControls) {
  for (const kit::Brightness b : kBoth) {
    auto w = page(b, QSize(420, 3 * 64));
    auto* column = new QVBoxLayout(w.get());
    // The rows follow the order in the file name: both on, both off, then audio only, where the
    // microphone is on and the camera is off.
    for (const auto& [mic, camera, audioOnly] : {std::tuple{true, true, false}, std::tuple{false, false, false},
                                                 std::tuple{true, false, true}}) {
      VideoRoomBottomControls::Inputs in;
      in.microphoneOn = mic;
      in.cameraOn = camera;
      in.audioOnly = audioOnly;
      column->addWidget(new VideoRoomBottomControls(in));
    }
    save(*w, QStringLiteral("bottom_controls_on_off_disabled") + suffix(b));
  }
}

TEST_F(CallScreenshots, AudioControlsAndOutputSheet) {
  // Speaker and earpiece have an empty name while the wired and Bluetooth outputs carry one, so
  // the sheet is drawn with both kinds of entry.
  const AudioOutput speaker{QStringLiteral("spk"), QString(), AudioOutputKind::speaker};
  const AudioOutput headset{QStringLiteral("usb"), QStringLiteral("USB Headset"), AudioOutputKind::wired};
  const AudioOutput bt{QStringLiteral("bt"), QStringLiteral("Buds"), AudioOutputKind::bluetooth};
  const AudioOutput phone{QStringLiteral("ear"), QString(), AudioOutputKind::earpiece};
  for (const kit::Brightness b : kBoth) {
    auto w = page(b, QSize(400, 360));
    auto* column = new QVBoxLayout(w.get());
    AudioCallControlsList::Inputs in;
    // On in the light picture and off in the dark one, so the pair covers both microphone states.
    // The two files therefore differ by more than their colours.
    in.microphoneOn = b == kit::Brightness::light;
    in.outputs = {speaker, headset};
    in.current = headset;
    column->addWidget(new AudioCallControlsList(in));
    column->addStretch();
    save(*w, QStringLiteral("audio_controls_list") + suffix(b));

    kit_test::TestWindow win(QSize(420, 520), b);
    new app::AppLocalizationsScope(win.window.get(), app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
    auto shown = kit_test::watch(showCallAudioOutputSheet(win.home, {phone, speaker, bt, headset}, bt));
    env.clock.advance(1s);
    QApplication::processEvents();
    save(*win.window, QStringLiteral("audio_output_sheet") + suffix(b));
    // The sheet is closed and the events are run while win still exists, so no open route is left
    // behind when the window is destroyed.
    win.nav->pop();
    QApplication::processEvents();
  }
}

TEST_F(CallScreenshots, SmallViews) {
  for (const kit::Brightness b : kBoth) {
    auto w = page(b, QSize(760, 560));
    auto* grid = new QGridLayout(w.get());
    kit::TextStyle dotsStyle = kit::textThemeOf(w.get()).titleMedium;
    dotsStyle.color = kit::ThemeData::forBrightness(b).colors.onSurface;
    auto* dots = new CallStatusDots(dotsStyle);
    // The clock moves after the dots are built, so they get the same three steps in both themes.
    env.clock.advance(std::chrono::milliseconds(3 * CallStatusDots::kStepMs));
    grid->addWidget(dots, 0, 0);
    grid->addWidget(new CallAvatar(QStringLiteral("Dana Ortiz"), QStringLiteral("  "), 72), 0, 1);
    auto* waiting = new WaitingCallAvatar(QStringLiteral("Erin"), QString());
    // A fixed wave value keeps the picture independent of how far an animation has run.
    waiting->setWaveValue(0.4);
    waiting->setFixedHeight(300);
    grid->addWidget(waiting, 0, 2, 2, 1);
    grid->addWidget(new ClientNamePill(QStringLiteral("A very long participant name that cannot fit in the pill")), 1, 0,
                    1, 2);
    CameraOffCard::Options off;
    off.name = QStringLiteral("Dana");
    off.size = QSizeF(200, 150);
    off.avatarSize = 64;
    off.showBadge = true;
    auto* card = new CameraOffCard(off);
    card->setFixedSize(200, 150);
    grid->addWidget(card, 2, 0);
    auto* progress = new ProgressBox;
    progress->setFixedSize(160, 150);
    grid->addWidget(progress, 2, 1);
    auto* room = new QWidget;
    room->setFixedSize(300, 380);
    room->setAutoFillBackground(true);
    QPalette pal = room->palette();
    pal.setColor(QPalette::Window, QColor(0xFF263238));
    room->setPalette(pal);
    // Both small videos are children of the room, outside the grid. Only the second is minimised,
    // so one picture shows both forms.
    new SmallVideo(QStringLiteral("Я"), QString(), {}, {}, room);
    auto* minimised = new SmallVideo(QStringLiteral("Я"), QString(), {}, {}, room);
    minimised->setMinimised(true);
    grid->addWidget(room, 2, 2);
    save(*w, QStringLiteral("small_views") + suffix(b));
  }
}

}  // namespace
