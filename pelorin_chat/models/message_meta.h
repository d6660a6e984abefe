#pragma once
// The meta JSON of messages that carry more than text: {"type", "data"} with
// the kinds file, reply, location, contact, forward and server notices.
// Builders write the application's own meta; one tolerant reader per kind
// reads meta from the server or from optimistic copies. Readers never throw:
// whatever does not fit gives none.

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "models/chat_message.h"
#include "models/date_time.h"

namespace app {

struct FileMessageMeta {
  qint64 uploadId = 0;  // 0 while the file is not uploaded yet
  QString contentType = QStringLiteral("application/octet-stream");
  QString filename;
  qint64 filesize = 0;
  QString localPath;
  qint64 width = 0;
  qint64 height = 0;
  qint64 durationMs = 0;

  static std::optional<FileMessageMeta> tryParse(const std::optional<QString>& meta);
  static QString buildOptimisticMetaJson(const QString& contentType, qint64 durationMs, const QString& filename,
                                         qint64 filesize, qint64 height, const QString& localPath, qint64 width);
  // The server's meta with the sender's local file facts put in, so that the
  // sender keeps showing the file from disk.
  static QString injectLocalPathIntoServerMeta(const QString& serverMeta, const QString& localPath,
                                               qint64 durationMs, qint64 height, qint64 width);
  static bool isAudioContent(const QString& contentType, const QString& filename);

  struct Changes {
    std::optional<qint64> uploadId;
    std::optional<QString> contentType;
    std::optional<QString> filename;
    std::optional<qint64> filesize;
    std::optional<QString> localPath;
  };
  FileMessageMeta copyWith(const Changes& changes) const;

  bool isAudio() const { return isAudioContent(contentType, filename); }
  bool isVideo() const { return !isAudio() && contentType.startsWith(QLatin1String("video/")); }
  bool isImage() const { return contentType.startsWith(QLatin1String("image/")); }
  bool isOptimistic() const { return uploadId == 0 && !localPath.isEmpty(); }
  std::optional<std::chrono::milliseconds> duration() const;
};

struct ReplyMessageSnapshot {
  QString id;
  QString userId;
  QString type;
  QString text;
  QString meta;
  std::optional<DateTime> created;

  static std::optional<ReplyMessageSnapshot> tryParse(const Json* object);
};

struct ReplyMessageMeta {
  QString messageId;
  std::optional<DateTime> messageDate;  // UTC
  std::optional<ReplyMessageSnapshot> snapshot;

  static std::optional<ReplyMessageMeta> tryParse(const std::optional<QString>& meta);
  static QString buildMetaJson(const std::optional<DateTime>& messageDate, const QString& messageId);
};

struct LocationMessageMeta {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;
  std::optional<QString> name;

  static std::optional<LocationMessageMeta> tryParse(const std::optional<QString>& meta);
  static QString buildMetaJson(double accuracy, double latitude, double longitude, const QString& name);
  QUrl webMapsUri() const;
};

struct ContactMessageMeta {
  qint64 userId = 0;
  QString userName;

  static std::optional<ContactMessageMeta> tryParse(const std::optional<QString>& meta);
  static QString buildMetaJson(const QString& userName);
};

struct ForwardMessageMeta {
  QString messageId;
  QString sourceChatId;
  std::optional<qint64> uploadId;

  static std::optional<ForwardMessageMeta> tryParse(const std::optional<QString>& meta);
};

struct SystemMessageMeta {
  QString type;  // lower case
  std::optional<qint64> userId;
  std::optional<QString> name;
  std::optional<QString> reason;  // lower case
  std::optional<QString> media;   // lower case
  std::optional<QString> messageId;
  std::optional<QString> text;

  static std::optional<SystemMessageMeta> tryParse(const std::optional<QString>& meta);
  bool isMissedCall() const { return type == u"missed_call"; }
  bool isMissedCallQuote() const { return type == u"missed-call-quote"; }
  bool isJoinedChat() const { return type == u"joined_chat"; }
  bool isBusy() const { return reason == QStringLiteral("busy"); }
  bool isVideo() const { return media == QStringLiteral("video"); }
};

// The file meta to show and download for a message (its own, or its
// forwarded copy's with the recipient's upload id), or none.
std::optional<FileMessageMeta> effectiveFileMeta(const ChatMessage& message);

// The declared kind of a meta text, lower case; none when it has none.
std::optional<QString> readDeclaredMetaType(const std::optional<QString>& meta);

// Whether a message is shown by a content summary instead of its text.
bool isNonTextMessageContent(const std::optional<QString>& meta, const std::optional<QString>& type);

}  // namespace app
