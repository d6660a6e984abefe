#pragma once
// Where the face models lie: the folder "face" in "assets" of the engine's
// asset folder, inside "data" of the executable's folder.

#include <filesystem>
#include <string>

namespace host {

// The running executable's folder; "." when it cannot be told (per platform).
std::filesystem::path ExecutableDirectory();
// A full executable path cut before its last backslash or slash; "." without either.
std::filesystem::path ExecutableDirectoryOf(const std::wstring& executablePath);
std::filesystem::path FaceModelsFolder(const std::filesystem::path& executableDirectory);

}  // namespace host
