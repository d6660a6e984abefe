// The test companion's listening Unix socket, in a folder only its user may enter.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "peer_listener.h"
#include "unix_pipe_io.h"

namespace app {
namespace {

// accept blocks on one thread while stop is called from another. The descriptor stays open until
// destruction.
class UnixListener : public PeerListener {
 public:
  UnixListener(int fd, std::string path) : _fd(fd), _path(std::move(path)) {}
  ~UnixListener() override {
    stop();
    ::close(_fd);
  }

  std::unique_ptr<PipeIo> accept() override {
    for (;;) {
      const int client = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) return std::make_unique<UnixPipeIo>(client);
      if (errno == EINTR) continue;
      return nullptr;
    }
  }
  void stop() override {
    // The destructor calls stop again; the flag keeps a second call from unlinking a socket file
    // that a newer listener may have made at the same path. On Linux the shutdown wakes a blocked
    // accept4 with an error, and accept then returns none.
    if (_stopped.exchange(true)) return;
    ::shutdown(_fd, SHUT_RDWR);
    ::unlink(_path.c_str());
  }

 private:
  int _fd;
  std::string _path;
  std::atomic<bool> _stopped{false};
};

}  // namespace

std::unique_ptr<PeerListener> listenOn(const std::string& address, std::string& failure) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // The >= leaves room for the final zero, which the zeroed struct supplies: 108 bytes hold 107
  // characters.
  if (address.empty() || address.size() >= sizeof(where.sun_path)) {
    failure = "socket path too long";
    return nullptr;
  }
  const std::size_t slash = address.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = address.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      failure = "cannot create " + folder + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  std::memcpy(where.sun_path, address.data(), address.size());
  ::unlink(address.c_str());
  // bind fails if the file exists, even one left by a dead process, hence the unlink before it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof(where)) != 0 || ::listen(fd, 16) != 0) {
    // The text is made before close, which may change errno.
    failure = std::string("cannot listen: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::make_unique<UnixListener>(fd, address);
}

std::string ownProgramPath() {
  char path[PATH_MAX];
  // readlink adds no final zero; n gives the length.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace app
