#pragma once
// Names of files that come from messages: the extension by content type, the
// name's own extension, and cleaning a peer's file name into a safe name for
// this machine's folders (Windows' rules, since the files end up there).

#include <QString>

namespace app {

// The extension (with its dot) for a content type, compared exactly; empty when the table has none.
QString extFromMime(const QString& mime);
// The lower-cased extension with its dot of the last path component as
// Windows names the file (spaces and dots at its end dropped), when its last
// "." is neither the first nor the last character.
QString extFromFilename(const QString& name);
// The cleaned name's extension (lastComponentSanitized), else the content type's.
QString desiredExtForOpen(const QString& name, const QString& mime);
// The path with its last component as Windows names the file it creates
// (spaces and dots at the end dropped); unchanged when nothing would be left.
QString windowsPath(const QString& path);

// Trimmed; backslashes, slashes, control characters and <>:"|?* become "_";
// trailing dots and blanks go; a device name (CON, NUL, COM1, ...) gets a "_"
// in front; at most kMaxNameLength UTF-16 units, the extension kept. An empty
// name stays empty.
inline constexpr int kMaxNameLength = 150;
QString sanitizeFilename(const QString& name);

// The cleaned last path component of a peer's name, or empty.
QString lastComponentSanitized(const QString& name);

// The path of a cleaned name inside folder; throws when it would lie elsewhere.
QString pathInsideFolder(const QString& folder, const QString& cleanedName);

// The five installer types (.apk .exe .msi .dmg .pkg).
bool isInstallerFile(const QString& path);
// Installers, the other types that run or mount as programs when opened
// (kit::isProgramExtension), and names with a ":" (a stream of another file
// on Windows): these are saved and shown in their folder, never opened with
// one click. The name is read as Windows reads it (windowsPath).
bool isNeverOpenedFile(const QString& path);

// The name of the openable copy: stem + "-" + upload id + ext, and the
// desired extension after it when that differs from ext.
QString openableCopyName(const QString& metaFileName, const QString& contentType, qint64 uploadId);

// The save dialog's suggestion: the cleaned last component, "file-" + upload
// id when empty, the desired extension added when it has none.
QString suggestedSaveName(const QString& metaFileName, const QString& contentType, qint64 uploadId);

}  // namespace app
