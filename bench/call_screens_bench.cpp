// The call screens on a 1280 x 800 window, offscreen, with the program's
// players (Qt Multimedia over GStreamer) and call audio:
// - incoming: from the presenter's showIncoming (what the call push reaches
//   once the caller is resolved) to the incoming page's first paint;
//   target under 150 ms;
// - outgoing: from the call button's OutgoingCallScreen::present to the
//   connecting beeps' play command on their loaded player (the permission
//   check answers at once; the room's creation never answers here);
//   target under 300 ms.
// It also runs without any audio device (no sound server), where it showed
// the crash of Qt's GStreamer player destroyed with its decoder in place.
// Usage: call_screens_bench [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <optional>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "bench_stats.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_wakelock.h"
#include "services/media/player/qt_media_player.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_screen_ports.h"
#include "ui/video_chat/incoming_call_screen.h"
#include "ui/video_chat/outgoing_call_screen.h"
#include "ui/video_chat/test/quiet_call_platform.h"

namespace {

QElapsedTimer since;
std::optional<double> beepsAt;

// The program's player, noting when the connecting beeps are told to play.
class TimedPlayer : public app::MediaPlayer {
 public:
  explicit TimedPlayer(QString path) : app::MediaPlayer(path), _inner(std::make_shared<app::QtMediaPlayer>(path)) {
    _inner->addListener([this] { setValue(_inner->value()); });
  }
  QCoro::Task<> initialize() override { return _inner->initialize(); }
  QCoro::Task<> dispose() override { return _inner->dispose(); }
  QCoro::Task<> play() override {
    if (path().contains(QStringLiteral("call-connecting")) && !beepsAt) beepsAt = since.nsecsElapsed() / 1e6;
    return _inner->play();
  }
  QCoro::Task<> pause() override { return _inner->pause(); }
  QCoro::Task<> seekTo(std::chrono::milliseconds position) override { return _inner->seekTo(position); }
  QCoro::Task<> setVolume(double volume) override { return _inner->setVolume(volume); }
  QCoro::Task<> setLooping(bool looping) override { return _inner->setLooping(looping); }
  QCoro::Task<> setPlaybackSpeed(double speed) override { return _inner->setPlaybackSpeed(speed); }

 private:
  std::shared_ptr<app::QtMediaPlayer> _inner;
};

// Notes the first paint of an incoming call screen.
class PaintWatch : public QObject {
 public:
  std::optional<double> paintedAt;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !paintedAt && qobject_cast<app::IncomingCallScreen*>(watched)) {
      paintedAt = since.nsecsElapsed() / 1e6;
    }
    return false;
  }
};

QCoro::Task<kit::MediaPermissionResult> granted(bool) { co_return kit::MediaPermissionResult::granted; }

// A creation that never answers: the bench ends at the beeps.
QCoro::Task<std::optional<QString>> neverCreated(bool, QStringList) {
  app::DoneSignal::Awaiter never{std::make_shared<app::DoneSignal>()};
  co_await never;
  co_return std::nullopt;
}

void pumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(500);
  }
}

void report(const char* what, const QList<double>& samples, double target) {
  const double p50 = percentile(samples, 0.5), p95 = percentile(samples, 0.95), worst = percentile(samples, 1.0);
  std::printf("%-44s runs=%lld median=%.1f ms p95=%.1f ms max=%.1f ms target<%.0f ms: %s\n", what, qlonglong(samples.size()),
              p50, p95, worst, target, worst < target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int runs = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--runs") runs = QByteArray(argv[i + 1]).toInt();

  app::RealClock clock;
  app::videoRoomEnvironment().clock = &clock;
  app::CallWakelock::setPlatform(std::make_unique<testing_support::SilentWakeLock>());
  app::MediaPlayers::factory = [](const QString& path) { return std::make_shared<TimedPlayer>(path); };
  app::CallScreenPorts ports = app::CallScreenPorts::program();
  ports.clock = &clock;
  ports.checkPermission = granted;
  ports.createRoomForTargets = neverCreated;
  app::callScreenPorts() = ports;

  QWidget window;
  window.resize(1280, 800);
  kit::ThemeData::install(&window, kit::ThemeData::dark());
  new app::AppLocalizationsScope(&window, app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
  auto* navigator = new kit::Navigator(&window);
  navigator->setGeometry(0, 0, 1280, 800);
  navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
  window.show();
  app::CallPresenterEnvironment env;
  env.clock = &clock;
  env.rootNavigator = [navigator] { return navigator; };
  env.producingFrames = [] { return true; };
  app::CallPresenter::setEnvironment(env);
  app::CallPresenterViews views;
  views.incomingScreen = [](QWidget* parent, app::IncomingCallView call) {
    return new app::IncomingCallScreen(std::move(call), std::nullopt, parent);
  };
  views.outgoingScreen = [](QWidget* parent, app::OutgoingCallView call) {
    return new app::OutgoingCallScreen(std::move(call), nullptr, parent);
  };
  app::CallPresenter::setViews(views);
  PaintWatch watch;
  application.installEventFilter(&watch);
  pumpFor(200);

  QList<double> incoming, outgoing;
  for (int i = 0; i < runs; ++i) {
    watch.paintedAt.reset();
    const QString room = QString::number(1000 + i);
    since.start();
    app::CallPresenter::showIncoming(navigator, false, QString(), QStringLiteral("Bob Marsh"), room);
    QElapsedTimer wait;
    wait.start();
    while (!watch.paintedAt && wait.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    incoming << watch.paintedAt.value_or(2000);
    app::VideoRoomBookkeeping::dismissCurrentCallScreen(room);
    pumpFor(150);

    beepsAt.reset();
    since.start();
    app::fireAndForget(app::OutgoingCallScreen::present(navigator, QString(), QStringLiteral("Bob Marsh"), {QStringLiteral("u-bob")}),
                       QStringLiteral("bench/outgoing"));
    wait.restart();
    while (!beepsAt && wait.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    outgoing << beepsAt.value_or(3000);
    pumpFor(800);
    if (auto* screen = navigator->current() ? qobject_cast<app::OutgoingCallScreen*>(navigator->current()->view()) : nullptr) {
      screen->onCancel();
    }
    pumpFor(200);
  }
  report("push to the incoming page's first paint", incoming, 150);
  report("call button to the connecting beeps", outgoing, 300);
  app::CallPresenter::reset();
  app::MediaPlayers::factory = nullptr;
  return 0;
}
