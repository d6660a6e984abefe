// The names of files from messages: extensions by content type and name,
// peer names cleaned into safe Windows names, the openable copy's and the
// save dialog's names, and the types that are never opened.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ui/file_actions/file_names.h"

namespace app {
namespace {

TEST(FileNames, ExtensionsByContentTypeAndName) {
  const std::pair<const char*, const char*> mimes[] = {
      {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"}, {"application/pdf", ".pdf"}, {"text/plain", ".txt"},
      {"TEXT/PLAIN", ""},     {"text/csv", ".csv"},  {"application/rtf", ".rtf"}, {"application/x-foo", ""},
      {" image/png", ""},     {"", ""}};
  for (auto [mime, ext] : mimes) EXPECT_EQ(extFromMime(mime), ext) << mime;

  const std::pair<const char*, const char*> names[] = {
      {"report.PDF", ".pdf"}, {".profile", ""}, {"report.", ""}, {"a.tar.gz", ".gz"}, {"noext", ""}};
  for (auto [name, ext] : names) EXPECT_EQ(extFromFilename(name), ext) << name;
  EXPECT_EQ(desiredExtForOpen("photo", "image/jpeg"), ".jpg");
  EXPECT_EQ(desiredExtForOpen("x.PNG", "image/jpeg"), ".png");
}

TEST(FileNames, PeerNamesBecomeSafeWindowsNames) {
  const std::pair<QString, QString> cases[] = {
      {"  plain.txt ", "plain.txt"},
      {"a\\b/c.txt", "a_b_c.txt"},
      {QString("tab\there\x01.txt"), "tab_here_.txt"},
      {"what?<>:\"|*.doc", "what_______.doc"},
      {"trailing. . .", "trailing"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Lpt9.log", "_Lpt9.log"},
      {"COM0.txt", "COM0.txt"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"..", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sanitizeFilename(in), out) << in.toStdString();

  const QString longName = QString(400, 'x') + ".pdf";
  const QString capped = sanitizeFilename(longName);
  EXPECT_EQ(capped.size(), kMaxNameLength);
  EXPECT_TRUE(capped.endsWith("x.pdf"));

  EXPECT_EQ(lastComponentSanitized("../../etc/passwd"), "passwd");
  EXPECT_EQ(lastComponentSanitized("C:\\Users\\x\\evil.bat"), "evil.bat");
}

TEST(FileNames, PathsStayInsideTheirFolder) {
  QTemporaryDir dir;
  EXPECT_EQ(pathInsideFolder(dir.path(), "a.txt"), dir.path() + "/a.txt");
  EXPECT_THROW(pathInsideFolder(dir.path(), ".."), std::runtime_error);
  EXPECT_THROW(pathInsideFolder(dir.path(), "../x"), std::runtime_error);
  EXPECT_THROW(pathInsideFolder(dir.path(), ""), std::runtime_error);
}

TEST(FileNames, OpenableCopyAndSaveSuggestion) {
  struct Case {
    const char* name;
    const char* type;
    qint64 id;
    const char* copy;
    const char* suggestion;
  };
  const Case cases[] = {
      {"report.PDF", "application/pdf", 42, "report-42.pdf", "report.PDF"},
      {"photo", "image/jpeg", 7, "photo-7.jpg", "photo.jpg"},
      {"", "application/x-unknown", 7, "file-7", "file-7"},
      {"dir/sub\\na\x02me.txt", "text/plain", 3, "na_me-3.txt", "na_me.txt"},
      {"notes.txt", "TEXT/PLAIN", 5, "notes-5.txt", "notes.txt"},
      {"clip.bin", "video/mp4", 9, "clip-9.bin", "clip.bin"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openableCopyName(c.name, c.type, c.id), c.copy) << c.name;
    EXPECT_EQ(suggestedSaveName(c.name, c.type, c.id), c.suggestion) << c.name;
  }
}

TEST(FileNames, InstallersAndProgramsAreNeverOpened) {
  for (const char* path : {"/t/setup.exe", "/t/A.MSI", "/t/x.apk", "/t/x.dmg", "/t/x.pkg"}) {
    EXPECT_TRUE(isInstallerFile(path)) << path;
    EXPECT_TRUE(isNeverOpenedFile(path)) << path;
  }
  for (const char* path : {"/t/run.bat", "/t/run.CMD", "/t/x.ps1", "/t/x.js", "/t/x.lnk", "/t/x.url", "/t/x.reg",
                           "/t/x.jar", "/t/x.msix", "/t/x.appinstaller", "/t/disk.iso", "/t/disk.vhdx", "/t/x.hta"}) {
    EXPECT_FALSE(isInstallerFile(path)) << path;
    EXPECT_TRUE(isNeverOpenedFile(path)) << path;
  }
  for (const char* path : {"/t/report.pdf", "/t/photo.jpg", "/t/exe", "/t/notes.txt"})
    EXPECT_FALSE(isNeverOpenedFile(path)) << path;
}

}  // namespace
}  // namespace app
