// The file replace steps on POSIX systems: fdatasync, rename, and an fsync
// of the folder, without which a power cut can bring the replaced entry back.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app_core_kit/file_replace.h"

namespace app {

namespace {

int flushOpened(const char* path, int flags, int (*flush)(int)) {
  const int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = flush(fd) == 0 ? 0 : errno;
  // A file system that cannot flush this kind of file (EINVAL) keeps
  // nothing in a cache that a flush would write.
  if (error == EINVAL) error = 0;
  ::close(fd);
  return error;
}

int flushFile(const std::string& path) { return flushOpened(path.c_str(), O_WRONLY, ::fdatasync); }

int move(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int flushFolder(const std::string& folder) { return flushOpened(folder.c_str(), O_RDONLY | O_DIRECTORY, ::fsync); }

}  // namespace

FileReplaceSteps& fileReplaceSteps() {
  static FileReplaceSteps steps{flushFile, move, flushFolder};
  return steps;
}

std::string fileReplaceErrorText(int code) { return std::strerror(code); }

}  // namespace app
