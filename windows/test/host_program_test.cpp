/*
 * Runs real copies of the host program as separate processes and judges them from outside, by
 * window state, exit code and standard error, and reads the built program's resources without
 * running it. HostProgram gives each test a temporary folder, starts copies from it and ends and
 * removes them afterwards. The process tests first wait for a first instance's window, since a
 * later start can only hand over to an instance that is up. ProgramResources maps the program file
 * as data and compares its icon, manifest and version.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win32_window.h"

namespace {

namespace fs = std::filesystem;

// The test counts occurrences of this text in the first instance's standard error, so it has to
// match the logged line exactly.
constexpr char kLinkTakenLine[] = "[Linkwell] a second start handed over a link";

// A null module means the running test executable, so the host program and its libraries must lie
// beside it.
fs::path ProgramFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

// Passed through the LPARAM of EnumWindows: the process id goes in, and the window comes out, or
// null when none matched.
struct ProcessWindowSearch {
  DWORD processId;
  HWND found = nullptr;
};

// Returning TRUE continues the enumeration and FALSE ends it at the first match. Both tests are
// needed: several copies of the program share the class name, and one process may own top-level
// windows of other classes.
BOOL CALLBACK FindHostWindowOfProcess(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<ProcessWindowSearch*>(lparam);
  wchar_t className[64];
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId != search->processId || GetClassNameW(window, className, 64) == 0) return TRUE;
  if (std::wstring(className) != host::kWindowClassName) return TRUE;
  search->found = window;
  return FALSE;
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. It
// is polled about every 50 ms.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!condition()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(50);
  }
  return true;
}

// Copies of the host program (with its plug-in libraries) in folders of
// their own, started as real processes.
class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps simultaneous test runs apart. Ids get reused, so a folder left by an
    // earlier run is cleared first.
    root = fs::path(temp) / (L"pelorin_host_test_" + std::to_wstring(GetCurrentProcessId()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override {
    for (PROCESS_INFORMATION& process : processes) {
      // A wait of 0 ms only asks whether the process is still running; those that already ended
      // just have their handles closed.
      if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        if (HWND window = HostWindowOf(process)) PostMessageW(window, WM_CLOSE, 0, 0);
        // Five seconds are allowed for a normal close before the process is killed. It has to be
        // gone before the folder is removed, because Windows does not delete the file of a running
        // program.
        if (WaitForSingleObject(process.hProcess, 5000) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
      }
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
    // The overload with an error code does not throw, so a file that is still locked cannot fail
    // the test during clean-up.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path CopyProgram(const std::wstring& folder, const std::wstring& fileName) {
    const fs::path target = root / folder;
    fs::create_directories(target);
    fs::copy_file(ProgramFolder() / L"pelorin_chat.exe", target / fileName);
    for (const wchar_t* library : {L"linkwell.dll", L"spellwick.dll", L"sharewell.dll"}) {
      fs::copy_file(ProgramFolder() / library, target / library);
    }
    return target / fileName;
  }

  // With `errorFile`, the program's standard error goes to that file.
  PROCESS_INFORMATION& Start(const fs::path& program, const std::wstring& arguments = L"",
                             const fs::path& errorFile = {}) {
    // The program path comes first and in quotes, as the started program expects its own name
    // there. The string is not const because CreateProcessW may write into the command line
    // buffer.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    HANDLE errors = INVALID_HANDLE_VALUE;
    if (!errorFile.empty()) {
      // The TRUE makes the handle inheritable, without which the child could not use it as its
      // standard error. Sharing for reading lets a test read the log while the program still runs.
      SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
      errors = CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdError = errors;
    }
    PROCESS_INFORMATION process{};
    const std::wstring folder = program.parent_path().wstring();
    // Handles are inherited only when there is an error file; otherwise the child gets none from
    // the test.
    EXPECT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, errors != INVALID_HANDLE_VALUE,
                               0, nullptr, folder.c_str(), &startup, &process))
        << GetLastError();
    // The child holds its own inherited handle, so closing this one does not end its logging.
    if (errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    processes.push_back(process);
    return processes.back();
  }

  static HWND HostWindowOf(const PROCESS_INFORMATION& process) {
    ProcessWindowSearch search{process.dwProcessId};
    EnumWindows(&FindHostWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // The window of a first instance, once it is shown at its first frame.
  static HWND WaitForShownWindow(const PROCESS_INFORMATION& process) {
    HWND window = nullptr;
    // The window is looked up again on each poll, because it does not exist yet right after the
    // start and is hidden at first.
    WaitFor([&] { return (window = HostWindowOf(process)) && IsWindowVisible(window); }, 30000);
    return window;
  }

  // Nothing means the process was still running at the timeout. Comparing the result with an
  // optional 0 therefore fails both for a hang and for another exit code.
  static std::optional<DWORD> WaitForExit(const PROCESS_INFORMATION& process, DWORD timeoutMs = 30000) {
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
  }

  fs::path root;
  std::deque<PROCESS_INFORMATION> processes;  // references stay valid as it grows
};

// One first instance stays up throughout while the second copy is started again and again. The two
// copies lie in different folders, so only the file name makes them the same program.
TEST_F(HostProgram, ASecondStartOfTheSameFileNameRaisesTheFirstWindowAndExitsZero) {
  const fs::path first = CopyProgram(L"a", L"pelorin_chat.exe");
  const fs::path second = CopyProgram(L"b", L"pelorin_chat.exe");
  const fs::path firstErrors = root / L"first_errors.txt";
  PROCESS_INFORMATION& running = Start(first, L"", firstErrors);
  HWND window = WaitForShownWindow(running);
  ASSERT_NE(window, nullptr);
  // The deep-link plug-in of the first instance says so for each link it takes.
  auto linksTaken = [&] {
    // The log is opened anew on each call, so the count includes lines written since the last one.
    std::ifstream log(firstErrors);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    size_t count = 0;
    for (size_t at = text.find(kLinkTakenLine); at != std::string::npos; at = text.find(kLinkTakenLine, at + 1)) ++count;
    return count;
  };

  struct Case {
    const char* what;
    int showBefore;
    bool (*expected)(HWND);
  };
  // A maximised window already is what it should stay: that case checks that
  // the raise does not restore it to its normal size.
  const Case cases[] = {
      {"minimised is restored", SW_MINIMIZE, [](HWND w) { return IsWindowVisible(w) && !IsIconic(w) && !IsZoomed(w); }},
      {"maximised stays maximised", SW_MAXIMIZE, [](HWND w) { return IsWindowVisible(w) && IsZoomed(w) != 0; }},
      {"hidden is shown", SW_HIDE, [](HWND w) { return IsWindowVisible(w) != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins from the normal window state, so the one before it has no influence.
    ShowWindow(window, SW_RESTORE);
    ShowWindow(window, c.showBefore);
    // The expectation must not hold yet; otherwise the check after the second start would pass
    // even if the raise did nothing.
    if (c.showBefore != SW_MAXIMIZE) {
      ASSERT_FALSE(c.expected(window));
    }
    const size_t takenBefore = linksTaken();
    PROCESS_INFORMATION& handOff = Start(second, L"pelorin://chat/42");
    EXPECT_EQ(WaitForExit(handOff), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return c.expected(window); }, 5000));
    // The link was handed over before the second start ended.
    EXPECT_EQ(linksTaken(), takenBefore + 1);
  }
  // With an existing file the start hands a share payload over instead, and
  // without a link there is nothing for the deep-link plug-in.
  const size_t linksBefore = linksTaken();
  const fs::path shared = root / L"photo.png";
  // The program file stands in for a picture. What matters is that the file exists, since only
  // existing files on the command line make a payload.
  fs::copy_file(first, shared);
  EXPECT_EQ(WaitForExit(Start(second, L"\"" + shared.wstring() + L"\" pelorin://chat/42")), std::optional<DWORD>(0));
  EXPECT_EQ(WaitForExit(Start(second)), std::optional<DWORD>(0));
  EXPECT_EQ(linksTaken(), linksBefore);

  // After all the hand-offs the first process must still be running and still own the same window.
  EXPECT_EQ(WaitForSingleObject(running.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(HostWindowOf(running), window);
}

TEST_F(HostProgram, AShareThatTheFirstInstanceDoesNotTakeIsReportedWithANonZeroExit) {
  const fs::path first = CopyProgram(L"a", L"pelorin_chat.exe");
  const fs::path second = CopyProgram(L"b", L"pelorin_chat.exe");
  PROCESS_INFORMATION& running = Start(first);
  ASSERT_NE(WaitForShownWindow(running), nullptr);
  const fs::path shared = root / L"photo.png";
  fs::copy_file(first, shared);

  // A first instance that stopped answering, as a hung one does.
  ASSERT_NE(SuspendThread(running.hThread), static_cast<DWORD>(-1));
  const fs::path errors = root / L"second_errors.txt";
  PROCESS_INFORMATION& handOff = Start(second, L"\"" + shared.wstring() + L"\"", errors);
  const std::optional<DWORD> exitCode = WaitForExit(handOff);
  // Resumed before any check, so that the first instance can handle the close message in TearDown.
  ResumeThread(running.hThread);
  EXPECT_NE(exitCode, std::optional<DWORD>(0));
  // An exit code that never came also differs from 0, so this second check is what rules out a
  // start that hangs.
  EXPECT_TRUE(exitCode.has_value());
  std::ifstream log(errors);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("share payload was not delivered"), std::string::npos) << text;
}

// The counterpart of the second-start test: the same program under a different file name gets a
// window of its own, and both run side by side.
TEST_F(HostProgram, ACopyUnderAnotherFileNameStartsAsAnotherFirstInstance) {
  PROCESS_INFORMATION& first = Start(CopyProgram(L"a", L"pelorin_chat.exe"));
  HWND firstWindow = WaitForShownWindow(first);
  ASSERT_NE(firstWindow, nullptr);

  PROCESS_INFORMATION& other = Start(CopyProgram(L"c", L"other_chat.exe"));
  HWND otherWindow = WaitForShownWindow(other);
  ASSERT_NE(otherWindow, nullptr);
  EXPECT_NE(otherWindow, firstWindow);

  // Closing a main window ends its program normally.
  PostMessageW(otherWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(other), std::optional<DWORD>(0));
  PostMessageW(firstWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForExit(first), std::optional<DWORD>(0));
}

// Wine takes the display DPI from this setting when a process starts. The
// previous value comes back when the object goes.
class DisplayDpiSetting {
 public:
  explicit DisplayDpiSetting(DWORD dpi) {
    DWORD size = sizeof(_previous);
    // The old value is read before the new one is written. A value that does not exist leaves
    // _hadPrevious false.
    _hadPrevious = RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &_previous, &size) ==
                   ERROR_SUCCESS;
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &dpi, sizeof(dpi));
  }
  ~DisplayDpiSetting() {
    if (_hadPrevious) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &_previous, sizeof(_previous));
    } else {
      // A value that was absent before is deleted again; writing _previous would leave a 0 behind.
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
    }
  }

 private:
  static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
  static constexpr const wchar_t* kValue = L"LogPixels";
  DWORD _previous = 0;
  bool _hadPrevious = false;
};

TEST_F(HostProgram, TheWindowIsPlacedAndSizedForTheMonitorDpi) {
  // Read the window in physical pixels, as the program itself sees them.
  SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const fs::path program = CopyProgram(L"d", L"pelorin_chat.exe");
  struct Case {
    DWORD dpi;
    RECT expected;
  };
  // The design geometry is 10,10 and 1280x720 at 96 DPI. At 144 the factor is 1.5, giving 15,15
  // and 1920x1080. At 120 it is 1.25, giving 1600x900 and an origin of 12.5, which is cut to 12.
  const Case cases[] = {{144, {15, 15, 15 + 1920, 15 + 1080}}, {120, {12, 12, 12 + 1600, 12 + 900}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    HWND window = nullptr;
    PROCESS_INFORMATION* process = nullptr;
    {
      // The setting has to last until the window is shown, because the new process reads it while
      // starting. The block then restores it before any check can leave the test.
      DisplayDpiSetting setting(c.dpi);
      process = &Start(program);
      window = WaitForShownWindow(*process);
    }
    ASSERT_NE(window, nullptr);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_TRUE(EqualRect(&rect, &c.expected))
        << rect.left << "," << rect.top << " " << rect.right - rect.left << "x" << rect.bottom - rect.top;
    // The instance must end before the next case: a second start of the same file name would hand
    // over to it instead of opening a window at the new DPI.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForExit(*process), std::optional<DWORD>(0));
  }
}

// Reads one resource of the program file without running it.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    program = ProgramFolder() / L"pelorin_chat.exe";
    // Mapped as data, the file runs no code, yet the resource functions accept the handle.
    module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  // A missing resource gives an empty string. The bytes are copied, so the result does not depend
  // on the module staying loaded.
  std::string Resource(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
  }
  fs::path program;
  HMODULE module = nullptr;
};

#pragma pack(push, 2)
struct IconGroupHeader {
  WORD reserved, type, count;
};
// With packing of 2 an entry takes 14 bytes, as in the resource. Default alignment would pad it to
// 16, and the second entry would be read two bytes too late.
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitsPerPixel;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResources, HoldTheIconTheManifestAndTheVersion) {
  const std::string group = Resource(MAKEINTRESOURCEW(host::kAppIconResourceId), RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(IconGroupHeader));
  const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
  ASSERT_EQ(header->count, 3);
  const auto* entries = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof(IconGroupHeader));
  for (int i = 0; i < 3; ++i) {
    // The images must be stored in rising order: 16, 32 and 48 pixels wide.
    EXPECT_EQ(entries[i].width, 16 * (i + 1));
    EXPECT_EQ(entries[i].bitsPerPixel, 32);
  }

  const std::string manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos);
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(2, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(612, 94));
  const std::pair<const wchar_t*, std::wstring> strings[] = {
      {L"CompanyName", L"Pelorin"},          {L"FileDescription", L"Pelorin Chat"},
      {L"ProductName", L"Pelorin Chat"},     {L"InternalName", L"pelorin_chat"},
      {L"OriginalFilename", L"pelorin_chat.exe"}, {L"FileVersion", L"1.2.94+612"},
      {L"ProductVersion", L"1.2.94+612"},
  };
  for (const auto& [key, expected] : strings) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
    // The value pointer leads into the info buffer, which therefore has to outlive each
    // comparison.
    ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
    EXPECT_EQ(std::wstring(value), expected);
  }
}

}  // namespace
