/*
 * Runs the view controller against a real application library: loading, a channel call across the
 * library border, the first frame of a hidden view and a failed load. Replies and frames arrive
 * through the Qt event loop, so these tests wait with a timeout.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "engine/method_channel.h"
#include "engine_qt/view_controller.h"

using namespace engine;

namespace {

std::string ProgramDir() { return qEnvironmentVariable("PELORIN_TEST_PROGRAM_DIR").toStdString(); }

EngineProject TestProject() {
  EngineProject project = MakeEngineProject(L"data");
  project.entryPointArguments = {"--flag", "pelorin://chat/1"};
  return project;
}

TEST(ViewController, LoadsTheApplicationIntoTheView) {
  ViewController controller(640, 480, TestProject(), ProgramDir());
  ASSERT_NE(controller.engine(), nullptr) << controller.error().toStdString();
  ASSERT_NE(controller.view(), nullptr);
  auto* root = controller.view()->findChild<QLabel*>("TestAppRoot");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(controller.view()->size(), QSize(640, 480));
}

TEST(ViewController, HostReachesTheApplicationChannelWithItsArguments) {
  ViewController controller(100, 100, TestProject(), ProgramDir());
  ASSERT_NE(controller.engine(), nullptr);
  MethodChannel host(controller.engine()->messenger(), "test/app");
  EncodableValue answer;
  bool answered = false;
  // The error and not-implemented handlers are null, so either outcome leaves `answered` false and
  // shows up as a timeout.
  host.InvokeMethod("ping", EncodableValue(),
                    std::make_unique<MethodResultFunctions>(
                        [&](const EncodableValue& v) { answer = v; answered = true; }, nullptr, nullptr));
  // The reply must not arrive inside InvokeMethod; it needs a turn of the event loop.
  EXPECT_FALSE(answered);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 2000));
  EXPECT_EQ(answer, EncodableValue(EncodableList{EncodableValue("--flag"), EncodableValue("pelorin://chat/1")}));
}

TEST(ViewController, FirstFrameIsReportedWhileTheViewIsHidden) {
  ViewController controller(100, 100, TestProject(), ProgramDir());
  ASSERT_NE(controller.engine(), nullptr);
  int frames = 0;
  // Set before ForceRedraw so that the reported frame finds the callback in place.
  controller.SetNextFrameCallback([&] { frames++; });
  controller.ForceRedraw();
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames == 1; }, 2000));
  EXPECT_FALSE(controller.view()->isVisible());
}

TEST(ViewController, MissingApplicationLeavesNoEngine) {
  // The folder does not exist, so loading the library fails before an entry point is looked up.
  ViewController controller(100, 100, MakeEngineProject(L"no_such_folder"), ProgramDir());
  EXPECT_EQ(controller.engine(), nullptr);
  EXPECT_EQ(controller.view(), nullptr);
  EXPECT_FALSE(controller.error().isEmpty());
}

TEST(MakeEngineProject, BuildsRelativePathsUnderTheDataFolder) {
  EngineProject project = MakeEngineProject(L"data");
  EXPECT_EQ(project.icuDataPath, L"data\\icudtl.dat");
  EXPECT_EQ(project.appCodePath, L"data\\app.so");
  EXPECT_EQ(project.assetsPath, std::wstring(L"data\\") + kAssetFolderName);
  EXPECT_TRUE(project.entryPointName.empty());
  // Resolving joins the program folder and turns the backslashes into slashes.
  EXPECT_EQ(ResolveProjectPath(project.appCodePath, "/opt/pelorin"), "/opt/pelorin/data/app.so");
}

}  // namespace

int main(int argc, char** argv) {
  // Qt requires the application object before any widget, and the tests create views.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
