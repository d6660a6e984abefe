// The Linux host loads libonnxruntime.so.1 from the program's folder on first
// use (the face analysis is the only user; linked at start, the library and
// its relocations took about 4 MiB of every idle program) and takes the base
// table from its one export.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "host_common/face/ort_handles.h"

namespace host {
namespace {

using GetApiBase = const OrtApiBase* (*)();

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string program(path, size_t(n));
  const size_t slash = program.find_last_of('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

// Kept loaded to the end of the process, like the Win32 host's DLL.
const OrtApiBase* LoadFromProgramFolder(std::string* failure) {
  const std::string library = ProgramFolder() + "libonnxruntime.so.1";
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    *failure = library + " could not be loaded: " + (why ? why : "unknown error");
    return nullptr;
  }
  auto get = reinterpret_cast<GetApiBase>(dlsym(module, "OrtGetApiBase"));
  if (!get) {
    *failure = library + " has no OrtGetApiBase";
    return nullptr;
  }
  return get();
}

}  // namespace

const OrtApiBase& OrtRuntimeBase() { return OrtRuntimeBaseLoadedOnce(&LoadFromProgramFolder); }

}  // namespace host
