#include <gtest/gtest.h>

#include "keyboard_input_source/x11_input_language.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace app {
namespace {

pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int run(std::vector<std::string> args) {
  const pid_t pid = spawn(std::move(args));
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An Xvfb display of the test's own.
class XvfbDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 171; n < 260; ++n) {
      if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
          !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        name = ":" + std::to_string(n);
        break;
      }
    }
    ASSERT_FALSE(name.empty());
    server = spawn({"Xvfb", name, "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_GT(server, 0);
    for (int i = 0; i < 100 && !display; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      display = XOpenDisplay(name.c_str());
    }
    ASSERT_TRUE(display) << "Xvfb did not start on " << name;
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
  int layouts(const std::string& list) { return run({"setxkbmap", "-display", name, "-layout", list}); }

  std::string name;
  pid_t server = -1;
  Display* display = nullptr;
};

TEST_F(XvfbDisplay, TheGroupSwitchesToRussianAndBackAndWithoutOneTheLangLineIsWritten) {
  ASSERT_EQ(layouts("us,ru"), 0);
  std::vector<std::string> lines;
  const ConsoleLine console = [&](const std::string& l) { lines.push_back(l); };
  X11InputLanguageSwitcher switcher(display);
  ASSERT_EQ(currentXkbGroup(display), 0);
  selectInputLanguage("cyrillic", switcher, console);
  EXPECT_EQ(currentXkbGroup(display), 1);
  selectInputLanguage("latin", switcher, console);
  EXPECT_EQ(currentXkbGroup(display), 0);
  EXPECT_TRUE(lines.empty());

  ASSERT_EQ(layouts("us"), 0);
  selectInputLanguage("cyrillic", switcher, console);
  EXPECT_EQ(currentXkbGroup(display), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"[KeyboardInputSource] no installed layout for lang=0x19 \xE2\x80\x94 skip switch"});

  X11InputLanguageSwitcher none(nullptr);
  selectInputLanguage("latin", none, console);
  EXPECT_EQ(lines.back(), "[KeyboardInputSource] x11 select failed: no X11 display");
}

}  // namespace
}  // namespace app
