#pragma once
// Where an avatar's picture comes from. Avatar texts arrive from the server,
// contacts and pushes, so a text that is not an http(s) URL is read as a local
// picture only when it is an absolute local path inside the application's
// own folders (its support and temporary folders, where its own crops and
// downloads live). Network shares (\\host\share, //host/share), device paths
// (\\?\, \\.\, reserved device names) and other schemes draw the initials
// without any file-system or network access.

#include <QString>
#include <QStringList>

namespace kit {

enum class AvatarSourceKind { initials, network, localFile };

struct AvatarSource {
  AvatarSourceKind kind = AvatarSourceKind::initials;
  QString address;  // the trimmed URL, or the cleaned local path
};

// Decides by the text alone; never touches the file system.
AvatarSource avatarSourceFor(const QString& url, const QStringList& ownFolders);

// The check the picture's reader makes before it opens the path: a regular
// file whose resolved path (links followed) is still inside an own folder.
bool localAvatarFileAllowed(const QString& path, const QStringList& ownFolders);

}  // namespace kit
