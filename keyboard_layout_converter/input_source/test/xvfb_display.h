/*
 * Gives a test its own X server and a connection to it, opened in that order before the test body
 * and closed in reverse after it. The keymap is changed by a setxkbmap child process that is
 * waited for, so its exit code tells the test whether the layouts were accepted.
 */
#pragma once
// An Xvfb display of a test's own, with setxkbmap for its keymap.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "testing/xvfb_server.h"

extern char** environ;

namespace app::xvfb_test {

inline pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  // posix_spawnp wants mutable, null-terminated strings; the by-value vector owns them until the
  // call returns.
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
    server = testing_support::startXvfbServer("640x480x24");
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    name = server.display;
    display = XOpenDisplay(name.c_str());
    ASSERT_TRUE(display) << "no connection to " << name;
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when display may still be null.
    if (display) XCloseDisplay(display);
    testing_support::stopXvfbServer(server);
  }
  int layouts(const std::string& list) { return run({"setxkbmap", "-display", name, "-layout", list}); }

  std::string name;
  testing_support::XvfbServer server;
  Display* display = nullptr;
};

}  // namespace app::xvfb_test
