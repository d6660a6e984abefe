/*
 * Opens and serves the client end of an AF_UNIX stream socket. openClientPipe retries until the
 * deadline, checks the folder before connecting and the peer's user after it, and wraps the
 * descriptor in a UnixPipeIo that then owns it. Reads and writes block their workers until data
 * moves, the peer leaves or cancel shuts the socket down; closeHandle must come after both have
 * ended.
 */
#include "unix_pipe_io.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "hv_ipc/trace.h"

namespace app {

UnixPipeIo::~UnixPipeIo() { closeHandle(); }

long long UnixPipeIo::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::recv(_fd, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Saved before tracing, whose string work may change errno.
    const int err = n < 0 ? errno : 0;
    hvIpcTrace([&] { return "reader[" + std::to_string(_fd) + "]: got count=" + std::to_string(n) + " err=" + std::to_string(err); });
    return n;
  }
}

long long UnixPipeIo::write(const char* data, std::size_t size) {
  // A stream socket may take a long line in parts: the line is written whole.
  std::size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a write to a departed peer into an error instead of a SIGPIPE that would
    // by default end the process.
    const ssize_t n = ::send(_fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      hvIpcTrace([&] { return "writer[" + std::to_string(_fd) + "]: failed err=" + std::to_string(err); });
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  hvIpcTrace([&] { return "writer[" + std::to_string(_fd) + "]: done count=" + std::to_string(done); });
  return static_cast<long long>(done);
}

// Shutting down keeps the descriptor number taken, so a worker still in a call cannot meet another
// file under it.
void UnixPipeIo::cancel() { ::shutdown(_fd, SHUT_RDWR); }

void UnixPipeIo::closeHandle() {
  // The destructor calls this too; a second close could hit a reused number.
  if (_closed) return;
  _closed = true;
  ::close(_fd);
}

namespace {

// The program a process runs, as the kernel has it; empty when unreadable.
std::string executableOf(pid_t pid) {
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

bool hvPipePresent(const std::string& address) {
  struct stat info {};
  return ::lstat(address.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string hvPrivateFolderProblem(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return "hv_ipc: the pipe folder " + folder + " is missing";
  // Mode 0700 gives 0 under the mask 077 and passes; 0750 gives 050 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return "hv_ipc: the pipe folder " + folder + " is not private to this user";
  }
  return {};
}

PipeOpenResult openClientPipe(const std::string& address, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // A size equal to the array is refused too, leaving room for the closing zero byte.
  if (address.empty() || address.size() >= sizeof(where.sun_path)) return {nullptr, hvCannotOpenPipeText()};
  std::memcpy(where.sun_path, address.data(), address.size());
  const std::size_t slash = address.rfind('/');
  // /run/a/s gives /run/a, /s gives / and a bare s gives the current folder.
  const std::string folder = slash == std::string::npos ? std::string(".") : address.substr(0, slash == 0 ? 1 : slash);
  for (;;) {
    struct stat folderInfo {};
    // A missing folder is retried like a missing server; a folder that is not private fails at
    // once.
    if (::lstat(folder.c_str(), &folderInfo) == 0) {
      // A folder that others may write to could hold a socket of theirs.
      if (std::string problem = hvPrivateFolderProblem(folder); !problem.empty()) return {nullptr, problem};
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return {nullptr, hvCannotOpenPipeText()};
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) == 0) {
        ucred peer{};
        socklen_t length = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
          ::close(fd);
          return {nullptr, std::string("hv_ipc: the server of ") + kHvPipeName + " runs as another user"};
        }
        hvIpcTrace([&] { return "connect: opened handle " + std::to_string(fd); });
        return {std::make_unique<UnixPipeIo>(fd), {}, executableOf(peer.pid)};
      }
      ::close(fd);
    }
    // Tested after the attempt, so even a zero limit gets one try.
    if (Clock::now() >= deadline) return {nullptr, hvCannotOpenPipeText()};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace app
