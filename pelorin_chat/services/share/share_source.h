#pragma once
// A share handed to a chat: the shared files (each a local path with its
// kind and, when known, its MIME type, as in the share payload), the chats
// it goes to and an optional text.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace app {

struct SharedFile {
  QString path;
  QString type;
  std::optional<QString> mimeType;
  friend bool operator==(const SharedFile&, const SharedFile&) = default;
};

struct ShareSource {
  QList<SharedFile> files;
  QStringList recipientChatIds;
  std::optional<QString> text;
  friend bool operator==(const ShareSource&, const ShareSource&) = default;
};

}  // namespace app
