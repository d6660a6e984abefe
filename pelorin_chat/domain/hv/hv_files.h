#pragma once
// File names and paths of the files exchanged with the companion: the safe
// base names (also safe on Windows: no stream separator, wildcard or device
// name), the extension kept when a file is staged, the name a container is
// uploaded under, the content type of a decrypted copy, and the one check of
// a path the companion names.

#include <QString>
#include <optional>

namespace app {

// The part after the last slash or backslash, with slashes, backslashes,
// control characters and : * ? " < > | replaced by "_", trailing dots and
// blanks cut, a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, before any
// extension) prefixed with "_", at most 180 characters (the extension kept);
// "file" when nothing is left.
QString hvSafeUploadBasename(const QString& name);
// The same for a name that may end with ".hvf" (any case): that ending is cut.
QString hvSafeHvfBasename(const QString& name);
// The extension a staged copy keeps: the name's, lower-cased, when it is a dot
// and 1 to 8 letters or digits; else empty.
QString hvStagingExtension(const QString& safeName);
// The name a container from the companion is uploaded under: the companion's
// name when it has the same extension as the container's file name, else that
// file name without a leading run of digits and "_"; made safe.
QString hvUploadName(const QString& answerName, const QString& answerPath);
// The content type registered for the name's extension, else "application/octet-stream".
QString hvContentTypeForName(const QString& name);

enum class HvPeerFileKind { plain, container };

// A path the companion names: accepted only for a regular local file (the
// named file not a link, no UNC or device path, a real path that resolves),
// for a container one whose real name ends with ".hvf" and whose first bytes
// are the container's magic. The real path when accepted, else none.
std::optional<QString> hvAcceptedPeerFile(const QString& path, HvPeerFileKind kind);

// Makes a folder readable and writable by its owner only (created when missing).
bool hvMakeUserOnlyFolder(const QString& folder);

}  // namespace app
