#pragma once
// One connection's workers over an open pipe end (PipeIo): a reader that
// hands each chunk of up to 64 KiB on in arrival order, and a writer that
// writes the queued lines in order, one write per line. close cancels both
// and closes the handle only once both have ended, without waiting more than
// 400 ms itself. Qt-free: the application's channel, the Win32 tests and the
// test companion share it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "hv_ipc/pipe_io.h"

namespace app {

struct PipeCallbacks {
  // On the reader worker, in arrival order.
  std::function<void(std::string chunk)> bytes;
  // On the reader worker, once, after the last chunk (end of pipe, failure or cancel).
  std::function<void()> end;
};

inline constexpr std::chrono::milliseconds kHvCloseWaitLimit{400};
inline constexpr std::size_t kHvReadBufferBytes = 65536;

class PipeConnection {
 public:
  // Starts the writer, then the reader.
  PipeConnection(std::unique_ptr<PipeIo> io, PipeCallbacks callbacks);
  // Closes when not closed yet (without waiting).
  ~PipeConnection();
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;

  // Queues the bytes for the writer; dropped once closed or after a write failed.
  void send(std::string bytes);
  // The first call cancels the I/O and returns true; done (when given) runs
  // on a short-lived worker as soon as both workers have ended or the wait
  // limit passed, with whether they ended. Later calls return false at once.
  bool close(std::function<void(bool workersEnded)> done = {});
  // Cancels the I/O without closing (a framing error ends the connection):
  // both workers end; close still releases the handle.
  void cancelIo();
  // Waits until every queued line has been written (or the writer ended),
  // at most the limit; for a peer that drops its end after its last words.
  bool waitUntilWritten(std::chrono::milliseconds limit);
  // close, waiting for done; whether the workers ended in time.
  bool closeAndWait();
  bool closed() const;
  // Both workers have ended and the handle is closed.
  bool handleClosed() const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace app
