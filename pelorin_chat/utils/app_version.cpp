/*
 * Turns a three-part version text into one integer by joining zero-padded digit groups and parsing
 * the result.
 */
#include "utils/app_version.h"

#include <QStringList>

namespace app {
namespace {

qint64 parseInt(const QString& text) {
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  if (!ok) throw VersionFormatError(QStringLiteral("Invalid number: ") + text);
  return v;
}

QString padded(qint64 value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

}  // namespace

qint64 appVersionToNumber(const QString& version) {
  const QStringList parts = version.split(u'.');
  if (parts.size() != 3) throw VersionFormatError(QStringLiteral("Invalid version format: ") + version);
  const qint64 minor = parseInt(parts[1]);
  const qint64 patch = parseInt(parts[2]);
  // The digits line up only while minor is below 10000 and patch below 1000: "12.345.678" joins
  // "12", "03", "45", "67" and "8" into 120345678.
  const QString text =
      parts[0] + padded(minor / 100, 2) + padded(minor % 100, 2) + padded(patch / 10, 2) + QString::number(patch % 10);
  return parseInt(text);
}

}  // namespace app
