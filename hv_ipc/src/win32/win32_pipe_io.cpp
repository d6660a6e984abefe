/*
 * Opens a named pipe as a client and moves bytes over it with overlapped I/O that looks blocking
 * to the caller. openClientPipe retries until its deadline, accepts a server only if it runs as
 * the current user, and wraps the handle in a Win32PipeIo. There, read and write start an
 * operation and wait for it in awaitOverlapped, while cancel, called from another thread, makes
 * them return -1. One read and one write may overlap, but not two of the same kind, as each kind
 * has a single OVERLAPPED.
 */
#include "win32_pipe_io.h"

#include <chrono>
#include <cwctype>
#include <memory>

#include "hv_ipc/trace.h"

namespace app {
namespace {

constexpr ULONG_PTR kStatusPending = 259;

ULONG_PTR internalOf(const OVERLAPPED& overlapped) {
  // The volatile read makes each pass of the wait loop load the field again, as the system changes
  // it while the operation runs.
  return *reinterpret_cast<const volatile ULONG_PTR*>(&overlapped.Internal);
}

// Leaves hEvent alone, so the event made in the constructor serves every operation.
void resetOverlapped(OVERLAPPED& overlapped) {
  overlapped.Internal = 0;
  overlapped.InternalHigh = 0;
  overlapped.Offset = 0;
  overlapped.OffsetHigh = 0;
}

std::string number(long long value) { return std::to_string(value); }

// The user of a process's token, or none.
std::unique_ptr<char[]> tokenUser(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  // The first call has no buffer and only reports the size needed; the second fills the buffer.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<char[]> user;
  if (size > 0) {
    user = std::make_unique<char[]>(size);
    if (!GetTokenInformation(token, TokenUser, user.get(), size, &size)) user.reset();
  }
  CloseHandle(token);
  return user;
}

// Whether the pipe's server process runs as the current user; its image
// path goes to executable.
bool serverIsSameUser(HANDLE pipe, std::string& executable) {
  ULONG serverPid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &serverPid)) return false;
  HANDLE server = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverPid);
  if (!server) return false;
  std::unique_ptr<char[]> theirs = tokenUser(server);
  wchar_t image[32768];
  DWORD imageLength = sizeof(image) / sizeof(image[0]);
  // A failed query leaves executable empty but does not change the answer.
  if (QueryFullProcessImageNameW(server, 0, image, &imageLength)) executable = hvNarrow(std::wstring(image, imageLength));
  CloseHandle(server);
  std::unique_ptr<char[]> ours = tokenUser(GetCurrentProcess());
  // An owner that cannot be read counts as a different user.
  if (!theirs || !ours) return false;
  // Each Sid points into its own token buffer, so both buffers must live until the comparison is
  // done.
  return EqualSid(reinterpret_cast<TOKEN_USER*>(theirs.get())->User.Sid,
                  reinterpret_cast<TOKEN_USER*>(ours.get())->User.Sid) != FALSE;
}

}  // namespace

std::wstring hvWide(const std::string& utf8) {
  // The conversion call fails on a length of 0, so empty text is answered here.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string hvNarrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

Win32PipeIo::Win32PipeIo(HANDLE handle) : _handle(handle) {
  // Manual-reset events: ReadFile and WriteFile reset them when an operation starts, and they stay
  // set once it has completed.
  _readOverlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  _writeOverlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

Win32PipeIo::~Win32PipeIo() { closeHandle(); }

long long Win32PipeIo::awaitOverlapped(BOOL started, DWORD error, OVERLAPPED& overlapped) {
  // Whether a call that returned FALSE is pending is told by its error, not
  // by Internal: a pending operation may already have completed by now.
  if (!started && error != ERROR_IO_PENDING) return -1;
  for (;;) {
    // The result is not needed: whether the event fired or the slice ran out, Internal tells if
    // the operation is over.
    WaitForSingleObject(overlapped.hEvent, 200);
    if (internalOf(overlapped) != kStatusPending) break;
    // An operation that began after the cancel is cancelled here.
    if (_cancelled.load()) CancelIoEx(_handle, &overlapped);
  }
  DWORD count = 0;
  // The operation is complete by now, so FALSE (do not wait) suffices; a cancelled or broken
  // operation fails here and becomes -1.
  if (!GetOverlappedResult(_handle, &overlapped, &count, FALSE)) return -1;
  return static_cast<long long>(count);
}

long long Win32PipeIo::read(char* buffer, std::size_t size) {
  if (_cancelled.load()) return -1;
  resetOverlapped(_readOverlapped);
  DWORD count = 0;
  const BOOL started = ReadFile(_handle, buffer, static_cast<DWORD>(size), &count, &_readOverlapped);
  // Taken at once, because later calls, tracing included, may overwrite the thread's last error.
  const DWORD error = started ? 0 : GetLastError();
  hvIpcTrace([&] {
    return "reader[" + number(handleNumber()) + "]: ReadFile started=" + (started ? "1" : "0") +
           " err=" + number(error);
  });
  const long long n = awaitOverlapped(started, error, _readOverlapped);
  hvIpcTrace([&] { return "reader[" + number(handleNumber()) + "]: got count=" + number(n) + " err=" + number(GetLastError()); });
  return n;
}

long long Win32PipeIo::write(const char* data, std::size_t size) {
  if (_cancelled.load()) return -1;
  resetOverlapped(_writeOverlapped);
  DWORD count = 0;
  const BOOL started = WriteFile(_handle, data, static_cast<DWORD>(size), &count, &_writeOverlapped);
  const DWORD error = started ? 0 : GetLastError();
  hvIpcTrace([&] {
    return "writer[" + number(handleNumber()) + "]: WriteFile started=" + (started ? "1" : "0") +
           " err=" + number(error);
  });
  const long long n = awaitOverlapped(started, error, _writeOverlapped);
  hvIpcTrace([&] { return "writer[" + number(handleNumber()) + "]: done count=" + number(n) + " err=" + number(GetLastError()); });
  return n;
}

void Win32PipeIo::cancel() {
  // The flag comes before the cancel: an operation that starts just after CancelIoEx then finds it
  // set at its next 200 ms check and is cancelled there.
  _cancelled.store(true);
  CancelIoEx(_handle, nullptr);
}

void Win32PipeIo::closeHandle() {
  // A plain flag makes repeated calls harmless, but not calls from two threads at once; callers
  // must see to that.
  if (_closed) return;
  _closed = true;
  CloseHandle(_handle);
  CloseHandle(_readOverlapped.hEvent);
  CloseHandle(_writeOverlapped.hEvent);
}

PipeOpenResult openClientPipe(const std::string& address, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  const std::wstring name = hvWide(address);
  for (;;) {
    // Identification only: the server may learn who we are, never act as us.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      std::string executable;
      // A server of another user ends the attempt at once, with no retry until the deadline.
      if (!serverIsSameUser(handle, executable)) {
        CloseHandle(handle);
        return {nullptr, std::string("hv_ipc: the server of ") + kHvPipeName + " runs as another user"};
      }
      hvIpcTrace([&] { return "connect: opened handle " + number(reinterpret_cast<long long>(handle)); });
      return {std::make_unique<Win32PipeIo>(handle), {}, executable};
    }
    // Checked after a failed attempt, so even a limit of 0 tries once.
    if (Clock::now() >= deadline) return {nullptr, hvCannotOpenPipeText()};
    // WaitNamedPipeW returns at once when no such pipe exists, so the Sleep keeps the loop from
    // spinning. When it succeeds, another client may still take the free instance, hence the new
    // attempt.
    if (WaitNamedPipeW(name.c_str(), 50) == 0) Sleep(50);
  }
}

bool hvPipePresent(const std::string& address) {
  // The listing of "\\.\pipe\": an entry whose full path equals the address, case aside.
  auto lower = [](std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
  };
  const std::wstring wanted = lower(hvWide(address));
  const std::wstring prefix = L"\\\\.\\pipe\\";
  WIN32_FIND_DATAW entry{};
  // Listing the names does not connect to the pipe, so no server instance is used up.
  HANDLE listing = FindFirstFileW((prefix + L"*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  // FindFirstFileW has already filled in the first entry, so the test comes before the next one is
  // fetched.
  do {
    if (lower(prefix + entry.cFileName) == wanted) found = true;
  } while (!found && FindNextFileW(listing, &entry));
  FindClose(listing);
  return found;
}

}  // namespace app
