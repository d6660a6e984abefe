/*
 * Works out the folder of the face models next to the program: the executable's path is cut at its
 * last slash of either kind, or becomes "." without one.
 */
#include "host_common/face_camera/models_folder.h"

#include "engine/engine_project.h"

namespace host {

std::filesystem::path ExecutableDirectoryOf(const std::wstring& executablePath) {
  const size_t cut = executablePath.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return ".";
  return std::filesystem::path(executablePath.substr(0, cut));
}

std::filesystem::path FaceModelsFolder(const std::filesystem::path& executableDirectory) {
  return executableDirectory / "data" / engine::kAssetFolderName / "assets" / "face";
}

}  // namespace host
