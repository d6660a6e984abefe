// The face camera's platform facts on Linux: the temporary folder, the local
// time of day, the kernel's thread id and the executable's folder.
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

#include "host_common/face_camera/face_camera_log.h"
#include "host_common/face_camera/models_folder.h"

namespace host {

std::optional<std::filesystem::path> FaceCameraTempFolder() {
  std::error_code error;
  auto folder = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  return folder;
}

LocalTimeOfDay LocalTimeNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return {static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
          static_cast<unsigned>(local.tm_sec), static_cast<unsigned>(now.tv_usec / 1000)};
}

unsigned long CurrentThreadNumber() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return ".";
  return exe.parent_path();
}

}  // namespace host
