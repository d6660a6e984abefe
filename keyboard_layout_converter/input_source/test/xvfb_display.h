#pragma once
// An Xvfb display of a test's own (a free display number), with setxkbmap
// for its keymap.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace app::xvfb_test {

inline pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

inline int run(std::vector<std::string> args) {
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

}  // namespace app::xvfb_test
