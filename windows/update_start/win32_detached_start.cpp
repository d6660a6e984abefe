/*
 * Joins a program path and its arguments into one command line and starts it without waiting.
 * Every piece goes through QuoteArgument first, so that blanks, quotes and empty arguments reach
 * the child as separate, unchanged entries.
 */
#include "win32_detached_start.h"

#include <windows.h>

namespace winupdate {

std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled only before a quote (and the quote escaped).
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote comes next, so trailing backslashes are doubled too: an argument of dir,
  // blank, backslash ends in two backslashes before that quote.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

bool StartDetached(const std::wstring& program, const std::vector<std::wstring>& arguments, std::string& error) {
  std::wstring commandLine = QuoteArgument(program);
  for (const std::wstring& arg : arguments) commandLine += L" " + QuoteArgument(arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the local string's own mutable
  // buffer.
  const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, /*bInheritHandles=*/FALSE,
                                 DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                 nullptr, &startup, &process);
  if (!ok) {
    error = "CreateProcessW failed: error " + std::to_string(GetLastError());
    return false;
  }
  // Closing these handles only gives up our references; the process runs on.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace winupdate
