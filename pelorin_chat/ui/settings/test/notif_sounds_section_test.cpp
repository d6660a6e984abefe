// The notification-sounds section and the sound picker offscreen, on fake
// players: three quick taps play only the third sound, the silent option
// stops a playing preview, leaving the picker stops and releases it; the row
// follows the choice, and the picker stores it ("end_03" removes the
// preference, "none" is written).
#include <gtest/gtest.h>

#include <QApplication>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "services/calls/call_end_sound_service.h"
#include "services/media/player/test/fake_media_player.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/notif_sounds_section.h"
#include "ui/video_chat/call_end_sound_list.h"
#include "utils/storage/test/foundation_fixture.h"

namespace {

using app::test::waitFor;
using testing_support::FakeMediaPlayer;

// Drives the sound picker on fake players and reads back what each player was told. A pick changes
// the choice in `service`, which keeps it in the fixture's preferences, and starts or stops a
// preview that runs asynchronously, so the tests wait before they check. `players` records the
// fakes as they are created, which shows both what was played and whether a pick opened a player
// at all. The last test needs no widgets and checks the labels and the option list.
class NotifSoundsTest : public app::test::FoundationTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "notif_sounds_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
    kit::Motion::setReduced(true);
  }
  NotifSoundsTest() {
    window.resize(500, 800);
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    window.show();
  }
  // Null while no picker is in the window, so it tells both that the page has been built and,
  // after leaving, that it is gone.
  app::CallEndSoundList* list() { return window.findChild<app::CallEndSoundList*>(); }
  // The players that were told to play, by their file.
  QStringList played() const {
    // Listed in the order the players were created, and once per player however often it was told
    // to play.
    QStringList out;
    for (const auto& p : players.created) {
      if (p->calls.contains("play")) out << p->path();
    }
    return out;
  }
  // asset("end_04") is ":/assets/sounds/call-end/end_04.mp3", a Qt resource path; the `asset` of a
  // picker option lacks the ":/" in front.
  static QString asset(const char* key) { return QStringLiteral(":/assets/sounds/call-end/%1.mp3").arg(key); }

  // The players and the service are declared before the window and so destroyed after it: a picker
  // still open at the end of a test can use both while it is torn down.
  testing_support::FakeMediaPlayers players;
  app::CallEndSoundService service{[this]() -> app::PreferenceStore& { return *prefs; }};
  QWidget window;
  kit::Navigator* navigator = nullptr;
};

TEST_F(NotifSoundsTest, ThreeQuickTapsPlayOnlyTheThird) {
  // The first sound is still opening when the next two taps come.
  bool first = true;
  players.configure = [&first](FakeMediaPlayer& p) {
    // std::exchange returns true once, so only the first player hangs while opening and later ones
    // open normally.
    if (std::exchange(first, false)) p.init = FakeMediaPlayer::Init::hangs;
  };
  app::CallEndSoundList picker(app::lookupAppLocalizations(app::AppLocale::fromName(u"en")), service);
  picker.select("end_01");
  // The first player must be opening before the next taps come. Without this wait all three would
  // fall into one turn, which is the case tested further down.
  ASSERT_TRUE(waitFor([this] { return !players.created.empty() && players.last().initializing(); }));
  picker.select("end_02");
  picker.select("end_04");
  // Released after both later taps, so the first sound finishes opening when it is no longer the
  // choice and must not play.
  players.created.front()->releaseInitialize();
  ASSERT_TRUE(waitFor([this] { return !played().isEmpty(); }));
  // One more turn gives a late, unwanted play the chance to show up before the list is compared.
  QApplication::processEvents();
  EXPECT_EQ(played(), QStringList{asset("end_04")});
  // end_02's step gave up before opening anything.
  ASSERT_EQ(players.created.size(), 2u);
  EXPECT_EQ(picker.selectedKey(), "end_04");
  EXPECT_EQ(service.currentKey(), "end_04");

  // Taps within one turn: only the last one opens a player.
  players.created.clear();
  picker.select("end_05");
  picker.select("end_02");
  ASSERT_TRUE(waitFor([this] { return !played().isEmpty(); }));
  QApplication::processEvents();
  EXPECT_EQ(played(), QStringList{asset("end_02")});
  EXPECT_EQ(players.created.size(), 1u);
}

TEST_F(NotifSoundsTest, TheSilentOptionStopsAPlayingPreview) {
  app::CallEndSoundList picker(app::lookupAppLocalizations(app::AppLocale::fromName(u"en")), service);
  picker.select("end_05");
  ASSERT_TRUE(waitFor([this] { return !played().isEmpty(); }));
  FakeMediaPlayer& player = players.last();
  // Leaves out the calls made while opening and playing, so that only those caused by the silent
  // option are compared.
  const qsizetype before = player.calls.size();
  picker.select("none");
  ASSERT_TRUE(waitFor([&] { return player.calls.size() > before; }));
  EXPECT_EQ(player.calls.mid(before), (QStringList{"pause", "seekTo 0"}));
  // Still the one player of the first pick: silence stops it and opens none of its own.
  EXPECT_EQ(players.created.size(), 1u);
  EXPECT_EQ(prefs->getString("call_end_sound"), "none");

  // The default is not stored: choosing it removes the preference.
  picker.select("end_03");
  // The player of "end_05" is still in the record, so the default's preview makes the second
  // entry.
  ASSERT_TRUE(waitFor([this] { return played().size() == 2; }));
  EXPECT_EQ(prefs->getString("call_end_sound"), std::nullopt);
  EXPECT_EQ(service.currentKey(), "end_03");
}

TEST_F(NotifSoundsTest, LeavingThePickerStopsThePreviewAndTheRowShowsTheChoice) {
  app::settings::CallEndSoundRow row(service, navigator->current()->view());
  // Nothing is stored yet, so this is the label of the default, "end_03".
  EXPECT_EQ(row.row()->options().trailingText, "Sunset");
  row.openPicker();
  ASSERT_TRUE(waitFor([this] { return navigator->routes().size() == 2 && list(); }));
  auto* option = list()->rowFor("end_01");
  ASSERT_TRUE(option);
  EXPECT_TRUE(list()->rowFor("end_03"));
  // Calls the tap handler directly, so the test depends on no mouse position or scroll offset.
  qobject_cast<kit::SettingsListRow*>(option)->options().onTap();
  ASSERT_TRUE(waitFor([this] { return !played().isEmpty(); }));
  // The row already follows the pick while the picker is still open over it.
  EXPECT_EQ(row.row()->options().trailingText, "Curtain");

  FakeMediaPlayer& player = players.last();
  // Emptied so that the list below holds only what leaving the picker causes: stop, go back to the
  // start, then release.
  player.calls.clear();
  navigator->pop();
  ASSERT_TRUE(waitFor([&] {
    // The popped page may go through deleteLater(), and processEvents() does not deliver such
    // deletions, so each poll sends them itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return player.disposed();
  }));
  EXPECT_FALSE(list());
  EXPECT_EQ(player.calls, (QStringList{"pause", "seekTo 0", "dispose"}));
  EXPECT_EQ(prefs->getString("call_end_sound"), "end_01");
}

TEST(CallEndSoundLabels, KeysAndOptions) {
  const app::AppLocalizations l10n = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  EXPECT_EQ(app::callEndSoundLabel(l10n, "end_02"), "Droplet");
  EXPECT_EQ(app::callEndSoundLabel(l10n, "none"), "No sound");
  // The sounds end at "end_05", so this key is unknown and gets the same label as "none".
  EXPECT_EQ(app::callEndSoundLabel(l10n, "end_06"), "No sound");
  const QList<app::SoundPickerOption> options = app::callEndSoundOptions(l10n);
  // "none" comes first and has no asset, followed by the five sounds.
  ASSERT_EQ(options.size(), 6);
  EXPECT_EQ(options.first().key, "none");
  EXPECT_FALSE(options.first().asset);
  EXPECT_EQ(options.last().asset, "assets/sounds/call-end/end_05.mp3");
}

}  // namespace
