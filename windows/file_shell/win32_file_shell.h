#pragma once
// Opening files and links and showing a file in Explorer through the shell
// (Qt-free). ole32, shell32 and kernel32 are bound at first use. Paths of a
// packaged application's data folders are mapped onto the folders where
// Windows keeps that package's redirected files.

#include <functional>
#include <optional>
#include <string>

namespace win32shell {

// The application's package family name; none when it is not packaged.
std::optional<std::wstring> currentPackageFamilyName();

struct ExplorerPathFacts {
  std::optional<std::wstring> familyName;
  std::optional<std::wstring> appData;       // %APPDATA%
  std::optional<std::wstring> localAppData;  // %LOCALAPPDATA%
  std::function<bool(const std::wstring&)> exists;
};
// The path with "\" separators, mapped into the package's LocalCache when it
// lies under APPDATA or LOCALAPPDATA and the mapped path exists.
std::wstring windowsPathForExplorer(const std::wstring& path, const ExplorerPathFacts& facts);
// The facts of this process (its package, environment and file system).
ExplorerPathFacts processExplorerPathFacts();

// ShellExecuteW "open" with COM initialised around it; true when it accepted.
bool shellOpen(const std::wstring& target);
// SHParseDisplayName + SHOpenFolderAndSelectItems; false when either fails.
bool selectInExplorer(const std::wstring& path);
// Selects the mapped path in Explorer, else opens its parent folder.
void revealInExplorer(const std::wstring& path,
                      const std::function<bool(const std::wstring&)>& select = selectInExplorer,
                      const std::function<bool(const std::wstring&)>& open = shellOpen);

// Writes the internet zone mark (the "Zone.Identifier" stream, zone 3) onto a
// file, named as Windows names it (spaces and dots at the end dropped); false
// on failure.
bool markFromInternet(const std::wstring& path);

}  // namespace win32shell
