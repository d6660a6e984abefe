#pragma once
// What a host hands the engine to load the application.

#include <string>
#include <vector>

namespace engine {

// The engine's fixed name for its asset folder inside the data folder.
inline constexpr wchar_t kAssetFolderName[] = L"engine_assets";
// The application's default entry point, used when the project names none.
inline constexpr char kDefaultAppEntryPoint[] = "pelorin_app_main";

struct EngineProject {
  std::wstring assetsPath;       // data folder + "\" + kAssetFolderName
  std::wstring icuDataPath;      // data folder + "\icudtl.dat"
  std::wstring appCodePath;      // data folder + "\app.so"
  std::string entryPointName;    // empty: kDefaultAppEntryPoint
  std::vector<std::string> entryPointArguments;  // UTF-8
};

// Builds the project from the relative data folder name; paths stay relative
// to the program's folder and use backslashes, as on Windows.
EngineProject MakeEngineProject(const std::wstring& dataFolder);

// The paths with forward slashes, resolved against a program folder.
std::string ResolveProjectPath(const std::wstring& relative, const std::string& programFolder);

}  // namespace engine
