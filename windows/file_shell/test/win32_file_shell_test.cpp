// The shell calls under Wine: the Explorer path mapping of a packaged
// application (injected facts), no package family name for this process, a
// reveal that cannot select falls back to the parent folder, and opening a
// missing file fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "../win32_file_shell.h"

using namespace win32shell;

namespace {

TEST(Win32FileShell, PackagedDataPathsMapIntoTheLocalCacheWhenThere) {
  std::set<std::wstring> existing = {L"C:\\Users\\u\\AppData\\Local\\Packages\\Pel_1\\LocalCache\\Roaming\\Pel\\log.txt"};
  ExplorerPathFacts facts;
  facts.familyName = L"Pel_1";
  facts.appData = L"C:\\Users\\u\\AppData\\Roaming";
  facts.localAppData = L"C:\\Users\\u\\AppData\\Local";
  facts.exists = [&](const std::wstring& p) { return existing.count(p) > 0; };
  EXPECT_EQ(windowsPathForExplorer(L"c:/users/U/appdata/roaming/Pel/log.txt", facts),
            L"C:\\Users\\u\\AppData\\Local\\Packages\\Pel_1\\LocalCache\\Roaming\\Pel\\log.txt");
  // Mapped but missing: unchanged (separators turned).
  EXPECT_EQ(windowsPathForExplorer(L"C:/Users/u/AppData/Local/Pel/cache.bin", facts),
            L"C:\\Users\\u\\AppData\\Local\\Pel\\cache.bin");
  // Outside both folders, or not packaged: unchanged.
  EXPECT_EQ(windowsPathForExplorer(L"D:/x/y.pdf", facts), L"D:\\x\\y.pdf");
  facts.familyName.reset();
  EXPECT_EQ(windowsPathForExplorer(L"c:/users/U/appdata/roaming/Pel/log.txt", facts),
            L"c:\\users\\U\\appdata\\roaming\\Pel\\log.txt");
}

TEST(Win32FileShell, ThisProcessIsNotPackaged) { EXPECT_FALSE(currentPackageFamilyName().has_value()); }

TEST(Win32FileShell, ARevealThatCannotSelectOpensTheParentFolder) {
  std::wstring selected, opened;
  revealInExplorer(
      L"C:/some/folder/file.txt",
      [&](const std::wstring& p) {
        selected = p;
        return false;
      },
      [&](const std::wstring& p) {
        opened = p;
        return true;
      });
  EXPECT_EQ(selected, L"C:\\some\\folder\\file.txt");
  EXPECT_EQ(opened, L"C:\\some\\folder");
  // A path that does not exist cannot be selected by the real shell either.
  EXPECT_FALSE(selectInExplorer(L"C:\\no\\such\\folder\\file.txt"));
}

TEST(Win32FileShell, OpeningAMissingFileFails) {
  EXPECT_FALSE(shellOpen(L"C:\\no\\such\\folder\\missing-file.pdf"));
}

// The text of a file's zone mark; "(none)" when it has none.
std::string zoneMarkOf(const std::wstring& file) {
  const HANDLE mark = ::CreateFileW((file + L":Zone.Identifier").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark == INVALID_HANDLE_VALUE) return "(none)";
  char text[64] = {};
  DWORD got = 0;
  ::ReadFile(mark, text, sizeof(text) - 1, &got, nullptr);
  ::CloseHandle(mark);
  return std::string(text, got);
}

TEST(Win32FileShell, ACopyCarriesTheInternetZoneMark) {
  wchar_t base[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, base), 0u);
  const std::wstring file = std::wstring(base) + L"pelorin-zone-" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
  const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::CloseHandle(h);
  ASSERT_TRUE(markFromInternet(file));
  EXPECT_EQ(zoneMarkOf(file), "[ZoneTransfer]\r\nZoneId=3\r\n");
  ::DeleteFileW((file + L":Zone.Identifier").c_str());
  ::DeleteFileW(file.c_str());
}

// Names whose end Windows drops when it makes the file: the mark still
// lands on the file that was made, not on a stream of a name that does not exist.
TEST(Win32FileShell, TheMarkGoesOnTheFileWindowsMadeUnderAHostileName) {
  wchar_t base[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, base), 0u);
  const std::wstring made = std::wstring(base) + L"pelorin-hostile-" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
  for (const wchar_t* tail : {L" ", L".", L" . .", L"  "}) {
    const std::wstring asked = made + tail;
    const HANDLE h = ::CreateFileW(asked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
    ASSERT_NE(::GetFileAttributesW(made.c_str()), INVALID_FILE_ATTRIBUTES);  // Windows made the shortened name
    ASSERT_TRUE(markFromInternet(asked));
    EXPECT_EQ(zoneMarkOf(made), "[ZoneTransfer]\r\nZoneId=3\r\n");
    ::DeleteFileW((made + L":Zone.Identifier").c_str());
    ::DeleteFileW(made.c_str());
  }
  // A name of nothing but dots and spaces marks nothing.
  EXPECT_FALSE(markFromInternet(std::wstring(base) + L" . "));
}

}  // namespace
