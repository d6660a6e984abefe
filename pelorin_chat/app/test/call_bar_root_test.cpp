// The call bar over the root view: the program's root wraps its navigator in
// the call bar's host, and the presenter's calls feed it. A minimised audio
// call shows the bar above the content with the call's duration; expanding
// or the end of the call takes it away; a minimised video call shows none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/root_view.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "fake_room_controller.h"
#include "presenter_test_stage.h"
#include "ui/calls/call_bar_root.h"
#include "ui/use_cases/call_bookkeeping.h"
#include "ui/video_chat/call_presenter.h"
#include "ui/video_chat/call_session.h"
#include "utils/registry/legacy_service_locator.h"

namespace {

using namespace std::chrono_literals;
using app::CallPresenter;
using testing_support::FakeRoomController;

class CallBarRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::Motion::setReduced(true);
    app::LegacyServiceLocator::reset();
    app::LegacyServiceLocator::registerSingleton<app::Clock>(std::shared_ptr<app::Clock>(&clock, [](app::Clock*) {}));
    testing_support::enterPresenterTest(clock, [this] { return root->navigator(); });

    app::RootViewServices services;
    services.state = [] { return app::AppState::initial(); };
    services.onStateChanged = [](QObject*, std::function<void()>) {};
    services.wrapContent = app::calls::wrapInCallBarHost;
    window = std::make_unique<QWidget>();
    window->resize(480, 720);
    root = new app::RootView(std::move(services), window.get());
    root->resize(480, 720);
    window->show();

    // No card host: an audio call shows as a page, and minimised as the bar.
    app::CallPresenterViews views;
    views.roomPage = [](QWidget* parent, std::shared_ptr<app::CallSession>) { return new QLabel(QStringLiteral("room"), parent); };
    views.tileHost = [](QWidget* parent, std::shared_ptr<app::CallSession>, std::shared_ptr<app::CallFloatingPlacement>) {
      return new QLabel(QStringLiteral("tile"), parent);
    };
    CallPresenter::setViews(views);
  }
  void TearDown() override {
    testing_support::endPresenterCalls(clock);
    window.reset();
    testing_support::leavePresenterTest();
    app::LegacyServiceLocator::reset();
    kit::Motion::setReduced(false);
  }

  void pump() { testing_support::pumpCallEvents(); }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    pump();
  }
  // A connected call in the room, as the join flow starts it.
  void connectedCall(qint64 room, bool video) {
    controller = std::make_shared<FakeRoomController>(room);
    app::fireAndForget(CallPresenter::showRoom(root->navigator()->current()->view(), controller,
                                               app::VideoRoomInitParams{video, false, "Bob", "", {}}),
                       QStringLiteral("test/showRoom"));
    pump();
    controller->setFeeds({FakeRoomController::feed(1, "Alice")});
    pump();
  }
  app::calls::CallBar* bar() const {
    auto* host = root->findChild<app::calls::CallBarHost*>();
    return host ? host->bar() : nullptr;
  }
  int contentTop() const { return root->navigator()->mapTo(root, QPoint(0, 0)).y(); }

  testing_support::FakeClock clock;
  std::unique_ptr<QWidget> window;
  app::RootView* root = nullptr;
  std::shared_ptr<FakeRoomController> controller;
};

TEST_F(CallBarRootTest, AMinimisedAudioCallShowsTheBarOverTheRootUntilItEnds) {
  ASSERT_TRUE(root->findChild<app::calls::CallBarHost*>()) << "the root's content is in the bar's host";
  connectedCall(5, false);
  EXPECT_FALSE(bar()) << "the call's page is shown";

  CallPresenter::minimize();
  pump();
  ASSERT_TRUE(bar());
  EXPECT_TRUE(bar()->isVisible());
  EXPECT_EQ(contentTop(), app::calls::CallBar::kHeight) << "the content moves below the bar";
  advance(5s);
  EXPECT_EQ(bar()->text(), QStringLiteral("Return to call · 00:05"));

  // Expanded: the page again, no bar; minimised again: the bar.
  CallPresenter::expand();
  pump();
  EXPECT_FALSE(bar());
  EXPECT_EQ(contentTop(), 0);
  CallPresenter::minimize();
  pump();
  ASSERT_TRUE(bar());

  // The other side leaves: the call ends and the bar goes.
  controller->setFeeds({});
  advance(2s);
  EXPECT_FALSE(CallPresenter::hasCall());
  EXPECT_FALSE(bar());
  EXPECT_EQ(contentTop(), 0);
}

TEST_F(CallBarRootTest, AMinimisedVideoCallShowsNoBar) {
  connectedCall(6, true);
  CallPresenter::minimize();
  pump();
  ASSERT_TRUE(CallPresenter::minimized());
  EXPECT_FALSE(bar());
  EXPECT_EQ(contentTop(), 0);
}

}  // namespace
