// The attach sheet, the drop hint over the chat, the recording strip while
// pressing and locked, and the hint pill, light and dark, written to
// $PELORIN_SCREENSHOT_DIR; each checks that its piece is on screen.

#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "app_ui_kit/menus.h"
#include "attach_stage.h"
#include "fake_recording_session.h"
#include "services/media/file_drop_target.h"
#include "ui/chat_detail_screen/attach/chat_voice.h"

namespace app::composer {
namespace {

using namespace std::chrono_literals;

class AttachScreenshots : public test::AttachStage, public ::testing::WithParamInterface<bool> {
 protected:
  AttachScreenshots() {
    // Set before openScreen(), so that the composer's timers follow the clock that advance()
    // moves.
    screenClock = clock.get();
    AudioRecorderService::hasPermission = []() -> QCoro::Task<bool> { co_return true; };
    AudioRecorderService::newSession = [this]() -> std::shared_ptr<RecordingSession> {
      auto s = std::make_shared<app::test::FakeRecordingSession>(*clock);
      s->elapsedSteps = 100;
      return s;
    };
    openScreen();
    // openScreen() installs the light theme, so the theme under test has to replace it afterwards.
    kit::ThemeData::install(&window, GetParam() ? kit::ThemeData::dark() : kit::ThemeData::light());
    pump();
  }
  ~AttachScreenshots() override {
    // The screen closes while the recorder hooks are still set. They are static and one holds this
    // fixture, so they must not outlast it.
    closeScreen();
    AudioRecorderService::hasPermission = {};
    AudioRecorderService::newSession = {};
  }
  void shot(const QString& name) {
    pump();
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
    // Without the directory no picture is written, but the test's checks still run.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window.grab().save(dir + "/" + name + (GetParam() ? "_dark" : "_light") + ".png");
  }
  void advance(std::chrono::milliseconds by) {
    // Small steps with a pump between let a timer started by one step fire in a later one. The
    // time rounds up to whole steps: 400 ms takes 8, and 120 ms would take 3 and move the clock
    // 150 ms.
    for (auto t = 0ms; t < by; t += 50ms) {
      clock->advance(50ms);
      pump();
    }
  }
};

TEST_P(AttachScreenshots, AttachSheet) {
  wallets.set(true);
  QTest::mouseClick(composer->view()->attachButton(), Qt::LeftButton);
  advance(400ms);
  EXPECT_EQ(window.findChildren<kit::AppBottomSheetTileItem*>("AttachTile").size(), 7);
  shot("attach_sheet");
}

TEST_P(AttachScreenshots, DropHint) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(realFile("report.pdf"))});
  QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent() delivers at once, so the hint can be checked without a pump. The event only points
  // to data, which must outlive it.
  QApplication::sendEvent(screen->fileDropTarget(), &enter);
  EXPECT_TRUE(screen->fileDropTarget()->hintShown());
  shot("drop_hint");
}

TEST_P(AttachScreenshots, RecordingStripPressingAndLocked) {
  ChatVoice& voice = composer->voice();
  const QPointF origin(800, 650);
  voice._onActionPointerDown({0, origin});
  // Passes the 250 ms hold, so the recording starts and has run for over a second. The 70 px slide
  // left then stays short of both cancel distances, 140 and 200 px.
  advance(1700ms);
  voice._onActionPointerMove({0, origin + QPointF(-70, 0)});
  EXPECT_TRUE(voice.strip()->isVisible());
  shot("recording_pressing");
  // Measured from the origin again, so the left slide is gone, and 90 px up is past the 80 px that
  // lock.
  voice._onActionPointerMove({0, origin + QPointF(0, -90)});
  advance(2300ms);
  EXPECT_EQ(voice._voicePhase, VoiceUiPhase::locked);
  shot("recording_locked");
}

TEST_P(AttachScreenshots, HintPill) {
  composer->voice()._cycleActionMode();
  advance(300ms);
  EXPECT_TRUE(composer->holdHint()->isVisible());
  shot("hint_pill");
}

// Bool() gives false and true, light and dark: four tests run twice and write up to ten pictures,
// as the recording test takes two.
INSTANTIATE_TEST_SUITE_P(Themes, AttachScreenshots, ::testing::Bool());

}  // namespace
}  // namespace app::composer
