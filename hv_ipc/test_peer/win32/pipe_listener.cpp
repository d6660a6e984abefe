// The test companion's pipe instances on Windows, one per client.
#include <windows.h>

#include <atomic>

#include "peer_listener.h"
#include "win32_pipe_io.h"

namespace app {
namespace {

HANDLE createInstance(const std::wstring& name) {
  return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
}

class PipeListener : public PeerListener {
 public:
  PipeListener(std::wstring name, HANDLE first) : _name(std::move(name)), _next(first) {
    _overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~PipeListener() override {
    stop();
    CloseHandle(_overlapped.hEvent);
  }

  std::unique_ptr<PipeIo> accept() override {
    while (!_stopped.load()) {
      HANDLE pipe = _next != INVALID_HANDLE_VALUE ? _next : createInstance(_name);
      _next = INVALID_HANDLE_VALUE;
      if (pipe == INVALID_HANDLE_VALUE) return nullptr;
      _waiting.store(pipe);
      ResetEvent(_overlapped.hEvent);
      bool connected = ConnectNamedPipe(pipe, &_overlapped) != FALSE;
      const DWORD error = GetLastError();
      if (!connected && error == ERROR_PIPE_CONNECTED) connected = true;
      if (!connected && error == ERROR_IO_PENDING) {
        while (WaitForSingleObject(_overlapped.hEvent, 200) == WAIT_TIMEOUT) {
          if (_stopped.load()) CancelIoEx(pipe, &_overlapped);
        }
        DWORD ignored = 0;
        connected = GetOverlappedResult(pipe, &_overlapped, &ignored, FALSE) != FALSE;
      }
      _waiting.store(INVALID_HANDLE_VALUE);
      if (connected && !_stopped.load()) return std::make_unique<Win32PipeIo>(pipe);
      CloseHandle(pipe);
    }
    return nullptr;
  }
  void stop() override {
    if (_stopped.exchange(true)) return;
    HANDLE waiting = _waiting.load();
    if (waiting != INVALID_HANDLE_VALUE) CancelIoEx(waiting, nullptr);
  }

 private:
  std::wstring _name;
  HANDLE _next;
  OVERLAPPED _overlapped{};
  std::atomic<HANDLE> _waiting{INVALID_HANDLE_VALUE};
  std::atomic<bool> _stopped{false};
};

}  // namespace

std::unique_ptr<PeerListener> listenOn(const std::string& address, std::string& failure) {
  const std::wstring name = hvWide(address);
  HANDLE first = createInstance(name);
  if (first == INVALID_HANDLE_VALUE) {
    failure = "CreateNamedPipeW failed: " + std::to_string(GetLastError());
    return nullptr;
  }
  return std::make_unique<PipeListener>(name, first);
}

std::string ownProgramPath() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof(path) / sizeof(path[0])));
  return hvNarrow(std::wstring(path, n));
}

}  // namespace app
