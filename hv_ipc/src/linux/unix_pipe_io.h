#pragma once
// The pipe end here: a connected AF_UNIX stream socket.

#include "hv_ipc/pipe_io.h"

namespace app {

class UnixPipeIo : public PipeIo {
 public:
  explicit UnixPipeIo(int fd) : _fd(fd) {}
  ~UnixPipeIo() override;
  long long read(char* buffer, std::size_t size) override;
  long long write(const char* data, std::size_t size) override;
  // shutdown: a blocked recv returns the end, a blocked send fails.
  void cancel() override;
  void closeHandle() override;
  long long handleNumber() const override { return _fd; }

 private:
  int _fd;
  bool _closed = false;
};

// Whether the folder is a real folder of this user that no one else may enter
// or list; else the reason.
std::string hvPrivateFolderProblem(const std::string& folder);

}  // namespace app
