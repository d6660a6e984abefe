#pragma once
// Helpers the two halves of the video-room controller share: its log lines
// (label webrtc, the named logger "VideoRoomController", console lines) and
// the readers of the gateway's JSON values.

#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_log.h"
#include "utils/log_accessor.h"

namespace app::video_room_detail {

using Json = nlohmann::ordered_json;

inline const LogAccessor& controllerLog() {
  static const LogAccessor log(QStringLiteral("VideoRoomController"));
  return log;
}

inline void logWebrtc(const QString& title, const QString& details = {}) { appLog(LogLabel::webrtc, title, details); }

// appLogError under webrtc with the current stack.
inline void logWebrtcError(const QString& title, std::exception_ptr error) {
  appLogError(LogLabel::webrtc, title, error, currentStackTrace());
}

inline void console(const QString& line) { printConsoleLine(line); }

inline QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

inline QString jsonText(const Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A value as the log shows it: a text without quotes, anything else as JSON.
inline QString valueText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return QStringLiteral("null");
  const Json& value = object[key];
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : jsonText(value);
}

inline std::optional<qint64> integerOf(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number_integer()) return std::nullopt;
  return object[key].get<qint64>();
}

inline std::optional<QString> textOf(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  return QString::fromStdString(object[key].get<std::string>());
}

}  // namespace app::video_room_detail
