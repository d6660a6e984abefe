/*
 * Tests the Linux side of the host channels: system information, title bar theme and store
 * updates. Most tests put a real channel on a test harness and call it by method name, while the
 * process probe and the theme rules are also called directly on made-up folders and files. What a
 * desktop would supply is replaced by a fake process folder, a script named xdg-open, a settings
 * file and environment variables. The program's main cuts off the session bus before any test
 * runs, and the folder fallback test relies on that.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "channel_testing/channel_harness.h"
#include "channels/linux_store_backend.h"
#include "channels/linux_system_info.h"
#include "channels/title_bar_theme.h"

using channel_testing::Args;
using engine::EncodableValue;
namespace fs = std::filesystem;

namespace {

// Builds a fake process folder and first fills it with near misses only, so that each later match
// can come from just one entry.
TEST(LinuxSystemInfo, ProcessProbeComparesTheWholeCommandNameOrTheProgramLink) {
  QTemporaryDir proc;
  const std::string root = proc.path().toStdString();
  auto process = [&](const char* pid, const std::string& comm) {
    fs::path dir = fs::path(root) / pid;
    fs::create_directories(dir);
    std::ofstream(dir / "comm", std::ios::binary) << comm;
    return dir;
  };
  process("10", "bash\n");
  process("self", "TAVREL.EXE\n");  // not a process folder
  process("12", "tavrel.exe\nzz\n");  // a newline inside the name
  // Only one newline is stripped: this leaves "tavrel.exe" plus a newline, 11 characters against
  // 10, so it does not match.
  process("13", "tavrel.exe\n\n");
  process("14", "tavrel.ex");
  EXPECT_FALSE(host::ProcessIsRunning(root, "tavrel.exe"));
  // The link's target does not exist and need not: the probe reads the link's text and compares
  // only its last part, ignoring case. The command name here is "preloader", so the match comes
  // from the link alone.
  fs::create_symlink("/opt/Tavrel/TaVrEl.exe", process("15", "preloader\n") / "exe");
  EXPECT_TRUE(host::ProcessIsRunning(root, "tavrel.exe"));
  // Without this, entry 15 would still match and hide a failure to match the command name of entry
  // 16.
  fs::remove(fs::path(root) / "15" / "exe");
  process("16", "TaVrEl.ExE\n");
  EXPECT_TRUE(host::ProcessIsRunning(root, "tavrel.exe"));
}

TEST(LinuxSystemInfo, ProcessProbeNeverReadsTheCommandLine) {
  // A "cmdline" that blocks its reader, as one behind a hung mount does.
  QTemporaryDir proc;
  const fs::path dir = fs::path(proc.path().toStdString()) / "20";
  fs::create_directories(dir);
  std::ofstream(dir / "comm") << "wine-preloader\n";
  const std::string fifo = (dir / "cmdline").string();
  // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Runs on another thread so that the test can stop waiting after three seconds instead of
  // hanging with the probe.
  auto probe = std::async(std::launch::async, [&] { return host::ProcessIsRunning(proc.path().toStdString(), "x"); });
  const bool finished = probe.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  if (!finished) {
    // Let the blocked reader go (it sees the end of the file) before failing.
    int writer = open(fifo.c_str(), O_WRONLY);
    close(writer);
  }
  EXPECT_TRUE(finished) << "the probe blocked on cmdline";
  EXPECT_FALSE(probe.get());
}

TEST(LinuxSystemInfo, SisterToolRunningInCapitalsIsFoundOverTheChannel) {
  channel_testing::ChannelHarness harness;
  QWidget window;
  host::LinuxSystemInfo system(&window);
  host::SystemInfoChannel channel(harness.engine.messenger(), system);
  QTemporaryDir dir;
  const QString tool = dir.filePath("TAVREL.EXE");
  // A copy of sleep under the wanted name makes a real process, since this test goes through the
  // real /proc. The first call must answer false, so it fails if a program of that name is already
  // running.
  ASSERT_TRUE(QFile::copy("/bin/sleep", tool));
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "isGlyphmendAppInstalled").value, EncodableValue(false));
  QProcess running;
  running.start(tool, {"30"});
  ASSERT_TRUE(running.waitForStarted());
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "isGlyphmendAppInstalled").value, EncodableValue(true));
  running.kill();
  running.waitForFinished();
}

TEST(LinuxSystemInfo, BringToFrontRestoresAMinimisedWindow) {
  channel_testing::ChannelHarness harness;
  QWidget window;
  host::LinuxSystemInfo system(&window);
  host::SystemInfoChannel channel(harness.engine.messenger(), system);
  // A plain show() would keep the window minimised, so this drives BringToFront through its
  // showNormal branch.
  window.showMinimized();
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "bringToFront").value, EncodableValue(true));
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "prepareTrayMenu").value, EncodableValue(true));
}

TEST(LinuxSystemInfo, RevealWithoutAFileManagerOpensTheFolder) {
  // No session bus: the fallback opens the folder with xdg-open (a script here).
  QTemporaryDir dir;
  const QString log = dir.filePath("opened.txt");
  const QString script = dir.filePath("xdg-open");
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes its first argument to the log, which shows what would have been opened.
    file.write(("#!/bin/sh\necho \"$1\" > '" + log + "'\n").toUtf8());
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Put in front, so that the script is found before an installed xdg-open.
  qputenv("PATH", (dir.path() + ":" + qgetenv("PATH")).toUtf8());
  const QString shared = dir.filePath("photo one.png");
  QFile(shared).open(QIODevice::WriteOnly);

  channel_testing::ChannelHarness harness;
  // Revealing a file never touches the window, so none is needed.
  host::LinuxSystemInfo system(nullptr);
  host::SystemInfoChannel channel(harness.engine.messenger(), system);
  auto answer = harness.Call(host::kSystemInfoChannel, "revealInFile", Args({{"path", shared.toStdString()}}));
  EXPECT_EQ(answer.value, EncodableValue(true));
  // The script is started detached: the answer arrives without waiting for it, so the log may
  // appear later.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 5000));
  QFile opened(log);
  opened.open(QIODevice::ReadOnly);
  // The folder's URL is expected, not the file's, because xdg-open can only open the folder.
  // trimmed() drops the newline that echo adds.
  EXPECT_EQ(opened.readAll().trimmed(), QUrl::fromLocalFile(dir.path()).toString().toUtf8());
  EXPECT_EQ(harness.Call(host::kSystemInfoChannel, "revealInFile", Args({{"path", "/no/such/file.txt"}})).value,
            EncodableValue(false));
}

TEST(TitleBarTheme, DesktopSettingDecidesUntilTheApplicationChooses) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("settings.ini");
  auto write = [&](const char* text) {
    QFile file(ini);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
  };
  // The settings file does not exist yet, so the desktop says nothing and the answer falls back to
  // light.
  EXPECT_FALSE(host::DesktopPrefersDark("", ini));
  write("[Settings]\ngtk-application-prefer-dark-theme=1\n");
  EXPECT_TRUE(host::DesktopPrefersDark("", ini));
  // One rule for a theme name, whether GTK_THEME or settings.ini gives it.
  const std::pair<const char*, bool> names[] = {{"Adwaita:dark", true}, {"Adwaita", false},  {"Yaru-dark", true},
                                                {"Yaru-Dark", true},
                                                {"darkness", false},    {"Adwaita:DARK", true}};
  // Each write replaces the whole file, so the prefer-dark switch from above no longer decides.
  // "darkness" stays light because only a "-dark" ending or a "dark" variant counts.
  for (const auto& [name, dark] : names) {
    write((std::string("[Settings]\ngtk-theme-name=") + name + "\n").c_str());
    EXPECT_EQ(host::DesktopPrefersDark(name, ini), dark) << "GTK_THEME=" << name;
    EXPECT_EQ(host::DesktopPrefersDark("", ini), dark) << "settings.ini " << name;
  }

  channel_testing::ChannelHarness harness;
  QWidget window;
  host::TitleBarTheme theme(&window);
  host::WindowThemeChannel channel(harness.engine.messenger(), theme);
  // Makes the desktop's answer dark whatever the machine's own settings are. It is unset at the
  // end so that later tests do not inherit it.
  qputenv("GTK_THEME", "Adwaita:dark");
  theme.ApplySystemTheme();
  EXPECT_EQ(theme.appliedDark(), true);
  EXPECT_FALSE(theme.darkOverride());
  harness.Call(host::kWindowThemeChannel, "setDark", EncodableValue(false));  // before the first frame
  EXPECT_EQ(theme.darkOverride(), false);
  theme.ApplySystemTheme();  // a desktop change replaces the choice ...
  EXPECT_EQ(theme.appliedDark(), true);
  theme.ApplyOverride();  // ... and the first frame shows the choice again
  EXPECT_EQ(theme.appliedDark(), false);
  qunsetenv("GTK_THEME");
}

TEST(NoStoreBackend, AProgramWithoutAStorePackageAnswersNoPackageAndCheckFailed) {
  channel_testing::ChannelHarness harness;
  host::StoreUpdateChannel channel(harness.engine.messenger(), std::make_unique<host::NoStoreBackend>(),
                                   std::make_unique<host::TaskRunnerDispatcher>(harness.runner));
  auto version = harness.Call(host::kStoreUpdateChannel, "packageVersion");
  EXPECT_EQ(version.code, "no_package");
  // The message starts with the error code in hexadecimal and a space; the wording after it is
  // left open.
  EXPECT_EQ(version.message.rfind("0x80073D54 ", 0), 0u);
  EXPECT_EQ(harness.Call(host::kStoreUpdateChannel, "check").code, "check_failed");
  EXPECT_EQ(harness.Call(host::kStoreUpdateChannel, "start").code, "check_failed");
}

}  // namespace

int main(int argc, char** argv) {
  // Set before anything can ask for the session bus, so that no test reaches the file manager of
  // the desktop it runs on.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
