/*
 * Appends time-stamped lines to two trace files and caches their paths. Each public call gets its
 * path through cachedPath, and appendLog opens, writes and closes the file for that one line, so
 * no handle stays open between calls. There is no locking around the cached paths.
 */
#include "ui/face_verification/liveness/face_dir_log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <optional>

#include "app_core_kit/clock.h"
#include "utils/registry/legacy_service_locator.h"

namespace app::face_dir_log {

namespace {

#ifdef Q_OS_WIN
constexpr const char* kProfileVariable = "USERPROFILE";
#else
constexpr const char* kProfileVariable = "HOME";
#endif

// Empty until the first use; resetPathsForTests empties it again.
std::optional<QString>& challengePathSlot() {
  static std::optional<QString> path;
  return path;
}

std::optional<QString>& faceDirPathSlot() {
  static std::optional<QString> path;
  return path;
}

QString pathIn(const QString& fileName) {
  // No developer folder is configured, so the profile folder comes first.
  QString folder = qEnvironmentVariable(kProfileVariable);
  // An unset and an empty variable both end up here.
  if (folder.isEmpty()) folder = QStringLiteral(".");
  return QDir::toNativeSeparators(folder + QLatin1Char('/') + fileName);
}

// The reference points into the slot, so it is valid only until the slot is reset; the public
// getters return copies.
const QString& cachedPath(std::optional<QString>& slot, const char* fileName) {
  if (!slot) slot = pathIn(QString::fromLatin1(fileName));
  return *slot;
}

// A registered clock wins, so a test can fix the time stamps; the static one serves when none is
// registered.
QDateTime localNow() {
  using L = LegacyServiceLocator;
  static RealClock fallback;
  return L::isRegistered<Clock>() ? L::get<Clock>().now() : fallback.now();
}

void appendLog(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  // Stamp, text and newline go out in a single write, as one line.
  const QByteArray line = (localNow().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + text +
                           QLatin1Char('\n'))
                              .toUtf8();
  file.write(line);
  file.flush();
}

}  // namespace

QString challengeLogPath() { return cachedPath(challengePathSlot(), ".challenge.log"); }
QString faceDirLogPath() { return cachedPath(faceDirPathSlot(), ".facedir.log"); }

void challengeLog(const QString& text) { appendLog(challengeLogPath(), text); }
void faceDirLog(const QString& text) { appendLog(faceDirLogPath(), text); }

void challengeSession(const QString& label) {
  challengeLog(QStringLiteral("================ SESSION: ") + label + QStringLiteral(" ================"));
}

void faceDirSession() { faceDirLog(QStringLiteral("================ SESSION: enter face screen ================")); }

void clearChallengeLog() {
  QFile file(challengeLogPath());
  // A missing file is not a failure, so it prints nothing.
  if (!file.exists()) return;
  if (!file.remove()) qDebug().noquote() << QStringLiteral("[challengeLog] clear failed: ") + file.errorString();
}

void resetPathsForTests() {
  challengePathSlot().reset();
  faceDirPathSlot().reset();
}

}  // namespace app::face_dir_log
