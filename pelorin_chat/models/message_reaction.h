#pragma once
// A reaction on a message: a value with equality and a hash over all fields.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

#include "models/date_time.h"
#include "models/json_io.h"

namespace app {

namespace vcapp {
struct ChatMessageReaction;
}

struct MessageReaction {
  std::optional<QString> id;
  std::optional<QString> messageId;
  QString symbol;  // never empty
  QString name;    // never empty; the symbol when the source has none
  QString userId;  // never empty
  DateTime createdAt;
  DateTime updatedAt;

  friend bool operator==(const MessageReaction&, const MessageReaction&) = default;

  // The normalisation every source goes through: the symbol falls back to the
  // name, the name to the symbol; no reaction without a symbol or a user id.
  static std::optional<MessageReaction> fromParts(std::optional<QString> id, std::optional<QString> messageId,
                                                  const QString& symbol, const QString& name, const QString& userId,
                                                  DateTime createdAt, DateTime updatedAt);
  // The service's reaction record; its times are kept as they are (UTC).
  // Defined with the service mapping (app_model_mapping).
  static std::optional<MessageReaction> fromApi(const vcapp::ChatMessageReaction& record);

  Json toJson() const;
  static std::optional<MessageReaction> fromJson(const Json& json);
};

size_t qHash(const MessageReaction& reaction, size_t seed = 0);

// Shared by both JSON back ends (instantiated for JsonNode and SimdJsonNode).
template <typename Node>
std::optional<MessageReaction> readMessageReaction(const Node& obj);
template <typename Sink>
void writeMessageReaction(Sink& sink, const MessageReaction& reaction);

}  // namespace app
