#pragma once
// The records of the companion protocol: the wire forms of requests,
// responses and events, and the result records of the typed calls. Each
// result record renders back to JSON under the same keys in the same order,
// without the optional keys that are absent (and without empty caps).

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace app {

using HvJson = nlohmann::ordered_json;

// Texts between the records (QString) and the wire (UTF-8).
inline std::string hvUtf8(const QString& text) { return text.toStdString(); }
inline QString hvText(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// A result field of another JSON type than its record expects.
class HvIpcDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HvIpcRequest {
  qint64 id = 0;
  QString method;
  HvJson params = HvJson::object();
  // Compact, keys in order; "params" left out when empty.
  std::string toLine() const;
};

struct HvIpcResponse {
  qint64 id = 0;
  HvJson result = HvJson::object();
  std::optional<QString> code;     // present: an error response
  std::optional<QString> message;  // the code when absent
};

struct HvIpcEvent {
  QString event;
  HvJson params = HvJson::object();
};

// An incoming line: a response (an object whose "id" is an integer), else
// an event (an object without "id" whose "event" is a non-empty text), else
// nothing.
using HvIpcIncoming = std::variant<std::monostate, HvIpcResponse, HvIpcEvent>;
HvIpcIncoming classifyHvIpcLine(const std::string& line);

struct HvClientActivation {
  qint64 pid = 0;
  HvJson toJson() const;
};

struct HvHelloResult {
  bool paired = false;
  std::optional<QString> token, avatarError, launchPath, avatar;
  QStringList caps;
  static HvHelloResult fromJson(const HvJson& result);
  HvJson toJson() const;
};

struct HvProfile {
  QString address;
  std::optional<QString> name;
  QString checkDigits;
  static HvProfile fromJson(const HvJson& result);
  HvJson toJson() const;
};

struct HvDecryptResult {
  QString plaintext;
  QString sender;
  std::optional<QString> meta;
  std::optional<qint64> sentAt;
  static HvDecryptResult fromJson(const HvJson& result);
  HvJson toJson() const;
};

struct HvEncryptFileResult {
  QString path, name;
  static HvEncryptFileResult fromJson(const HvJson& result);
  HvJson toJson() const;
};

struct HvDecryptFileResult {
  QString path, name;
  qint64 size = 0;
  QString sender;
  std::optional<QString> note;
  std::optional<qint64> sentAt;
  static HvDecryptFileResult fromJson(const HvJson& result);
  HvJson toJson() const;
};

struct HvPeerInfoResult {
  bool applied = false;
  std::optional<QString> avatarError;
  static HvPeerInfoResult fromJson(const HvJson& result);
  HvJson toJson() const;
};

}  // namespace app
