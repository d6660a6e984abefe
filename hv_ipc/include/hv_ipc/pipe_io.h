#pragma once
// The seam between the link's workers and the platform: one open pipe end
// (the Win32 named pipe, here an AF_UNIX stream socket). Reads run on the
// reader worker, writes on the writer worker; cancel may come from any
// thread and makes the pending and every later read and write fail;
// closeHandle runs once, after both workers have ended. Qt-free.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace app {

class PipeIo {
 public:
  virtual ~PipeIo() = default;
  // Bytes read into buffer (at most size), 0 at the end of the pipe, -1 on
  // failure or after cancel.
  virtual long long read(char* buffer, std::size_t size) = 0;
  // Bytes written (a short write is not retried), -1 on failure or after cancel.
  virtual long long write(const char* data, std::size_t size) = 0;
  virtual void cancel() = 0;
  virtual void closeHandle() = 0;
  // The handle's number, for trace lines.
  virtual long long handleNumber() const = 0;
};

// The text of a connect that found no server before the deadline.
inline constexpr const char* kHvPipeName = "\\\\.\\pipe\\hushvane";
std::string hvCannotOpenPipeText();

// The client end, opened on the calling (connect) worker: retried every
// 50 ms until the time limit, and accepted only when the server runs as the
// current user. Either io or the failure's text.
struct PipeOpenResult {
  std::unique_ptr<PipeIo> io;
  std::string failure;
  // The executable of the server's process, read when it was verified
  // (empty when it could not be read).
  std::string serverExecutable;
};
PipeOpenResult openClientPipe(const std::string& address,
                              std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

// Whether a server serves the address now (the pipe's name is listed; here
// a socket exists at the path). Never fails: a failing look counts as absent.
bool hvPipePresent(const std::string& address);

}  // namespace app
