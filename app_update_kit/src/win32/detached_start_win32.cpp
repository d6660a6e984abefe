#include <windows.h>

#include <QDir>
#include <string>

#include "app_core_kit/text_exception.h"
#include "app_update_kit/detached_start.h"

namespace app {

namespace {

// One argument quoted as the C runtime reads it back: blanks and quotes
// inside quotes, backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

void startDetachedProcess(const DetachedStart& start) {
  const std::wstring program = QDir::toNativeSeparators(start.program).toStdWString();
  std::wstring commandLine = quoted(program);
  for (const QString& arg : start.arguments) commandLine += L" " + quoted(arg.toStdWString());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // No console, no inherited handles, its own process group; not waited for.
  const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                 DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                 nullptr, &startup, &process);
  if (!ok) {
    const DWORD error = GetLastError();
    throw TextError(QStringLiteral("start of %1 failed: error %2").arg(start.program).arg(error));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// The user's own temporary folder (under the profile, which only the user can write).
QString updateDownloadFolder() { return QDir::tempPath(); }

}  // namespace app
