/*
 * A test first calls makeSession, then showPage, which hands that session to the page. From there
 * setFeeds and remoteEnd act through the fake controller, and advance moves the fake clock; each
 * pumps events so that the page has followed before the test looks. The clock, the wake lock and
 * the room state are process-wide, so the constructor installs them and the destructor puts them
 * back.
 */
#pragma once
// The room page over a real call session on a fake room controller and the
// fake clock, in a navigator of its own: feeds, the caller's wait, the audio
// call and the remote end as the tests and screenshots set them.

#include <QApplication>
#include <memory>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "fake_room_controller.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "quiet_call_platform.h"
#include "services/calls/call_wakelock.h"
#include "testing/fake_clock.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_session.h"
#include "ui/video_chat/video_room_page.h"

namespace testing_support {

class RoomPageFixture {
 public:
  RoomPageFixture() {
    if (!qApp) {
      static int argc = 1;
      static char arg0[] = "video_room_page_test";
      static char* argv[] = {arg0, nullptr};
      new QApplication(argc, argv);
    }
    app::resetVideoRoomState();
    app::videoRoomEnvironment().clock = &clock;
    app::CallWakelock::setPlatform(std::make_unique<SilentWakeLock>());
    kit::setKitClock(&clock);
  }
  ~RoomPageFixture() {
    // The page goes before the session it shows. The clock then runs on so that delayed work of
    // the disposed session ends while the clock is still installed.
    window.reset();
    if (session) session->dispose();
    clock.advance(std::chrono::seconds(10));
    pump();
    session.reset();
    kit::setKitClock(nullptr);
    app::CallWakelock::setPlatform(nullptr);
    app::resetVideoRoomState();
    app::videoRoomEnvironment().clock = nullptr;
  }

  // A started session: video or audio, the caller's wait or a joined call.
  void makeSession(bool video, bool waiting, QString subtitle = {}) {
    // Replaces the controller and the session. A test that calls this again has to reset the
    // window and dispose the old session first.
    controller = std::make_shared<FakeRoomController>(4711);
    app::VideoRoomInitParams params{video, waiting, QStringLiteral("Bob Stone"), QString(),
                                    subtitle.isEmpty() ? std::nullopt : std::optional(subtitle)};
    session = std::make_shared<app::CallSession>(controller, params, nullptr, quietSessionPlatform(&clock));
    // Lets a remote end lead to the farewell, which the farewell tests depend on.
    session->farewellAllowed = [] { return true; };
    auto starting = session->start(l10n);
    pump();
  }
  // The page in a window of that size and theme.
  app::VideoRoomPage* showPage(QSize size = QSize(420, 760), kit::Brightness brightness = kit::Brightness::light) {
    window = std::make_unique<QWidget>();
    kit::ThemeData::install(window.get(), kit::ThemeData::forBrightness(brightness));
    new app::AppLocalizationsScope(window.get(), l10n);
    window->resize(size);
    nav = new kit::Navigator(window.get());
    nav->setGeometry(QRect(QPoint(0, 0), size));
    // With a page underneath, a refused back comes from the room page and not from an empty stack.
    nav->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    app::VideoRoomPagePorts ports;
    ports.minimize = [this] { ++minimized; };
    ports.shareLink = [this](QWidget*, qint64 room) -> QCoro::Task<> {
      shared << room;
      co_return;
    };
    // The builder stores the page in a plain pointer that the window's widgets own; it dangles
    // once the window is reset.
    nav->push(new kit::PageRoute([this, ports](QWidget* parent) {
      page = new app::VideoRoomPage(session, ports, parent);
      return page;
    }));
    window->show();
    pump();
    return page;
  }
  // The navigator is in no layout, so its geometry has to be set along with the window's.
  void resize(QSize size) {
    window->resize(size);
    nav->setGeometry(QRect(QPoint(0, 0), size));
    pump();
  }
  static app::RemoteFeedPtr feed(qint64 id, QString name) { return FakeRoomController::feed(id, std::move(name)); }
  QList<app::RemoteFeedPtr> feeds(int n) {
    QList<app::RemoteFeedPtr> out;
    static const char* names[] = {"Alice", "Bob", "Carol", "Dan", "Erin", "Frank", "Grace", "Heidi", "Ivan", "Judy", "Mallory", "Niaj"};
    // Ids start at 1 and names repeat after twelve: the 13th feed is "Alice" again, with id 13.
    for (int i = 0; i < n; ++i) out << feed(i + 1, QString::fromLatin1(names[i % 12]));
    return out;
  }
  void setFeeds(QList<app::RemoteFeedPtr> next) {
    controller->setFeeds(std::move(next));
    pump();
  }
  // Everyone left a connected call: the remote end with its farewell.
  void remoteEnd() { setFeeds({}); }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    pump();
  }
  // Deferred deletions are not forced here, so a removed widget may still exist afterwards; tests
  // check that it is gone or hidden.
  void pump() {
    for (int i = 0; i < 8; ++i) QCoreApplication::processEvents();
  }

  const app::AppLocalizations l10n = app::lookupAppLocalizations(app::AppLocale::fromName(u"en"));
  FakeClock clock;
  std::shared_ptr<FakeRoomController> controller;
  std::shared_ptr<app::CallSession> session;
  std::unique_ptr<QWidget> window;
  kit::Navigator* nav = nullptr;
  app::VideoRoomPage* page = nullptr;
  int minimized = 0;
  QList<qint64> shared;
};

}  // namespace testing_support
