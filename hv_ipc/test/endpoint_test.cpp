/*
 * Checks where the endpoint code places its files and socket for given environment variables, when
 * a pipe folder counts as private, and when the trace switch is read. Tests that need variables
 * set them through a guard object, which restores them when its scope ends, so one case does not
 * leak into the next. The folder test works on real directories, first through the privacy check
 * itself and then through opening a client pipe. The environment belongs to the whole process, so
 * these tests must not run in parallel threads of it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

#include "hv_ipc/endpoint.h"
#include "hv_ipc/trace.h"
#include "unix_pipe_io.h"

namespace app {
namespace {

// Sets or clears environment variables for one test and puts them back.
class EnvScope {
 public:
  void set(const char* name, const char* value) {
    // The old value is copied into a string before the change, because setenv may invalidate the
    // pointer from getenv. An unset variable is saved as nullopt, which keeps it distinct from one
    // set to an empty string.
    const char* old = std::getenv(name);
    _saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~EnvScope() {
    // Reverse order matters when a name was set twice: XDG_RUNTIME_DIR, given a path and then
    // cleared, first gets that path back and then its value from before the test.
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
      if (it->second) ::setenv(it->first, it->second->c_str(), 1); else ::unsetenv(it->first);
    }
  }

 private:
  // The names are kept as bare pointers, so they must outlive this object, as string literals do.
  std::vector<std::pair<const char*, std::optional<std::string>>> _saved;
};

TEST(HvIpcEndpoint, WindowsPathsFallBackBetweenTheProfileAndLocalAppData) {
  struct Case {
    const char* userProfile;
    const char* localAppData;
    const char* root;
    const char* marker;
  };
  // Without USERPROFILE the root falls back to LOCALAPPDATA; without LOCALAPPDATA the marker is
  // built from the profile plus AppData\Local; without both, the paths start at a bare backslash.
  const std::vector<Case> cases = {
      {"C:\\Users\\ann", "C:\\Users\\ann\\AppData\\Local", "C:\\Users\\ann\\.hv_ipc",
       "C:\\Users\\ann\\AppData\\Local\\hv_ipc\\hv_up.marker"},
      {nullptr, "C:\\L", "C:\\L\\.hv_ipc", "C:\\L\\hv_ipc\\hv_up.marker"},
      {"C:\\Users\\ann", nullptr, "C:\\Users\\ann\\.hv_ipc", "C:\\Users\\ann\\AppData\\Local\\hv_ipc\\hv_up.marker"},
      {nullptr, nullptr, "\\.hv_ipc", "\\AppData\\Local\\hv_ipc\\hv_up.marker"},
  };
  for (const Case& c : cases) {
    EnvScope env;
    env.set("USERPROFILE", c.userProfile);
    env.set("LOCALAPPDATA", c.localAppData);
    EXPECT_EQ(HvIpcEndpoint::windowsIpcRoot(), c.root);
    EXPECT_EQ(HvIpcEndpoint::windowsStartMarkerPath(), c.marker);
  }
}

TEST(HvIpcEndpoint, HereTheNamesStandUnderHomeAndTheSocketInTheRuntimeFolder) {
  EnvScope env;
  env.set("HOME", "/home/ann");
  env.set("HV_IPC_SOCKET", nullptr);
  env.set("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(HvIpcEndpoint::statusFilePath(), "/home/ann/.hv_ipc/hv_status.json");
  EXPECT_EQ(HvIpcEndpoint::exchangeDirPath(), "/home/ann/.hv_ipc/ipc_exchange");
  EXPECT_EQ(HvIpcEndpoint::startMarkerPath(), "/home/ann/.local/share/hv_ipc/hv_up.marker");
  EXPECT_EQ(HvIpcEndpoint::pipeAddress(), "/run/user/1000/hv_ipc/hushvane");
  env.set("XDG_RUNTIME_DIR", nullptr);
  // The numeric user id is part of the fallback, so user 1000 gets /tmp/hv_ipc-1000 and users do
  // not share a folder.
  EXPECT_EQ(HvIpcEndpoint::pipeAddress(), "/tmp/hv_ipc-" + std::to_string(::getuid()) + "/hv_ipc/hushvane");
  env.set("HV_IPC_SOCKET", "/run/test/hv.sock");
  EXPECT_EQ(HvIpcEndpoint::pipeAddress(), "/run/test/hv.sock");
}

TEST(HvIpcEndpoint, ThePipeFolderMustBeThisUsersAlone) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/hv";
  EXPECT_NE(hvPrivateFolderProblem(folder), "");  // missing
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(hvPrivateFolderProblem(folder), "");
  for (mode_t open : {0750, 0705, 0770}) {
    ::chmod(folder.c_str(), open);
    EXPECT_NE(hvPrivateFolderProblem(folder), "") << std::oct << open;
  }
  // Nor a link to a folder, even a private one.
  ::chmod(folder.c_str(), 0700);
  const std::string link = dir.path().toStdString() + "/link";
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  EXPECT_NE(hvPrivateFolderProblem(link), "");
  // A socket in a folder that others may enter is refused at once.
  ::chmod(folder.c_str(), 0755);
  const PipeOpenResult opened = openClientPipe(folder + "/hushvane", std::chrono::milliseconds(2000));
  EXPECT_EQ(opened.io, nullptr);
  EXPECT_EQ(opened.failure, "hv_ipc: the pipe folder " + folder + " is not private to this user");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(HvIpcTrace, TheSwitchIsReadOncePerThreadAndOnlyOneTurnsItOn) {
  EnvScope env;
  // A thread keeps the value it read first, so each fresh look needs a new thread. The join comes
  // before the return, so the captured local is still alive and its write is visible.
  auto onInNewThread = [] {
    bool on = false;
    std::thread([&] { on = hvIpcTraceOn(); }).join();
    return on;
  };
  env.set("HV_IPC_TRACE", "1");
  EXPECT_TRUE(onInNewThread());
  bool first = false, second = true;
  // The direct setenv inside bypasses the guard, which still restores the original because it
  // saved this name at the first set.
  std::thread([&] {
    first = hvIpcTraceOn();
    ::setenv("HV_IPC_TRACE", "0", 1);
    second = hvIpcTraceOn();  // read once: still on in this thread
  }).join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(onInNewThread());
  env.set("HV_IPC_TRACE", "true");
  EXPECT_FALSE(onInNewThread());
}

}  // namespace
}  // namespace app
