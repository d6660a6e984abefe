// The Win32 side under Wine: the URL scheme's entries in the registry, a
// consent and notification store seeded with reg.exe, the "Send to" shell
// link under a profile path holding quotes, the package identity, the taskbar
// overlay and theme and the notification icon's failures.

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "desktop_integration/send_to.h"
#include "desktop_integration/taskbar.h"
#include "desktop_integration/win32_desktop.h"
#include "win32_text.h"

namespace desktop {
namespace {

// Runs reg.exe with the arguments and gives its exit code.
DWORD runReg(const std::wstring& arguments) {
  std::wstring command = L"reg.exe " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line in place, so it gets the string's own writable
  // buffer.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    // The top bit keeps a failed launch apart from reg.exe's own exit codes and makes the result
    // nonzero: error 2 comes back as 0x80000002.
    return GetLastError() | 0x80000000u;
  }
  // The wait ends after 30 seconds. A process still running then gives STILL_ACTIVE (259), which
  // is not 0, so the callers' assertions fail.
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  // Both handles from CreateProcessW belong to the caller, the thread's too, though it is not used
  // here.
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return code;
}

std::wstring wide(const std::string& text) { return host::Utf8ToUtf16(text); }

// Attributes exist for folders as well, so this is also true for a directory; the shortcut test
// relies on that for its SendTo folder.
bool fileExists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(Win32Desktop, UrlSchemeEntriesAreWrittenAndReadBack) {
  const std::string exe = currentExecutablePath();
  ASSERT_FALSE(exe.empty());
  ASSERT_TRUE(writeCurrentUserTextEntries(urlSchemeEntries(exe)));
  Win32RegistryReader reader;
  // An absent value would be an empty optional, which differs from "", so this proves that the
  // value exists and is empty.
  EXPECT_EQ(reader.text(RegistryHive::currentUser, "Software\\Classes\\pelorin", "URL Protocol"), "");
  EXPECT_EQ(reader.text(RegistryHive::currentUser, "Software\\Classes\\pelorin\\shell\\open\\command", ""),
            "\"" + exe + "\" \"%1\"");
  // Rewritten at the next start with the moved executable's path.
  ASSERT_TRUE(writeCurrentUserTextEntries(urlSchemeEntries("C:\\Moved\\pelorin_chat.exe")));
  // The second write must replace the command under the same key, not add another beside it.
  EXPECT_EQ(reader.text(RegistryHive::currentUser, "Software\\Classes\\pelorin\\shell\\open\\command", ""),
            "\"C:\\Moved\\pelorin_chat.exe\" \"%1\"");
}

TEST(Win32Desktop, ConsentStoreSeededWithRegIsReadAsTheTablesSay) {
  const std::string store = kConsentStoreKey;
  const std::string exe = "C:\\Program Files\\Pelorin Chat\\pelorin_chat.exe";
  // These prefixes open a quote that each command closes after the rest of the key, so reg.exe
  // gets a key with spaces as one argument.
  const std::wstring hkcu = L"\"HKCU\\" + wide(store);
  const std::wstring hklm = L"\"HKLM\\" + wide(store);
  // Capabilities of this test's own, so each case has a store of its own.
  ASSERT_EQ(runReg(L"add " + hklm + L"\\pelorintest_machine\" /v Value /t REG_SZ /d Deny /f"), 0u);
  // The user-level Allow is there to show that it does not outweigh the machine's Deny.
  ASSERT_EQ(runReg(L"add " + hkcu + L"\\pelorintest_machine\\NonPackaged\" /v Value /t REG_SZ /d Allow /f"), 0u);
  ASSERT_EQ(runReg(L"add " + hkcu + L"\\pelorintest_prompt\" /v Value /t REG_SZ /d Prompt /f"), 0u);
  // The last key name must stay equal to exe with its backslashes turned into "#"; if the two
  // drift apart, the lookup misses the Deny and grants.
  ASSERT_EQ(runReg(L"add " + hkcu + L"\\pelorintest_app\\NonPackaged\\C:#Program Files#Pelorin Chat#pelorin_chat.exe\" /v Value /t "
                          L"REG_SZ /d Deny /f"),
            0u);
  ASSERT_EQ(runReg(L"add " + hkcu + L"\\pelorintest_family\\Pelorin.Chat_pub\" /v Value /t REG_SZ /d Deny /f"), 0u);
  ASSERT_EQ(runReg(L"add " + hkcu + L"\\pelorintest_dword\" /v Value /t REG_DWORD /d 0 /f"), 0u);

  Win32RegistryReader reader;
  EXPECT_EQ(consentStatus(reader, "pelorintest_machine", std::nullopt, exe), PermissionState::denied);
  EXPECT_EQ(consentStatus(reader, "pelorintest_prompt", std::nullopt, exe), PermissionState::notDetermined);
  EXPECT_EQ(consentStatus(reader, "pelorintest_app", std::nullopt, exe), PermissionState::denied);
  // With a family given, the per-app key ends in the family name, so the Deny stored under the
  // executable's path is not looked at.
  EXPECT_EQ(consentStatus(reader, "pelorintest_app", std::string("Pelorin.Chat_pub"), exe), PermissionState::granted);
  EXPECT_EQ(consentStatus(reader, "pelorintest_family", std::string("Pelorin.Chat_pub"), exe), PermissionState::denied);
  // A value that is not text counts as absent; a missing store grants.
  EXPECT_EQ(consentStatus(reader, "pelorintest_dword", std::nullopt, exe), PermissionState::granted);
  EXPECT_EQ(consentStatus(reader, "pelorintest_missing", std::nullopt, exe), PermissionState::granted);

  for (const wchar_t* capability : {L"pelorintest_machine", L"pelorintest_prompt", L"pelorintest_app",
                                    L"pelorintest_family", L"pelorintest_dword"}) {
    // Deleting a capability's key takes its subkeys along, so the NonPackaged and family entries
    // need no command of their own.
    runReg(L"delete " + hkcu + L"\\" + capability + L"\" /f");
  }
  runReg(L"delete " + hklm + L"\\pelorintest_machine\" /f");
}

TEST(Win32Desktop, NotificationStoreSeededWithRegIsReadAsTheTablesSay) {
  const std::wstring push = L"\"HKCU\\" + wide(kPushNotificationsKey) + L"\"";
  const std::wstring app = L"\"HKCU\\" + wide(kNotificationSettingsKey) + L"\\Pelorin.Chat\"";
  Win32RegistryReader reader;
  // Toasts are off for the user while the app's own switch is on, so the denial can come only from
  // the user-wide value.
  ASSERT_EQ(runReg(L"add " + push + L" /v ToastEnabled /t REG_DWORD /d 0 /f"), 0u);
  ASSERT_EQ(runReg(L"add " + app + L" /v Enabled /t REG_DWORD /d 1 /f"), 0u);
  EXPECT_EQ(notificationsStatus(reader, std::nullopt), PermissionState::denied);
  ASSERT_EQ(runReg(L"add " + push + L" /v ToastEnabled /t REG_DWORD /d 1 /f"), 0u);
  EXPECT_EQ(notificationsStatus(reader, std::nullopt), PermissionState::granted);
  // The /f replaces the earlier 32-bit value with a 64-bit zero, which covers the other integer
  // width as well as the app's own switch.
  ASSERT_EQ(runReg(L"add " + app + L" /v Enabled /t REG_QWORD /d 0 /f"), 0u);
  EXPECT_EQ(notificationsStatus(reader, std::nullopt), PermissionState::denied);
  // The app's subkey goes as a whole, but in the shared push key just the one value is removed,
  // leaving its other contents alone.
  runReg(L"delete " + app + L" /f");
  runReg(L"delete " + push + L" /v ToastEnabled /f");
}

TEST(Win32Desktop, SendToShortcutUnderAProfileWithQuotes) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // An apostrophe and a typographic one, which broke the old script's quoting.
  const std::string appData = host::Utf16ToUtf8(temp) + "O'Neil\xE2\x80\x99s AppData";
  const std::string sendTo = appData + "\\Microsoft\\Windows\\SendTo";
  // This creates the missing parent folders too. It reports an error when the folder is already
  // there, so the result is ignored and existence is checked instead.
  SHCreateDirectoryExW(nullptr, wide(sendTo).c_str(), nullptr);
  ASSERT_TRUE(fileExists(sendTo));
  const std::string link = sendTo + "\\Pelorin Chat.lnk";
  // A link left by an earlier run is removed, so the one found later was written by this run.
  DeleteFileW(wide(link).c_str());

  SendToEnvironment environment;
  // localAppData stays unset, so the test needs an executable path without "\windowsapps\"; with
  // it the outcome would be noTarget.
  environment.executablePath = currentExecutablePath();
  environment.appData = appData;
  environment.fileExists = fileExists;
  std::optional<std::string> stored;
  int writes = 0;
  SendToPorts ports;
  ports.storedTarget = [&] { return stored; };
  ports.storeTarget = [&](const std::string& target) { stored = target; };
  // The counter wraps the real writer, so the test can tell a skipped write from a repeated one.
  ports.writeShortcut = [&](const std::string& at, const std::string& target) {
    ++writes;
    return writeShellLink(at, target);
  };
  ports.console = [](const std::string&) {};

  ASSERT_EQ(ensureSendToShortcut(environment, ports), SendToOutcome::written);
  EXPECT_TRUE(fileExists(link));
  EXPECT_EQ(readShellLinkTarget(link), environment.executablePath);
  EXPECT_EQ(stored, environment.executablePath);
  // The link now exists and the stored target matches, so the second call returns before the
  // writer and the count stays at 1.
  EXPECT_EQ(ensureSendToShortcut(environment, ports), SendToOutcome::upToDate);
  EXPECT_EQ(writes, 1);

  DeleteFileW(wide(link).c_str());
}

// A 16 × 16 icon file, 32-bit with alpha: a red square.
std::string writeRedIcon() {
  std::string bytes;
  // Icon files are little-endian, so the low byte goes first: 0x0102 is stored as 02 01.
  auto le16 = [&bytes](uint16_t v) { bytes.append({char(v & 0xFF), char(v >> 8)}); };
  auto le32 = [&](uint32_t v) {
    le16(uint16_t(v & 0xFFFF));
    le16(uint16_t(v >> 16));
  };
  // A 40-byte header, 1,024 bytes of pixels and 64 bytes of mask make 1,128. A mask row has 16
  // bits but is padded to 4 bytes, hence 16 * 4.
  const uint32_t imageBytes = 40 + 16 * 16 * 4 + 16 * 4;
  le16(0), le16(1), le16(1);
  bytes.append({char(16), char(16), 0, 0});
  // The image data starts at byte 22, right after the 6-byte file header and one 16-byte directory
  // entry.
  le16(1), le16(32), le32(imageBytes), le32(6 + 16);
  // The header gives the height as 32, twice the icon's 16, because in an icon it covers the
  // colour rows and the mask rows together.
  le32(40), le32(16), le32(32), le16(1), le16(32), le32(0), le32(16 * 16 * 4 + 16 * 4);
  // Four more zero fields bring the 24 bytes written so far to the header's declared 40.
  for (int i = 0; i < 4; ++i) le32(0);
  for (int i = 0; i < 16 * 16; ++i) bytes.append({char(48), char(59), char(255), char(255)});  // BGRA
  // Zero mask bits mark no pixel as transparent.
  bytes.append(16 * 4, '\0');
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::string path = host::Utf16ToUtf8(folder) + "pelorin_tray_test.ico";
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return path;
}

TEST(Win32Desktop, TaskbarOverlayTakesTheBadgeFileAndIsRemovedWithAnEmptyPath) {
  const std::string icon = writeRedIcon();
  // STATIC is a window class the system provides, so the test needs no class or window procedure
  // of its own.
  HWND window = CreateWindowExW(0, L"STATIC", L"Pelorin Chat tray test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);
  EXPECT_EQ(setTaskbarOverlayIcon(window, icon, "5"), std::nullopt);
  EXPECT_EQ(setTaskbarOverlayIcon(window, "", ""), std::nullopt);
  const std::optional<std::string> missing = setTaskbarOverlayIcon(window, icon + ".missing", "5");
  ASSERT_TRUE(missing);
  // Searching backwards from position 0 can match only at the start, so the text has to begin with
  // the name of the failed call.
  EXPECT_EQ(missing->rfind("LoadImageW(", 0), 0u) << *missing;

  NotifyIcon tray(window, 1, WM_APP + 1);
  const std::optional<std::string> noFile = tray.show(icon + ".missing", "Pelorin Chat");
  ASSERT_TRUE(noFile);
  EXPECT_EQ(noFile->rfind("LoadImageW(", 0), 0u) << *noFile;
  // The icon file fails to load before anything reaches the notification area, so added stays
  // false and the remove below succeeds with nothing to delete.
  EXPECT_FALSE(tray.added());
  EXPECT_EQ(tray.remove(), std::nullopt) << "nothing to remove";
  DestroyWindow(window);
  DeleteFileW(wide(icon).c_str());
}

TEST(Win32Desktop, TaskbarThemeIsReadFromTheUsersPersonalizeKey) {
  const std::wstring key = L"\"HKCU\\" + wide(kPersonalizeKey) + L"\"";
  Win32RegistryReader reader;
  ASSERT_EQ(runReg(L"add " + key + L" /v SystemUsesLightTheme /t REG_DWORD /d 1 /f"), 0u);
  EXPECT_TRUE(taskbarUsesLightTheme(reader));
  ASSERT_EQ(runReg(L"add " + key + L" /v SystemUsesLightTheme /t REG_DWORD /d 0 /f"), 0u);
  EXPECT_FALSE(taskbarUsesLightTheme(reader));
  // Deleting the value is both the cleanup and the third case: with no value left, the theme must
  // read as dark.
  runReg(L"delete " + key + L" /v SystemUsesLightTheme /f");
  EXPECT_FALSE(taskbarUsesLightTheme(reader));
}

TEST(Win32Desktop, UnpackagedProcessHasNoPackageName) {
  // This holds as long as the test program is started as a plain executable and not from an
  // installed package.
  EXPECT_EQ(currentPackageFullName(), std::nullopt);
}

}  // namespace
}  // namespace desktop
