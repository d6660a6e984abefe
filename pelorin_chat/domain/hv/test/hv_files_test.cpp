// Names and paths of the files exchanged with the companion.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "domain/hv/hv_files.h"

namespace app {
namespace {

// Names may come from another system, so both slash kinds separate folders and Windows' rules hold
// on each platform. Device names are reserved even with an extension (con.txt), but COM10 is not
// one, and a name with nothing left becomes "file".
TEST(HvFiles, SafeNamesAreSafeOnWindowsToo) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
      {QStringLiteral("  a/b\\c.pdf "), QStringLiteral("c.pdf")},
      {QStringLiteral("x:stream.txt"), QStringLiteral("x_stream.txt")},
      {QStringLiteral("w*h?a\"t<i>s|.txt"), QStringLiteral("w_h_a_t_i_s_.txt")},
      {QStringLiteral("tab\there.txt"), QStringLiteral("tab_here.txt")},
      {QStringLiteral("trailing. . "), QStringLiteral("trailing")},
      {QStringLiteral("CON"), QStringLiteral("_CON")},
      {QStringLiteral("con.txt"), QStringLiteral("_con.txt")},
      {QStringLiteral("LPT9.log"), QStringLiteral("_LPT9.log")},
      {QStringLiteral("COM10.txt"), QStringLiteral("COM10.txt")},
      {QStringLiteral("console.txt"), QStringLiteral("console.txt")},
      {QStringLiteral(""), QStringLiteral("file")},
      {QStringLiteral("dir/"), QStringLiteral("file")},
      {QStringLiteral("..."), QStringLiteral("file")},
  };
  for (const auto& [name, safe] : cases) {
    // Adds the input to a failure's message. EXPECT lets the loop go on, so one run shows each
    // case that fails.
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(hvSafeUploadBasename(name), safe);
  }
  // 304 characters in all. The cut to 180 must come out of the stem, leaving 176 before ".pdf", or
  // the file would lose its type.
  const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".pdf");
  EXPECT_EQ(hvSafeUploadBasename(longName).size(), 180);
  EXPECT_TRUE(hvSafeUploadBasename(longName).endsWith(QStringLiteral(".pdf")));
  // The container ending is cut (any case), then the same rules apply.
  EXPECT_EQ(hvSafeHvfBasename(QStringLiteral("Report.PDF.HVF ")), "Report.PDF");
  // The reserved-name check has to run after the ending is cut: "nul.hvf" becomes "nul", and then
  // "_nul".
  EXPECT_EQ(hvSafeHvfBasename(QStringLiteral("nul.hvf")), "_nul");
  EXPECT_EQ(hvSafeHvfBasename(QStringLiteral(".hvf")), "file");
}

TEST(HvFiles, StagingExtensions) {
  // The name is made safe first, so the extension comes from "c.pdf" and not from the folders
  // before it.
  EXPECT_EQ(hvStagingExtension(hvSafeHvfBasename(QStringLiteral("a/b\\c.pdf"))), ".pdf");
  EXPECT_EQ(hvStagingExtension(QStringLiteral("Photo.JPG")), ".jpg");
  // Eight characters after the dot are the longest extension kept; the ninth on the next line
  // gives none, and neither does one with a hyphen.
  EXPECT_EQ(hvStagingExtension(QStringLiteral("x.abcdefgh")), ".abcdefgh");
  EXPECT_EQ(hvStagingExtension(QStringLiteral("x.abcdefghi")), "");
  EXPECT_EQ(hvStagingExtension(QStringLiteral("x.tar-gz")), "");
  EXPECT_EQ(hvStagingExtension(QStringLiteral("noext")), "");
}

TEST(HvFiles, UploadNames) {
  // The number and underscore before the file's own name are not part of the upload name:
  // "1712345_report.pdf" counts as "report.pdf".
  const QString path = QStringLiteral("/out/c1/1712345_report.pdf");
  EXPECT_EQ(hvUploadName(QStringLiteral("report.pdf"), path), "report.pdf");
  EXPECT_EQ(hvUploadName(QStringLiteral("report"), path), "report.pdf");
  EXPECT_EQ(hvUploadName(QString(), path), "report.pdf");
  EXPECT_EQ(hvUploadName(QStringLiteral(" Report.PDF "), path), "Report.PDF");
  // The path decides the extension: "report.txt" turns into "report.pdf". The line above shows
  // that a difference in case alone leaves the given name as it is.
  EXPECT_EQ(hvUploadName(QStringLiteral("report.txt"), path), "report.pdf");
  EXPECT_EQ(hvUploadName(QStringLiteral("CON.pdf"), path), "_CON.pdf");
  EXPECT_EQ(hvUploadName(QStringLiteral("x.hvf"), QStringLiteral("C:\\out\\42_a:b.hvf")), "x.hvf");
}

TEST(HvFiles, ContentTypesByExtension) {
  EXPECT_EQ(hvContentTypeForName(QStringLiteral("a.pdf")), "application/pdf");
  EXPECT_EQ(hvContentTypeForName(QStringLiteral("a.PNG")), "image/png");
  EXPECT_EQ(hvContentTypeForName(QStringLiteral("noext")), "application/octet-stream");
  // An unknown extension gets the same general type as a missing one, so a caller always has a
  // type to send.
  EXPECT_EQ(hvContentTypeForName(QStringLiteral("a.zzqqxx")), "application/octet-stream");
}

TEST(HvFiles, OnlyRegularLocalFilesAreAcceptedFromTheCompanion) {
  QTemporaryDir dir;
  // The file closes when the lambda returns, so its bytes are on disk before a check reads them.
  // EXPECT is used because ASSERT needs a function returning void.
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  const QString box = write(QStringLiteral("box.hvf"), "HVF1\nrest");
  const QString upper = write(QStringLiteral("BOX2.HVF"), "HVF1\nrest");
  // Right first bytes but the wrong ending, while fake.hvf is the reverse. Together they show that
  // a container needs both.
  const QString plain = write(QStringLiteral("notes.txt"), "HVF1\nplain");
  const QString fake = write(QStringLiteral("fake.hvf"), "not a container");
  const QString link = dir.filePath(QStringLiteral("link.hvf"));
  // Asserted, because without the link its cases would be refused merely as missing files and
  // prove nothing about links.
  ASSERT_TRUE(QFile::link(box, link));
  const QString linkToOther = dir.filePath(QStringLiteral("other.hvf"));
  ASSERT_TRUE(QFile::link(plain, linkToOther));
  // A folder whose name ends like a container, to show that the name alone doesn't make it a file.
  QDir(dir.path()).mkdir(QStringLiteral("folder.hvf"));
  struct Case {
    QString path;
    HvPeerFileKind kind;
    bool accepted;
  } cases[] = {
      {box, HvPeerFileKind::container, true},
      {upper, HvPeerFileKind::container, true},
      {plain, HvPeerFileKind::plain, true},
      {plain, HvPeerFileKind::container, false},
      {fake, HvPeerFileKind::container, false},
      {link, HvPeerFileKind::container, false},
      {link, HvPeerFileKind::plain, false},
      {linkToOther, HvPeerFileKind::container, false},
      {dir.filePath(QStringLiteral("folder.hvf")), HvPeerFileKind::plain, false},
      {dir.filePath(QStringLiteral("missing.hvf")), HvPeerFileKind::container, false},
      {QStringLiteral("/dev/null"), HvPeerFileKind::plain, false},
      {QStringLiteral("\\\\server\\share\\box.hvf"), HvPeerFileKind::container, false},
      {QStringLiteral("//server/share/box.hvf"), HvPeerFileKind::container, false},
      {QStringLiteral("\\\\.\\PhysicalDrive0"), HvPeerFileKind::plain, false},
      {QStringLiteral("box.hvf"), HvPeerFileKind::container, false},
      {QString(), HvPeerFileKind::plain, false},
  };
  // Links are refused for both kinds, even when the target itself would pass. Network shares are
  // refused with either slash style, as are device paths.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(hvAcceptedPeerFile(c.path, c.kind).has_value(), c.accepted);
  }
  // The answer is the resolved path, without the "./". It is compared with the canonical path
  // because the temporary folder may itself be reached through a link.
  EXPECT_EQ(hvAcceptedPeerFile(dir.filePath(QStringLiteral("./box.hvf")), HvPeerFileKind::container),
            QFileInfo(box).canonicalFilePath());
}

TEST(HvFiles, UserOnlyFolders) {
  QTemporaryDir dir;
  // Neither "a" nor "b" exists yet, so the call has to create the parents as well.
  const QString made = dir.filePath(QStringLiteral("a/b/exchange"));
  ASSERT_TRUE(hvMakeUserOnlyFolder(made));
  ASSERT_TRUE(QFileInfo(made).isDir());
  const QString existing = dir.filePath(QStringLiteral("open"));
  QDir().mkpath(existing);
  // Opens the folder to other users first; otherwise the check below could pass without the call
  // having tightened an existing folder.
  QFile::setPermissions(existing, QFile::permissions(existing) | QFile::ReadOther | QFile::ExeOther);
  ASSERT_TRUE(hvMakeUserOnlyFolder(existing));
#ifndef _WIN32
  // Left out on Windows, where Qt doesn't read NTFS permissions by default and these bits would
  // say nothing about access.
  for (const QString& folder : {made, existing}) {
    // Any group or other bit left makes the result non-zero: mode 0755 would leave 0055, while
    // 0700 gives 0. The owner's bits are not compared.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              0);
  }
#endif
}

}  // namespace
}  // namespace app
