// The names of files from messages: extensions by content type and name,
// peer names cleaned into safe Windows names, the openable copy's and the
// save dialog's names, and the types that are never opened.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ui/file_actions/file_names.h"

namespace app {
namespace {

// Content types are matched exactly: capitals or a leading space give no extension. Extensions
// taken from names are lowercased instead.
TEST(FileNames, ExtensionsByContentTypeAndName) {
  const std::pair<const char*, const char*> mimes[] = {
      {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"}, {"application/pdf", ".pdf"}, {"text/plain", ".txt"},
      {"TEXT/PLAIN", ""},     {"text/csv", ".csv"},  {"application/rtf", ".rtf"}, {"application/x-foo", ""},
      {" image/png", ""},     {"", ""}};
  for (auto [mime, ext] : mimes) EXPECT_EQ(extFromMime(mime), ext) << mime;

  // Only the part after the last dot counts, so a.tar.gz gives .gz; a leading dot or a trailing
  // one starts no extension.
  const std::pair<const char*, const char*> names[] = {
      {"report.PDF", ".pdf"}, {".profile", ""}, {"report.", ""}, {"a.tar.gz", ".gz"}, {"noext", ""}};
  for (auto [name, ext] : names) EXPECT_EQ(extFromFilename(name), ext) << name;
  // The name's own extension wins over the content type, so x.PNG sent as image/jpeg stays .png;
  // the type only fills in when the name has none.
  EXPECT_EQ(desiredExtForOpen("photo", "image/jpeg"), ".jpg");
  EXPECT_EQ(desiredExtForOpen("x.PNG", "image/jpeg"), ".png");
}

// Each forbidden character becomes one underscore, so the seven in the "what" case give seven.
// Device names are matched without regard to case and also before an extension, but only whole:
// con.txt is prefixed, CONSOLE.txt is not.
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
  // The name is 404 characters long; the cut is made in the base, so the extension survives and
  // the total is exactly the limit.
  EXPECT_EQ(capped.size(), kMaxNameLength);
  EXPECT_TRUE(capped.endsWith("x.pdf"));

  // The folders are dropped before cleaning, whereas sanitizeFilename alone would turn the
  // separators into underscores and keep every part.
  EXPECT_EQ(lastComponentSanitized("../../etc/passwd"), "passwd");
  EXPECT_EQ(lastComponentSanitized("C:\\Users\\x\\evil.bat"), "evil.bat");
}

// Names that would leave the folder, or name the folder itself as the empty one does, are refused
// with an exception and not repaired.
TEST(FileNames, PathsStayInsideTheirFolder) {
  QTemporaryDir dir;
  EXPECT_EQ(pathInsideFolder(dir.path(), "a.txt"), dir.path() + "/a.txt");
  EXPECT_THROW(pathInsideFolder(dir.path(), ".."), std::runtime_error);
  EXPECT_THROW(pathInsideFolder(dir.path(), "../x"), std::runtime_error);
  EXPECT_THROW(pathInsideFolder(dir.path(), ""), std::runtime_error);
}

// The copy carries the upload id before its extension, so equal names from different messages do
// not collide: report.PDF of upload 42 becomes report-42.pdf. The save suggestion keeps the name's
// spelling and uses the id only when there is no name, as in file-7.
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

// Windows drops dots and spaces at the end of a name, so "x.exe. . " is a program there. The last
// extension after that trimming decides, which is why report.exe.pdf may be opened.
TEST(FileNames, HostileNamesAreReadAsWindowsReadsThem) {
  struct Case {
    const char* name;
    const char* copy;  // the openable copy of upload 7, content type application/pdf
    bool neverOpened;  // of the name itself, and of its copy
  };
  const Case cases[] = {
      {"x.exe ", "x-7.exe", true},
      {"x.exe.", "x-7.exe", true},
      {"x.exe. . ", "x-7.exe", true},
      {"x.EXE", "x-7.exe", true},
      {"Report.Pdf.Exe", "Report.Pdf-7.exe", true},
      {"photo.jpg.scr ", "photo.jpg-7.scr", true},
      {"notes.txt.lnk.", "notes.txt-7.lnk", true},
      {"CON.exe", "_CON-7.exe", true},
      {"nul ", "_nul-7.pdf", false},
      {"aux.pdf", "_aux-7.pdf", false},
      {"report.exe.pdf", "report.exe-7.pdf", false},
      {"report.pdf ", "report-7.pdf", false},
  };
  for (const Case& c : cases) {
    const QString copy = openableCopyName(c.name, "application/pdf", 7);
    EXPECT_EQ(copy, c.copy) << c.name;
    EXPECT_EQ(isNeverOpenedFile(QStringLiteral("/t/") + c.name), c.neverOpened) << c.name;
    // Cleaning must not change the verdict: a name that is never opened may not turn into a copy
    // that is.
    EXPECT_EQ(isNeverOpenedFile("/t/" + copy), c.neverOpened) << c.name;
    EXPECT_EQ(windowsPath("/t/" + copy), "/t/" + copy) << c.name;  // the copy is named as Windows will name it
  }
  // A stream of another file: the name itself is never opened, and its copy
  // (":" cleaned away) names a plain file of an unknown type.
  for (const char* name : {"x.exe:stream", "x.exe::$DATA", "C:evil.exe", "x.txt:evil.exe"})
    EXPECT_TRUE(isNeverOpenedFile(QStringLiteral("/t/") + name)) << name;
  // The extension here is everything after the last dot, "exe:stream"; its colon becomes an
  // underscore, so the id lands before ".exe_stream".
  EXPECT_EQ(openableCopyName("x.exe:stream", "application/pdf", 7), "x-7.exe_stream");
  EXPECT_EQ(openableCopyName("x.exe::$DATA", "application/pdf", 7), "x-7.exe__$data");
  // The save dialog's answer is read the same way.
  EXPECT_EQ(windowsPath("/d/setup.exe . "), "/d/setup.exe");
  EXPECT_EQ(windowsPath("C:\\d\\setup.exe."), "C:\\d\\setup.exe");
  // A name made only of dots is left as it is, since trimming it would leave nothing but the
  // folder.
  EXPECT_EQ(windowsPath("/d/..."), "/d/...");
  EXPECT_EQ(suggestedSaveName("x.exe ", "application/pdf", 7), "x.exe");
}

// Installers are a subset of the never opened files: the first list must satisfy both checks, the
// second only the wider one. A file named just "exe" has no extension and is not blocked.
TEST(FileNames, InstallersAndProgramsAreNeverOpened) {
  for (const char* path : {"/t/setup.exe", "/t/A.MSI", "/t/x.apk", "/t/x.dmg", "/t/x.pkg"}) {
    EXPECT_TRUE(isInstallerFile(path)) << path;
    EXPECT_TRUE(isNeverOpenedFile(path)) << path;
  }
  for (const char* path : {"/t/run.bat", "/t/run.CMD", "/t/x.ps1", "/t/x.js", "/t/x.lnk", "/t/x.url", "/t/x.reg",
                           "/t/x.jar", "/t/x.msix", "/t/x.appinstaller", "/t/disk.iso", "/t/disk.vhdx", "/t/x.hta",
                           // Help, patch, shell command, setup and module kinds, and the shell's link files.
                           "/t/x.chm", "/t/x.msp", "/t/x.scf", "/t/x.inf", "/t/x.psm1", "/t/x.settingcontent-ms",
                           "/t/x.appref-ms", "/t/x.library-ms", "/t/x.search-ms", "/t/x.gadget", "/t/x.ws",
                           "/t/x.xll", "/t/x.diagcab", "/t/x.jnlp", "/t/x.website", "/t/x.cpl", "/t/x.msc",
                           "/t/x.wsf", "/t/x.scr", "/t/x.pif", "/t/x.cer", "/t/x.mde", "/t/x.msu"}) {
    EXPECT_FALSE(isInstallerFile(path)) << path;
    EXPECT_TRUE(isNeverOpenedFile(path)) << path;
  }
  for (const char* path : {"/t/report.pdf", "/t/photo.jpg", "/t/exe", "/t/notes.txt"})
    EXPECT_FALSE(isNeverOpenedFile(path)) << path;
}

}  // namespace
}  // namespace app
