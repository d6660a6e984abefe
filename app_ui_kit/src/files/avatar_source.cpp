#include "app_ui_kit/files/avatar_source.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kit {

namespace {

// "C:" and the like: a Windows drive letter.
bool startsWithDrive(const QString& p) { return p.size() >= 2 && p.at(1) == u':' && p.at(0).isLetter(); }

// An absolute path of this system's own form, with forward slashes.
bool absoluteLocal(const QString& p) {
#ifdef Q_OS_WIN
  return startsWithDrive(p) && p.size() >= 3 && p.at(2) == u'/';
#else
  return p.startsWith(u'/') && !p.startsWith(QStringLiteral("//"));
#endif
}

// A Windows device name as a file name (CON, NUL, COM1, LPT9, ...), with any extension.
bool deviceName(const QString& path) {
  static const QRegularExpression devices(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9]|conin\\$|conout\\$)(\\..*)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QString name = path.section(u'/', -1).trimmed();
  return devices.match(name).hasMatch();
}

bool insideFolder(const QString& path, const QString& folder) {
  if (folder.isEmpty()) return false;
  QString root = QDir::cleanPath(QDir::fromNativeSeparators(folder));
  if (!root.endsWith(u'/')) root += u'/';
#ifdef Q_OS_WIN
  return path.startsWith(root, Qt::CaseInsensitive);
#else
  return path.startsWith(root);
#endif
}

}  // namespace

AvatarSource avatarSourceFor(const QString& url, const QStringList& ownFolders) {
  const QString u = url.trimmed();
  if (u.isEmpty()) return {};
  if (u.startsWith(QStringLiteral("http://")) || u.startsWith(QStringLiteral("https://"))) {
    return {AvatarSourceKind::network, u};
  }
  // Network shares and device paths in either slash form.
  const QString slashed = QDir::fromNativeSeparators(u);
  if (slashed.startsWith(QStringLiteral("//"))) return {};
  if (u.contains(QChar(0))) return {};
  // Any scheme but a drive letter ("ftp:", "file:", "smb:") is no local path.
  const qsizetype colon = slashed.indexOf(u':');
  if (colon >= 0 && !(colon == 1 && startsWithDrive(slashed))) return {};
  if (colon == 1 && slashed.indexOf(u':', 2) >= 0) return {};  // alternate data streams
  if (!absoluteLocal(slashed)) return {};
  const QString cleaned = QDir::cleanPath(slashed);
  if (deviceName(cleaned)) return {};
  for (const QString& folder : ownFolders) {
    if (insideFolder(cleaned, folder)) return {AvatarSourceKind::localFile, cleaned};
  }
  return {};
}

bool localAvatarFileAllowed(const QString& path, const QStringList& ownFolders) {
  if (avatarSourceFor(path, ownFolders).kind != AvatarSourceKind::localFile) return false;
  const QFileInfo info(path);
  if (!info.isFile()) return false;
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty()) return false;
  for (const QString& folder : ownFolders) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (!root.isEmpty() && insideFolder(canonical, root)) return true;
  }
  return false;
}

}  // namespace kit
