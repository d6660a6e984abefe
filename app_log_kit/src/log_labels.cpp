/*
 * Converts log levels and labels to their text names, reads levels back from text, and picks a
 * label from a logger's name. The conversions from text do not fail: whatever is not recognised
 * becomes the info level or the app label.
 */
#include "app_log_kit/app_log.h"

#include <QSet>

namespace app {

QString appLogLevelName(AppLogLevel level) {
  switch (level) {
    case AppLogLevel::debug:
      return QStringLiteral("debug");
    case AppLogLevel::info:
      return QStringLiteral("info");
    case AppLogLevel::warning:
      return QStringLiteral("warning");
    case AppLogLevel::error:
      return QStringLiteral("error");
  }
  // Reached for a value outside the enumerators, such as one cast from an integer.
  return QStringLiteral("info");
}

AppLogLevel parseAppLogLevel(const QString& text) {
  static const QSet<QString> debug{"debug", "verbose", "trace", "fine", "finer", "finest"};
  static const QSet<QString> warning{"warning", "warn"};
  static const QSet<QString> error{"error", "critical", "severe", "shout", "fatal"};
  // The sets hold lower-case words, so the text is brought to that form first: " WARN " becomes
  // "warn" and gives warning. Empty text gives info.
  const QString t = text.trimmed().toLower();
  if (debug.contains(t)) return AppLogLevel::debug;
  if (warning.contains(t)) return AppLogLevel::warning;
  if (error.contains(t)) return AppLogLevel::error;
  return AppLogLevel::info;
}

QString logLabelId(LogLabel label) {
  switch (label) {
    case LogLabel::app:
      return QStringLiteral("app");
    case LogLabel::push:
      return QStringLiteral("push");
    case LogLabel::webrtc:
      return QStringLiteral("webrtc");
    case LogLabel::audioRoute:
      return QStringLiteral("audio-route");
    case LogLabel::signalr:
      return QStringLiteral("signalr");
    case LogLabel::socketio:
      return QStringLiteral("socketio");
    case LogLabel::activation:
      return QStringLiteral("activation");
    case LogLabel::media:
      return QStringLiteral("media");
    case LogLabel::face:
      return QStringLiteral("face");
    case LogLabel::xiaomi:
      return QStringLiteral("xiaomi");
  }
  return QStringLiteral("app");
}

// The list is kept by hand: a new label has to be added here as well as in logLabelId. The
// reference stays valid because the list is a function static.
const QList<LogLabel>& allLogLabels() {
  static const QList<LogLabel> labels{LogLabel::app,        LogLabel::push,    LogLabel::webrtc, LogLabel::audioRoute,
                                      LogLabel::signalr,    LogLabel::socketio, LogLabel::activation,
                                      LogLabel::media,      LogLabel::face,    LogLabel::xiaomi};
  return labels;
}

LogLabel logLabelFromLoggerName(const QString& name) {
  static const QSet<QString> pushLoggers{"FirebasePushProvider",    "HuaweiPushProvider",
                                         "NotificationService",     "PushSubscriptionService",
                                         "pushMessageBackgroundHandler", "PushProviderFactory"};
  // Push loggers must match exactly, including case; the tests below look for a part of the
  // lower-cased name, so "MySignalRHub" gives signalr. A name holding both parts gives signalr,
  // which is tested first.
  if (pushLoggers.contains(name)) return LogLabel::push;
  const QString lower = name.toLower();
  if (lower.contains(QLatin1String("signalr"))) return LogLabel::signalr;
  if (lower.contains(QLatin1String("socketio")) || lower.contains(QLatin1String("socket_io"))) return LogLabel::socketio;
  return LogLabel::app;
}

}  // namespace app
