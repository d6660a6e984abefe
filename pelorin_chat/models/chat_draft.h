#pragma once
// The per-chat draft of the composer and its parts. Values with equality and
// hashes; stored in the drafts document.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

#include "models/json_io.h"

namespace app {

struct ChatDraftMention {
  int offset = 0;
  int length = 0;
  QString userId;
  QString displayName;

  friend bool operator==(const ChatDraftMention&, const ChatDraftMention&) = default;
  Json toJson() const;
  static ChatDraftMention fromJson(const Json& json);
};

struct ChatDraftLocation {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;
  std::optional<QString> placeName;

  friend bool operator==(const ChatDraftLocation&, const ChatDraftLocation&) = default;
  Json toJson() const;
  static ChatDraftLocation fromJson(const Json& json);
};

// A forward's source ids could not be read.
class DraftFormatError : public JsonReadError {
 public:
  using JsonReadError::JsonReadError;
};

struct ChatDraftForward {
  QList<QString> sourceMessageIds;  // never empty
  QString sourceChatId;
  std::optional<QList<QString>> recipientChatIds;  // never an empty list

  friend bool operator==(const ChatDraftForward&, const ChatDraftForward&) = default;
  Json toJson() const;
  // Throws DraftFormatError "ChatDraftForward: no source ids".
  static ChatDraftForward fromJson(const Json& json);
  static std::optional<ChatDraftForward> fromJsonOrNull(const Json& json);
};

struct ChatDraft {
  QString text;
  QList<ChatDraftMention> mentions;
  std::optional<QString> attachFilePath;
  std::optional<QString> attachFileMimeType;
  std::optional<ChatDraftLocation> location;
  std::optional<QString> shareContactId;
  std::optional<QString> replyMessageId;
  std::optional<ChatDraftForward> forward;

  friend bool operator==(const ChatDraft&, const ChatDraft&) = default;
  Json toJson() const;
  // Throws JsonReadError on a wrong JSON type; an unreadable forward only
  // drops the forward part.
  static ChatDraft fromJson(const Json& json);
  static ChatDraft fromLegacyText(const QString& text);

  // Blank text and no attachment, location, contact, reply or forward.
  bool isEmpty() const;
  bool isNotEmpty() const { return !isEmpty(); }
};

size_t qHash(const ChatDraftLocation& location, size_t seed = 0);
size_t qHash(const ChatDraftForward& forward, size_t seed = 0);
size_t qHash(const ChatDraft& draft, size_t seed = 0);

}  // namespace app
