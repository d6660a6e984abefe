// The installer's detached start under Wine: the test installer starts with
// "/SILENT /NORESTART /RELAUNCH=1" from a folder with a blank in its name,
// without our inheritable handle and without a console, and the start
// returns while it still runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "beside_exe.h"
#include "win32_detached_start.h"

namespace {

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Polls for at most 800 * 25 ms = 20 s. The last check catches a file that appeared during the
// final sleep.
bool waitFor(const std::wstring& path) {
  for (int i = 0; i < 800 && !exists(path); ++i) Sleep(25);
  return exists(path);
}

// Takes the bytes as raw wide characters without a byte order mark, just as the recorder writes
// them. Reads at most 4096 characters; a file that cannot be opened gives an empty string.
std::wstring readWide(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  wchar_t buffer[4096];
  DWORD read = 0;
  ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
  CloseHandle(file);
  return std::wstring(buffer, read / sizeof(wchar_t));
}

TEST(Win32DetachedStart, QuotingRoundTripsThroughTheRuntimesRules) {
  EXPECT_EQ(winupdate::QuoteArgument(L"/SILENT"), L"/SILENT");
  EXPECT_EQ(winupdate::QuoteArgument(L""), L"\"\"");
  EXPECT_EQ(winupdate::QuoteArgument(L"C:\\Program Files\\x.exe"), L"\"C:\\Program Files\\x.exe\"");
  EXPECT_EQ(winupdate::QuoteArgument(L"a \"b\""), L"\"a \\\"b\\\"\"");
  // A backslash before a blank stays single, while one before the closing quote, as in the next
  // case, is doubled so that it does not escape that quote.
  EXPECT_EQ(winupdate::QuoteArgument(L"ends\\ "), L"\"ends\\ \"");
  EXPECT_EQ(winupdate::QuoteArgument(L"dir \\"), L"\"dir \\\\\"");
}

TEST(Win32DetachedStart, TheInstallerStartsDetachedWithItsArgumentsAndNoneOfOurHandles) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The blanks force the program path to be quoted, and the process id keeps parallel runs in
  // separate folders.
  const std::wstring folder = std::wstring(temp) + L"pelorin update " + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring installer = folder + L"PelorinChat-1.2.95-640.exe";
  // The recorder keeps its files beside itself, so the copy also moves them into this folder.
  ASSERT_TRUE(CopyFileW(besideExe(L"update_start_recorder.exe").c_str(), installer.c_str(), FALSE));
  // Files left by an earlier run with the same process id would satisfy the waits at once, and an
  // old release.txt would let the recorder end early.
  DeleteFileW((folder + L"recorded.txt").c_str());
  DeleteFileW((folder + L"ended.txt").c_str());
  DeleteFileW((folder + L"release.txt").c_str());

  // An inheritable handle of this process: the installer must not get it.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  wchar_t handleText[32];
  // Hexadecimal without a prefix, which the recorder parses back in base 16.
  swprintf(handleText, 32, L"--handle=%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(event)));

  std::string error;
  ASSERT_TRUE(winupdate::StartDetached(installer, {L"/SILENT", L"/NORESTART", L"/RELAUNCH=1", handleText}, error)) << error;
  ASSERT_TRUE(waitFor(folder + L"recorded.txt"));
  // The recorder writes ended.txt only after it sees release.txt or has polled 400 times, about 10
  // s, so at this point it should still be running.
  EXPECT_FALSE(exists(folder + L"ended.txt"));  // the start did not wait for it
  const std::wstring recorded = readWide(folder + L"recorded.txt");
  // The match stops at the equals sign because the handle's value differs from run to run.
  EXPECT_NE(recorded.find(L"\"" + installer + L"\" /SILENT /NORESTART /RELAUNCH=1 --handle="), std::wstring::npos);
  // The event stays open here until the record has been read, so a closed handle in the child
  // means it was not inherited.
  EXPECT_NE(recorded.find(L"handle:closed"), std::wstring::npos);
  EXPECT_NE(recorded.find(L"console:no"), std::wstring::npos);
  CloseHandle(event);

  // An empty file is enough, as the recorder only looks for its existence.
  HANDLE release = CreateFileW((folder + L"release.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(release);
  EXPECT_TRUE(waitFor(folder + L"ended.txt"));

  std::string missing;
  EXPECT_FALSE(winupdate::StartDetached(folder + L"missing.exe", {}, missing));
  EXPECT_NE(missing.find("CreateProcessW failed"), std::string::npos);
}

}  // namespace
