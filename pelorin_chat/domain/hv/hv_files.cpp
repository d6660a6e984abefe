/*
 * Cleans file names, picks the name and content type of an upload, checks a path offered by a peer
 * and makes a folder for the user alone. Names pass through one chain: lastComponent cuts the
 * folders off, safeChars replaces characters, and finish supplies a fallback, marks device names
 * and caps the length. The path check returns the resolved path, and that is the one to open
 * afterwards.
 */
#include "domain/hv/hv_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>
#include <filesystem>

namespace app {

namespace {

constexpr qsizetype kNameCap = 180;
const QByteArray kContainerMagic = QByteArrayLiteral("HVF1");

QString lastComponent(const QString& name) {
  // Both separators count on each platform. Without one, both searches give -1 and the whole name
  // is kept.
  const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  return name.mid(cut + 1);
}

bool isDeviceName(const QString& name) {
  static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$"),
                                         QRegularExpression::CaseInsensitiveOption);
  // Windows reserves these names with an extension too, so the part before the first dot decides:
  // "con.tar.gz" is a device name, "console.txt" is not.
  const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed();
  return device.match(stem).hasMatch();
}

// The characters replaced, the Windows rules applied; may be empty.
QString safeChars(const QString& name) {
  static const QString reserved = QStringLiteral(":*?\"<>|/\\");
  QString out = name;
  for (QChar& c : out) {
    if (c.unicode() < 32 || reserved.contains(c)) c = QLatin1Char('_');
  }
  while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace())) out.chop(1);
  // Trailing dots and blanks are cut because Windows drops them itself, and the file would then
  // have another name than the one recorded.
  return out;
}

QString finish(QString name) {
  if (name.isEmpty()) return QStringLiteral("file");
  // Done before the cap, so the added character counts towards the 180.
  if (isDeviceName(name)) name.prepend(QLatin1Char('_'));
  if (name.size() > kNameCap) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A 200-character name ending in ".pdf" keeps its first 176 characters plus the extension. An
    // ending of more than 16 characters, dot included, is cut like the rest of the name.
    const QString ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    name = name.left(kNameCap - ext.size()) + ext;
  }
  return name;
}

QString extensionOf(const QString& name) {
  // A dot in first place starts no extension, so ".profile" has none.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.mid(dot) : QString();
}

std::filesystem::path fsPath(const QString& path) {
#ifdef _WIN32
  // Wide text keeps characters that a narrow string could lose in the system's code page.
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool isUncOrDevicePath(const QString& path) {
  // \\server\share, \\.\device, \\?\ and their slash forms.
  return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//")) ||
         path.startsWith(QLatin1String("\\/")) || path.startsWith(QLatin1String("/\\"));
}

}  // namespace

QString hvSafeUploadBasename(const QString& name) { return finish(safeChars(lastComponent(name.trimmed()))); }

QString hvSafeHvfBasename(const QString& name) {
  QString safe = safeChars(lastComponent(name.trimmed()));
  // Cleaned again because the cut can expose a trailing dot or blank: "report .hvf" becomes
  // "report".
  if (safe.toLower().endsWith(QLatin1String(".hvf"))) safe = safeChars(safe.chopped(4));
  return finish(safe);
}

QString hvStagingExtension(const QString& safeName) {
  static const QRegularExpression kept(QStringLiteral("^\\.[a-z0-9]{1,8}$"));
  const QString ext = extensionOf(safeName).toLower();
  return kept.match(ext).hasMatch() ? ext : QString();
}

QString hvUploadName(const QString& answerName, const QString& answerPath) {
  static const QRegularExpression digitsPrefix(QStringLiteral("^\\d+_"));
  QString pathName = lastComponent(answerPath);
  pathName.remove(digitsPrefix);
  const QString wanted = answerName.trimmed();
  const QString wantedExt = extensionOf(wanted);
  // The given name wins only if its extension agrees with the path's. For "/tmp/123_report.pdf",
  // "Summary.PDF" is used, while "Summary.docx" or "Summary" gives way to "report.pdf".
  const bool useWanted = !wanted.isEmpty() && !wantedExt.isEmpty() &&
                         wantedExt.compare(extensionOf(pathName), Qt::CaseInsensitive) == 0;
  return hvSafeUploadBasename(useWanted ? wanted : pathName);
}

QString hvContentTypeForName(const QString& name) {
  static const QMimeDatabase mimes;
  // The MIME database also knows whole names such as "Makefile"; without an extension they count
  // as unknown here.
  if (extensionOf(name).isEmpty()) return QStringLiteral("application/octet-stream");
  const QList<QMimeType> types = mimes.mimeTypesForFileName(name);
  if (types.isEmpty() || types.first().isDefault()) return QStringLiteral("application/octet-stream");
  return types.first().name();
}

std::optional<QString> hvAcceptedPeerFile(const QString& path, HvPeerFileKind kind) {
  // Network forms are refused before the file system is asked, since on Windows a mere look at
  // such a path can contact the server.
  if (path.isEmpty() || isUncOrDevicePath(path) || !QFileInfo(path).isAbsolute()) return std::nullopt;
  std::error_code error;
  // Does not follow a link in last place, so a link is refused even when it leads to a regular
  // file.
  const auto status = std::filesystem::symlink_status(fsPath(path), error);
  if (error || status.type() != std::filesystem::file_type::regular) return std::nullopt;
  const QString real = QFileInfo(path).canonicalFilePath();
  // Resolving links in the folders above can lead somewhere else entirely, so the path tests are
  // repeated on the result. It is empty if the file has vanished.
  if (real.isEmpty() || isUncOrDevicePath(real) || isDeviceName(QFileInfo(real).fileName())) return std::nullopt;
  // The resolved file must be a regular one too (a link or junction further up).
  const auto realStatus = std::filesystem::status(fsPath(real), error);
  if (error || realStatus.type() != std::filesystem::file_type::regular) return std::nullopt;
  if (kind == HvPeerFileKind::container) {
    if (!QFileInfo(real).fileName().toLower().endsWith(QLatin1String(".hvf"))) return std::nullopt;
    QFile file(real);
    // A file shorter than the mark gives fewer bytes and is refused too.
    if (!file.open(QIODevice::ReadOnly) || file.read(kContainerMagic.size()) != kContainerMagic) return std::nullopt;
  }
  return real;
}

bool hvMakeUserOnlyFolder(const QString& folder) {
  constexpr QFileDevice::Permissions kOwner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  QDir dir;
  // Another process may create the folder after this test; mkdir then fails, and the second exists
  // call accepts the folder.
  if (!dir.exists(folder)) {
    const QFileInfo info(folder);
    // Missing parents get the usual permissions; the owner-only ones apply to the last folder.
    if (!dir.mkpath(info.absolutePath())) return false;
    // Created with an owner-only access list (on Windows too).
    if (!dir.mkdir(info.absoluteFilePath(), kOwner) && !dir.exists(folder)) return false;
  }
  // Also reaches a folder that existed before and may have been open to others.
  QFile::setPermissions(folder, kOwner);
  return true;
}

}  // namespace app
