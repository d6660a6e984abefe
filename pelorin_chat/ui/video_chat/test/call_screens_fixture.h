/*
 * Runs the incoming and outgoing call screens against ports that the test controls. A test pushes
 * a screen, the screen calls a port, and where the port returns a pending answer the screen's
 * coroutine stays suspended until the test calls answer() or fail(). After that pump() lets the
 * pages react, and the test compares the log, the pages and the counted objects. The ports capture
 * the fixture itself and are installed globally, so the destructor first resumes open waits, then
 * destroys the window, and removes ports and clock last.
 */
#pragma once
// The call screens over fake ports, the fake clock, fake players and a fake
// camera, in an offscreen window with a root navigator: every port call is a
// line in `log`; the room's creation, the permission check and the hand-over
// wait for the test to answer them.

#include <gtest/gtest.h>

#include <QApplication>

#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "fake_camera.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "quiet_call_platform.h"
#include "services/calls/call_sounds.h"
#include "services/calls/call_wakelock.h"
#include "services/media/player/test/fake_media_player.h"
#include "testing/fake_clock.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_screen_ports.h"
#include "ui/video_chat/incoming_call_screen.h"
#include "ui/video_chat/outgoing_call_screen.h"

namespace testing_support {

// An answer the test gives later: a value, a failure, or nothing yet.
template <class T>
struct Pending {
  // Shared with the waiting coroutine. One Pending carries one answer, so a second question needs
  // a new object.
  std::shared_ptr<app::DoneSignal> done = std::make_shared<app::DoneSignal>();
  T value{};
  QString failure;
  int asked = 0;
  void answer(T v) {
    // The value has to be in place before the signal, since the waiting coroutine reads it as soon
    // as it resumes.
    value = std::move(v);
    done->signal();
  }
  void fail(QString text) {
    // The text must not be empty: awaitPending() recognises a failure by a non-empty text and
    // would otherwise return the value as a success.
    failure = std::move(text);
    done->signal();
  }
};

// Holds the Pending in its own frame, so a test may put a new one into the fixture while this
// still waits on the old. On waking, a failure is thrown as std::runtime_error with its text;
// otherwise the caller gets a copy of the value.
template <class T>
QCoro::Task<T> awaitPending(std::shared_ptr<Pending<T>> pending) {
  app::DoneSignal::Awaiter waiting{pending->done};
  co_await waiting;
  if (!pending->failure.isEmpty()) throw std::runtime_error(pending->failure.toStdString());
  co_return pending->value;
}

// Drops the bool, since what counts is the moment of the answer: answer(false) opens the gate just
// as answer(true) does, and fail() throws through it.
inline QCoro::Task<> awaitGate(std::shared_ptr<Pending<bool>> pending) {
  QCoro::Task<bool> waiting = awaitPending(std::move(pending));
  co_await std::move(waiting);
}

// QCoro tasks run at once up to their first suspension, and there is none here. The line is
// therefore in the log when the call returns, awaited or not.
inline QCoro::Task<> logged(QStringList* log, QString line) {
  *log << line;
  co_return;
}

// The outgoing call's audio, counted.
class CountingCallAudio : public app::OutgoingCallAudio {
 public:
  // Both pointers are borrowed from the fixture, which takes this audio out of the screen with
  // setAudio(nullptr) before they go.
  explicit CountingCallAudio(app::Clock* clock, QStringList* log) : _clock(clock), _log(log) {}
  QCoro::Task<> prepare(bool audioOnly) override {
    *_log << QStringLiteral("audio prepare audioOnly=%1").arg(audioOnly);
    co_return;
  }
  std::shared_ptr<app::CallRingback> createSounds(bool audioOnly) override {
    *_log << QStringLiteral("sounds");
    // Kept so a test can compare it with handedRingback, the one passed along with an answer.
    ringback = std::make_shared<app::CallRingback>(audioOnly, _clock);
    return ringback;
  }
  QCoro::Task<> release() override {
    *_log << QStringLiteral("audio release");
    co_return;
  }
  std::shared_ptr<app::CallRingback> ringback;

 private:
  app::Clock* _clock;
  QStringList* _log;
};

class CallScreensTest : public ::testing::Test {
 protected:
  CallScreensTest() {
    if (!qApp) {
      static int argc = 1;
      static char arg0[] = "call_screens_test";
      static char* argv[] = {arg0, nullptr};
      new QApplication(argc, argv);
    }
    app::resetVideoRoomState();
    app::videoRoomEnvironment().clock = &clock;
    app::CallWakelock::setPlatform(std::make_unique<SilentWakeLock>());
    kit::setKitClock(&clock);
    // Reduced motion spares the tests the wait for animations, which pump() does not sit out.
    kit::Motion::setReduced(true);
    app::CallPresenter::reset();
    window = std::make_unique<QWidget>();
    window->resize(420, 760);
    new app::AppLocalizationsScope(window.get(), app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
    nav = new kit::Navigator(window.get());
    nav->resize(420, 760);
    nav->push(new kit::PageRoute([](QWidget* parent) {
      auto* home = new QWidget(parent);
      home->setObjectName(QStringLiteral("Home"));
      return home;
    }));
    window->show();
    installPorts();
    audio = std::make_shared<CountingCallAudio>(&clock, &log);
    app::OutgoingCallScreen::setAudio(audio);
  }
  ~CallScreensTest() override {
    while (nav && nav->canPop()) nav->pop();
    // Waits a test left open end, so no start-up stays suspended.
    if (!permission->done->done()) permission->answer(kit::MediaPermissionResult::granted);
    // The answers follow the order of a start-up, permission, room, hand-over, so a coroutine
    // resumed by one meets the next. Asking done() first avoids signalling a wait that the test
    // already answered.
    if (!room->done->done()) room->answer(std::nullopt);
    if (!handOver->done->done()) handOver->answer(true);
    // Timers due within the next five seconds fire here, while window, ports and audio still exist
    // for them.
    advance(std::chrono::seconds(5));
    // The widgets go before the ports, audio and clock they use, and pump() then carries out
    // deletions still queued.
    window.reset();
    pump();
    app::OutgoingCallScreen::setAudio(nullptr);
    app::callScreenPorts() = {};
    kit::Motion::setReduced(false);
    kit::setKitClock(nullptr);
    app::CallWakelock::setPlatform(nullptr);
    app::CallPresenter::reset();
    app::resetVideoRoomState();
    app::videoRoomEnvironment().clock = nullptr;
  }

  void installPorts() {
    app::CallScreenPorts p;
    p.clock = &clock;
    p.rejectInvite = [this](QString room) { return logged(&log, "reject " + room); };
    // This lambda is no coroutine, so with declineFails set the exception leaves the port call
    // itself instead of arriving through a task.
    p.declineInvite = [this](QString room) -> QCoro::Task<> {
      if (declineFails) throw std::runtime_error("declined offline");
      return logged(&log, "decline " + room);
    };
    p.cancelInvite = [this](QString room) { return logged(&log, "cancelInvite " + room); };
    // The question is logged at once and the answer comes later. The member is read at call time,
    // so a new Pending put there applies to the next screen.
    p.checkPermission = [this](bool requireCamera) {
      log << QStringLiteral("permission camera=%1").arg(requireCamera);
      return awaitPending(permission);
    };
    p.showPermissionDenied = [this](QWidget*, kit::MediaPermissionResult result) {
      return logged(&log, QStringLiteral("permission sheet %1").arg(int(result)));
    };
    p.showApiError = [this](QWidget*, QString method, QString error) { return logged(&log, "error sheet " + method + ": " + error); };
    p.showSnackBar = [this](QWidget*, QString text) { log << "snack " + text; };
    p.requestHistoryRefresh = [this] { return logged(&log, "history"); };
    p.prepareCallAudio = [this](bool audioOnly) { return logged(&log, QStringLiteral("prepare audioOnly=%1").arg(audioOnly)); };
    p.releaseCallAudio = [this](QString room) { return logged(&log, "release " + room); };
    p.createRingtonePlayer = [this](QString asset) {
      auto player = std::make_shared<FakeMediaPlayer>(asset);
      // Players stay here in order of creation, so a test can inspect one after its screen let go
      // of it.
      ringtones.push_back(player);
      return player;
    };
    p.createRoomForTargets = [this](bool audioOnly, QStringList targets) {
      log << QStringLiteral("create audioOnly=%1 %2").arg(audioOnly).arg(targets.join(','));
      return awaitPending(room);
    };
    p.answerToVideoCall = [this](bool owned, qint64 roomId, app::VideoRoomBookkeeping::AnswerOptions options) {
      // The flags are written as 1 or 0. An answer in room 7 with video and nothing else set reads
      // "answer owned=0 room=7 video=1 prepared=0 ringback=0".
      log << QStringLiteral("answer owned=%1 room=%2 video=%3 prepared=%4 ringback=%5")
                 .arg(owned)
                 .arg(roomId)
                 .arg(options.initParams.video)
                 .arg(options.audioPrepared)
                 .arg(options.ringback != nullptr);
      // Stored before the wait begins, so a test can look at it while the hand-over is still open.
      handedRingback = options.ringback;
      return awaitGate(handOver);
    };
    p.createRenderer = [this]() -> app::webrtc::RendererPtr { return std::make_shared<FakeRenderer>(camera); };
    p.getUserMedia = [this](app::webrtc::MediaConstraints c) -> QCoro::Task<app::webrtc::StreamPtr> {
      ++camera.opened;
      camera.lastAudio = c.audio;
      camera.lastVideo = c.video;
      co_return std::make_shared<FakeStream>(camera);
    };
    p.producingFrames = [this] { return producingFrames; };
    app::callScreenPorts() = p;
  }

  void pump() {
    // One event can post others, for instance when a resumed coroutine closes a page, so several
    // rounds are run. processEvents() leaves out DeferredDelete events, hence the explicit send;
    // without it closed pages would linger.
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    pump();
  }
  // The pages above the home page, by object name of their views.
  QStringList pages() const {
    QStringList out;
    for (kit::Route* r : nav->routes()) {
      // A route that is on its way out or has no view is left out, so a page being popped no
      // longer counts.
      if (r->isActive() && r->view()) out << r->view()->objectName();
    }
    return out;
  }
  app::IncomingCallScreen* pushIncoming(app::IncomingCallView call) {
    app::IncomingCallScreen* built = nullptr;
    // The builder writes to a local variable by reference, so it has to run before this method
    // returns. The page owns the screen, and the pointer is valid as long as that page exists.
    nav->push(new kit::PageRoute([&built, call](QWidget* parent) {
      // No card callbacks: this is what makes the screen a page. The null callback in
      // pushOutgoing() does the same.
      built = new app::IncomingCallScreen(call, std::nullopt, parent);
      return built;
    }));
    pump();
    return built;
  }
  app::OutgoingCallScreen* pushOutgoing(app::OutgoingCallView call) {
    app::OutgoingCallScreen* built = nullptr;
    nav->push(new kit::PageRoute([&built, call](QWidget* parent) {
      built = new app::OutgoingCallScreen(call, nullptr, parent);
      return built;
    }));
    pump();
    return built;
  }
  int count(const QString& prefix) const {
    int n = 0;
    // Compares the start of the line: "release" counts "release 7" but not "audio release".
    for (const QString& line : log) n += line.startsWith(prefix) ? 1 : 0;
    return n;
  }

  // Declared before the audio and the other members that hold its address, so it is destroyed
  // after them.
  FakeClock clock;
  std::unique_ptr<QWidget> window;
  kit::Navigator* nav = nullptr;
  QStringList log;
  std::vector<std::shared_ptr<FakeMediaPlayer>> ringtones;
  FakeMediaPlayers players;
  CameraCounts camera;
  std::shared_ptr<CountingCallAudio> audio;
  std::shared_ptr<Pending<kit::MediaPermissionResult>> permission = std::make_shared<Pending<kit::MediaPermissionResult>>();
  std::shared_ptr<Pending<std::optional<QString>>> room = std::make_shared<Pending<std::optional<QString>>>();
  std::shared_ptr<Pending<bool>> handOver = std::make_shared<Pending<bool>>();
  std::shared_ptr<app::CallRingback> handedRingback;
  bool producingFrames = true;
  bool declineFails = false;
};

}  // namespace testing_support
