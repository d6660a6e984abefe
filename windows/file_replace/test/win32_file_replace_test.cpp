// The Win32 file replace steps on real files: the write-through move
// replaces an existing target, a failed move leaves it alone, and a flushed
// file keeps its content.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app_core_kit/file_replace.h"

using app::fileReplaceSteps;

namespace {

// Gives each test a temporary folder with a target path; the files themselves are written by the
// tests.
class Win32FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    ASSERT_GT(::GetTempPathA(MAX_PATH, base), 0u);
    // The process id keeps test processes running at the same time out of each other's folder.
    folder = std::string(base) + "pelorin-replace-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    // A name outside ASCII: the steps take UTF-8.
    target = folder + "\\state \xc3\xa9t\xc3\xa9.json";
  }
  // The files go first, because RemoveDirectoryA removes only an empty folder.
  void TearDown() override {
    ::DeleteFileW(wide(target).c_str());
    ::DeleteFileA((folder + "\\next.tmp").c_str());
    ::RemoveDirectoryA(folder.c_str());
  }
  static std::wstring wide(const std::string& utf8) {
    // UTF-16 never needs more units than UTF-8 has bytes, so this size is enough; "\xc3\xa9" is 2
    // bytes but 1 unit, and the resize cuts the rest.
    std::wstring out(utf8.size(), L'\0');
    out.resize(size_t(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), int(out.size()))));
    return out;
  }
  static void put(const std::string& path, const std::string& text) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A fatal assertion here returns from this helper only, so the calling test still runs on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    ::CloseHandle(file);
  }
  static std::string read(const std::string& path) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Absence comes back as text, so a test can compare it like any content.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    // At most 256 bytes are read, which covers the short texts used here.
    char buffer[256];
    DWORD got = 0;
    ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    ::CloseHandle(file);
    return std::string(buffer, got);
  }

  std::string folder;
  std::string target;
};

}  // namespace

TEST_F(Win32FileReplaceTest, FlushedFileReplacesTheTargetAndTheFolderNeedsNoFlush) {
  put(target, "previous");
  const std::string next = folder + "\\next.tmp";
  put(next, "new content");
  EXPECT_EQ(fileReplaceSteps().flushFile(next), 0);
  EXPECT_EQ(fileReplaceSteps().move(next, target), 0);
  EXPECT_EQ(read(target), "new content");
  // The move takes the source name away, unlike a copy.
  EXPECT_EQ(read(next), "<missing>");
  EXPECT_EQ(fileReplaceSteps().flushFolder(folder), 0);
}

TEST_F(Win32FileReplaceTest, FailedStepsGiveTheSystemErrorAndLeaveTheTarget) {
  put(target, "previous");
  const std::string missing = folder + "\\missing.tmp";
  const int moveError = fileReplaceSteps().move(missing, target);
  // The folder exists and only the file is absent, hence this code and not ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(moveError, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(app::fileReplaceErrorText(moveError).empty());
  EXPECT_EQ(fileReplaceSteps().flushFile(missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(read(target), "previous");
}
