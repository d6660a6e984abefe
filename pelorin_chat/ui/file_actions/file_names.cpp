/*
 * Builds file names and extensions from a peer's file name and content type.
 * lastComponentSanitized first cuts off the folders and sanitizeFilename cleans what is left;
 * openableCopyName and suggestedSaveName then add the upload id or an extension to that result.
 * pathInsideFolder joins a cleaned name to a folder and checks where the path ends up. The code
 * keeps no state beyond constant lookup tables.
 */
#include "ui/file_actions/file_names.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <stdexcept>

#include "app_ui_kit/files/file_helpers.h"

namespace app {

QString extFromMime(const QString& mime) {
  static const QHash<QString, QString> table = {
      {"image/jpeg", ".jpg"},
      {"image/jpg", ".jpg"},
      {"image/png", ".png"},
      {"image/gif", ".gif"},
      {"image/webp", ".webp"},
      {"image/heic", ".heic"},
      {"image/heif", ".heif"},
      {"image/bmp", ".bmp"},
      {"image/tiff", ".tiff"},
      {"image/svg+xml", ".svg"},
      {"video/mp4", ".mp4"},
      {"video/quicktime", ".mov"},
      {"video/webm", ".webm"},
      {"video/x-matroska", ".mkv"},
      {"video/3gpp", ".3gp"},
      {"video/x-msvideo", ".avi"},
      {"video/mpeg", ".mpeg"},
      {"application/pdf", ".pdf"},
      {"application/epub+zip", ".epub"},
      {"application/zip", ".zip"},
      {"application/json", ".json"},
      {"application/xml", ".xml"},
      {"text/xml", ".xml"},
      {"application/msword", ".doc"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
      {"application/vnd.ms-excel", ".xls"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
      {"application/vnd.ms-powerpoint", ".ppt"},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
      {"text/csv", ".csv"},
      {"text/html", ".html"},
      {"text/markdown", ".md"},
      {"text/rtf", ".rtf"},
      {"application/rtf", ".rtf"},
  };
  if (const auto it = table.constFind(mime); it != table.constEnd()) return *it;
  // Comes after the table so that text/csv keeps ".csv", while a text type without an entry, such
  // as text/plain, becomes ".txt".
  if (mime.startsWith(QLatin1String("text/"))) return QStringLiteral(".txt");
  return {};
}

QString extFromFilename(const QString& name) { return kit::windowsFileExtension(name); }

QString desiredExtForOpen(const QString& name, const QString& mime) {
  const QString own = extFromFilename(lastComponentSanitized(name));
  return own.isEmpty() ? extFromMime(mime) : own;
}

QString windowsPath(const QString& path) {
  const QString name = kit::windowsFileName(path);
  if (name.isEmpty()) return path;
  // Without a separator both searches give -1, so left(0) is empty and the result is the name
  // alone.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.left(cut + 1) + name;
}

namespace {

// Compares without regard to case or extension: "con .txt" has the stem "CON" and matches. COM and
// LPT need exactly one digit from 1 to 9, so "COM1.log" matches but "COM0" and "COM10" do not.
bool isDeviceName(const QString& name) {
  // The part before the first dot, without trailing blanks, names the device.
  QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
  while (stem.endsWith(QLatin1Char(' '))) stem.chop(1);
  static const QSet<QString> plain = {"CON", "PRN", "AUX", "NUL"};
  if (plain.contains(stem)) return true;
  return stem.size() == 4 && (stem.startsWith("COM") || stem.startsWith("LPT")) && stem[3] >= QLatin1Char('1') &&
         stem[3] <= QLatin1Char('9');
}

}  // namespace

QString sanitizeFilename(const QString& name) {
  QString out = name.trimmed();
  if (out.isEmpty()) return out;
  static const QString unsafe = QStringLiteral("\\/<>:\"|?*");
  for (QChar& c : out) {
    if (c.unicode() < 0x20 || unsafe.contains(c)) c = QLatin1Char('_');
  }
  while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))) out.chop(1);
  // A name made only of dots, such as "..", ends here as empty, so a reference to the parent
  // folder does not survive the cleaning.
  if (out.isEmpty()) return out;
  // Done before the length check so that the added "_" counts towards the limit.
  if (isDeviceName(out)) out.prepend(QLatin1Char('_'));
  if (out.size() > kMaxNameLength) {
    QString ext = extFromFilename(out);
    // An ending longer than 16 units is treated as part of the stem, otherwise it could use up the
    // whole limit.
    if (ext.size() > 16) ext.clear();
    ext = out.right(ext.size());  // the extension as written
    // A 200-unit name ending in ".JPG" keeps 146 units of stem and the 4 of the extension, 150 in
    // all.
    QString stem = out.left(kMaxNameLength - ext.size());
    // The cut may fall inside a surrogate pair, and the half left over would not be a valid
    // character. It may also leave a dot or blank at the end, which goes next.
    if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    while (!stem.isEmpty() && (stem.endsWith(QLatin1Char('.')) || stem.endsWith(QLatin1Char(' ')))) stem.chop(1);
    out = stem + ext;
  }
  return out;
}

QString lastComponentSanitized(const QString& name) {
  const QString trimmed = name.trimmed();
  // The folders must go before the cleaning, which would turn the separators into "_".
  // "docs\a/b.pdf" gives "b.pdf", "docs/" gives an empty name, and without a separator cut + 1 is
  // 0 and the whole name stays.
  const int cut = std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
  return sanitizeFilename(trimmed.mid(cut + 1));
}

QString pathInsideFolder(const QString& folder, const QString& cleanedName) {
  const QString base = QDir::cleanPath(folder);
  const QString path = QDir::cleanPath(base + QLatin1Char('/') + cleanedName);
  // cleanPath has resolved any ".." by now, so the parent shows where the file would land. For the
  // folder "/tmp/x", "../a" becomes "/tmp/a" and throws; "sub/a" throws as well, since only direct
  // children are accepted.
  if (cleanedName.isEmpty() || QFileInfo(path).absolutePath() != QFileInfo(base).absoluteFilePath())
    throw std::runtime_error("file name leaves its folder");
  return path;
}

bool isInstallerFile(const QString& path) {
  static const QSet<QString> installers = {".apk", ".exe", ".msi", ".dmg", ".pkg"};
  return installers.contains(extFromFilename(path));
}

bool isNeverOpenedFile(const QString& path) {
  // A ":" in the name makes Windows read a stream of another file (or a
  // drive's folder): not a name this program makes, and never opened.
  const QString name = kit::windowsFileName(path);
  return name.contains(QLatin1Char(':')) || isInstallerFile(path) || kit::isProgramExtension(extFromFilename(name));
}

// The upload id keeps equal names from different messages apart: "a.jpg" with id 7 becomes
// "a-7.jpg". The name's own extension wins over the content type, so the last step only acts on a
// name without one: "scan" as application/pdf becomes "scan-7.pdf".
QString openableCopyName(const QString& metaFileName, const QString& contentType, qint64 uploadId) {
  const QString desired = desiredExtForOpen(metaFileName, contentType);
  QString name = lastComponentSanitized(metaFileName);
  if (name.isEmpty()) name = QStringLiteral("file");
  const QString ext = extFromFilename(name);
  // ext is lower-cased, so only its length is used here; "A.JPG" comes out as "A-7.jpg".
  const QString stem = name.left(name.size() - ext.size());
  QString out = stem + QLatin1Char('-') + QString::number(uploadId) + ext;
  if (!desired.isEmpty() && desired != ext) out += desired;
  return out;
}

// An empty name with id 7 and image/png gives "file-7.png". A name that has an extension keeps it
// even when the content type disagrees, and an unknown type adds nothing.
QString suggestedSaveName(const QString& metaFileName, const QString& contentType, qint64 uploadId) {
  const QString desired = desiredExtForOpen(metaFileName, contentType);
  QString name = lastComponentSanitized(metaFileName);
  if (name.isEmpty()) name = QStringLiteral("file-") + QString::number(uploadId);
  if (extFromFilename(name).isEmpty()) name += desired;
  return name;
}

}  // namespace app
