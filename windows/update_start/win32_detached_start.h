#pragma once
// Starts the downloaded installer detached from the application: no console,
// no inherited handles, a process group of its own, not waited for. Qt-free,
// so that the cross-build tests it under Wine; the application's update kit
// links the same source.

#include <string>
#include <vector>

namespace winupdate {

// One argument quoted as the C runtime reads it back.
std::wstring QuoteArgument(const std::wstring& arg);

// False with the error text when the process could not be started.
bool StartDetached(const std::wstring& program, const std::vector<std::wstring>& arguments, std::string& error);

}  // namespace winupdate
