#pragma once
// The operating system's steps that put a written temporary file in place of
// its target: flushing the file's data, moving it onto the target, and making
// the move itself durable, so that after a power cut the folder shows the new
// file and never brings back the one it replaced. Qt-free: the Win32 steps
// (windows/file_replace/) are cross-built and tested under Wine.

#include <string>

namespace app {

struct FileReplaceSteps {
  // Flushes the data of the closed file at `path` to disk. 0, or the system's error code.
  int (*flushFile)(const std::string& path);
  // Moves `from` onto `to` in the same folder, replacing it. 0, or the system's error code.
  int (*move)(const std::string& from, const std::string& to);
  // Flushes the entries of `folder` after a move into it. 0, or the system's error code.
  int (*flushFolder)(const std::string& folder);
};

// The platform's steps (UTF-8 paths). Tests may replace them while no write runs.
FileReplaceSteps& fileReplaceSteps();

// The system's text for an error code of the steps.
std::string fileReplaceErrorText(int code);

}  // namespace app
