#pragma once
// An Xvfb server of a test's own. Xvfb takes a free display number itself
// (-displayfd) and reports it once it serves, so tests started side by side
// never pick the same one. POSIX only, no Qt.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

struct XvfbServer {
  pid_t pid = -1;
  std::string display;  // ":N"; empty when the server did not start
};

// Starts Xvfb with the screen ("640x480x24") and waits until it serves.
inline XvfbServer startXvfbServer(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", screen};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  XvfbServer server;
  const bool spawned = posix_spawnp(&server.pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  char c = 0;
  while (spawned && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!spawned) return {};
  if (number.empty()) {
    waitpid(server.pid, nullptr, 0);
    return {};
  }
  server.display = ":" + number;
  return server;
}

inline void stopXvfbServer(XvfbServer& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  server.pid = -1;
}

}  // namespace testing_support
