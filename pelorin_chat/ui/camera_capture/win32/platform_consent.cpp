// The camera consent on Windows: the "Value" texts of the consent store's
// keys for the capability, machine-wide, for the user, for unpackaged
// programs and for this program. Any "Deny" denies; else any "Prompt" is not
// determined yet; else (values missing or unreadable count as absent) granted.
#include <windows.h>

#include <QCoreApplication>
#include <QDir>

#include "ui/camera_capture/camera_consent.h"

namespace app {

namespace {

QString readValue(HKEY root, const QString& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, reinterpret_cast<LPCWSTR>(path.utf16()), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  wchar_t buffer[64] = {};
  DWORD size = sizeof(buffer) - sizeof(wchar_t);
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, L"Value", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  return QString::fromWCharArray(buffer);
}

QString applicationSubkey() {
  using PackageFamilyName = LONG(WINAPI*)(UINT32*, PWSTR);
  if (auto fn = reinterpret_cast<PackageFamilyName>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentPackageFamilyName"))) {
    wchar_t name[256] = {};
    UINT32 length = 256;
    if (fn(&length, name) == ERROR_SUCCESS) return QString::fromWCharArray(name);
  }
  QString exe = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
  return QStringLiteral("NonPackaged\\") + exe.replace(QLatin1Char('\\'), QLatin1Char('#'));
}

}  // namespace

WindowsPermissionState platformConsentStatus(const QString& capability) {
  const QString base =
      QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\") + capability;
  const QStringList values{readValue(HKEY_LOCAL_MACHINE, base), readValue(HKEY_CURRENT_USER, base),
                           readValue(HKEY_CURRENT_USER, base + QStringLiteral("\\NonPackaged")),
                           readValue(HKEY_CURRENT_USER, base + QLatin1Char('\\') + applicationSubkey())};
  if (values.contains(QStringLiteral("Deny"))) return WindowsPermissionState::denied;
  if (values.contains(QStringLiteral("Prompt"))) return WindowsPermissionState::notDetermined;
  return WindowsPermissionState::granted;
}

}  // namespace app
