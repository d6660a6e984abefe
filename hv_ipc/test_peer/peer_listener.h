#pragma once
// The server end of the test companion: the listening pipe (a Unix socket
// here, "\\.\pipe\hushvane" instances on Windows). accept blocks until a
// client connects and gives its end, or none once stopped.

#include <memory>
#include <string>

#include "hv_ipc/pipe_io.h"

namespace app {

class PeerListener {
 public:
  virtual ~PeerListener() = default;
  virtual std::unique_ptr<PipeIo> accept() = 0;
  virtual void stop() = 0;
};

// Listens at the address; none with the reason in failure.
std::unique_ptr<PeerListener> listenOn(const std::string& address, std::string& failure);

// The path of the running program.
std::string ownProgramPath();

}  // namespace app
