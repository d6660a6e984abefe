#pragma once
// The pipe end on Windows: a named pipe handle opened for overlapped I/O.
// The reader and the writer each have their own OVERLAPPED and event, so a
// read and a write may be pending at once; waits are 200 ms slices, in which
// a cancelled operation is cancelled again should it have started after the
// cancel.

#include <windows.h>

#include <atomic>

#include "hv_ipc/pipe_io.h"

namespace app {

class Win32PipeIo : public PipeIo {
 public:
  explicit Win32PipeIo(HANDLE handle);
  ~Win32PipeIo() override;
  long long read(char* buffer, std::size_t size) override;
  long long write(const char* data, std::size_t size) override;
  // CancelIoEx on the handle: every pending read and write fails.
  void cancel() override;
  void closeHandle() override;
  long long handleNumber() const override { return reinterpret_cast<long long>(_handle); }

 private:
  long long awaitOverlapped(BOOL started, DWORD error, OVERLAPPED& overlapped);

  HANDLE _handle;
  OVERLAPPED _readOverlapped{};
  OVERLAPPED _writeOverlapped{};
  std::atomic<bool> _cancelled{false};
  bool _closed = false;
};

// The UTF-16 form of a UTF-8 text and back.
std::wstring hvWide(const std::string& utf8);
std::string hvNarrow(const std::wstring& wide);

}  // namespace app
