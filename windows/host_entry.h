#pragma once
// Helpers of the program entry: text conversion, the command line and the
// debug console.

#include <string>
#include <vector>

namespace host {

// UTF-8 form of a wide text; null, empty or invalid UTF-16 (such as an
// unpaired surrogate) gives an empty text.
std::string Utf16ToUtf8(const wchar_t* text);

// The arguments of a command line after the first (the program path), each
// in UTF-8; empty when the line cannot be split.
std::vector<std::string> CommandLineArguments(const wchar_t* commandLine);
// The same for this process's command line.
std::vector<std::string> ReadCommandLineArguments();

// Opens a console and points standard output and error at it.
void OpenDebugConsole();

}  // namespace host
