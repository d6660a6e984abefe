/*
 * Turns the wide command line of Windows into UTF-8 arguments and gives the process a console for
 * its output. The argument functions pass each piece through Utf16ToUtf8, so an argument with
 * invalid UTF-16 stays in the list as an empty text and the later ones keep their positions.
 */
#include "host_entry.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace host {

std::string Utf16ToUtf8(const wchar_t* text) {
  if (!text) return {};
  // The length -1 makes the count include the terminator: "hé" gives size 4 and length 3. Invalid
  // input gives size 0, so length is -1 and the test below catches it together with the empty
  // text.
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  const int length = size - 1;
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
                                          utf8.data(), length, nullptr, nullptr);
  if (written == 0) return {};
  return utf8;
}

std::vector<std::string> CommandLineArguments(const wchar_t* commandLine) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(commandLine, &count);
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8(argv[i]));
  // The array and its strings are one block, so a single LocalFree releases them all, after the
  // copies are made.
  LocalFree(argv);
  return arguments;
}

std::vector<std::string> ReadCommandLineArguments() { return CommandLineArguments(GetCommandLineW()); }

void OpenDebugConsole() {
  // AllocConsole fails when the process already has a console, and the streams are then left as
  // they are.
  if (!AllocConsole()) return;
  if (std::freopen("CONOUT$", "w", stdout) == nullptr) _dup2(_fileno(stdout), 1);
  if (std::freopen("CONOUT$", "w", stderr) == nullptr) _dup2(_fileno(stdout), 2);
  // The C++ streams write through the C streams again; the engine of this
  // build writes to them too, so nothing else needs resynchronising.
  std::ios::sync_with_stdio();
}

}  // namespace host
