/*
 * Drives a real HostWindow inside the test process. One test follows it from creation, through the
 * hidden phase, to the first frame and a resize; the other expects create() to return false for a
 * data folder that does not exist.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>

#include "host_window.h"

namespace {

std::string ProgramFolder() {
  return QFileInfo(qEnvironmentVariable("PELORIN_HOST_PROGRAM")).absolutePath().toStdString();
}

TEST(HostWindow, RegistersPluginsBeforeTheFirstFrameAndShowsAtIt) {
  host::HostWindow window(engine::MakeEngineProject(L"data"), ProgramFolder());
  ASSERT_TRUE(window.create("Pelorin Chat", QPoint(10, 10), QSize(1280, 720)));
  auto* engine = window.viewController()->engine();
  ASSERT_NE(engine, nullptr);
  // Everything is registered while the window is still hidden.
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(engine->registrarRequests(),
            (std::vector<std::string>{"LinkwellCApi", "SpellwickCApi", "SharewellCApi", "pelorin/face_camera"}));
  // This wait runs the event loop, which lets the first frame arrive, so the checks of the hidden
  // window have to come before it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 3000));
  EXPECT_EQ(window.windowTitle(), "Pelorin Chat");
  EXPECT_EQ(window.size(), QSize(1280, 720));
  EXPECT_EQ(window.viewController()->view()->geometry(), window.rect());
  window.resize(900, 600);
  EXPECT_EQ(window.viewController()->view()->size(), QSize(900, 600));
}

TEST(HostWindow, FailsWhenTheApplicationCannotBeLoaded) {
  host::HostWindow window(engine::MakeEngineProject(L"missing_data"), ProgramFolder());
  EXPECT_FALSE(window.create("Pelorin Chat", QPoint(10, 10), QSize(1280, 720)));
}

}  // namespace
