/*
 * Collects the facts about the installation from a platform object and from storage, and keeps the
 * finished model for the provider's lifetime. The first request settles the device id, makes sure
 * a trace id is stored, and then reads the remaining values from the platform. A stored device id
 * wins over what the platform reports later, so the id stays stable across providers that share
 * the storage.
 */
#include "legacy/installation/installation_info.h"

#include <QDateTime>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <cstdlib>

#include "app_core_kit/clock.h"
#include "app_log_kit/app_log.h"
#include "config/app_config.h"
#include "utils/storage/secure_storage.h"

namespace app {

// The sign is taken separately and the division works on the absolute value, so minutes never come
// out negative. -12600 seconds are 210 minutes, giving "-0330"; leftover seconds are dropped.
QString formatUtcOffset(int offsetSeconds) {
  const int minutes = std::abs(offsetSeconds) / 60;
  return QStringLiteral("%1%2%3")
      .arg(QChar(offsetSeconds < 0 ? u'-' : u'+'))
      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Below 9 characters the two halves of 4 would already cover the whole text, so it is returned
// uncut.
QString shortForLog(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return QStringLiteral("<empty>");
  if (text->size() < 9) return *text;
  return text->left(4) + QStringLiteral("…") + text->right(4);
}

InstallationInfoProvider::InstallationInfoProvider(SimpleStorage& storage, Clock& clock,
                                                   std::shared_ptr<InstallationPlatform> platform)
    : _storage(storage), _clock(clock), _platform(std::move(platform)) {}

QCoro::Task<InstallationInfoModel> InstallationInfoProvider::getInstallationInfo() {
  // A copy: co_return of a non-const lvalue would move the cached model away.
  if (_model) co_return InstallationInfoModel(*_model);
  InstallationInfoModel model;
  model.deviceId = co_await deviceId();
  co_await ensureClientTraceId();
  model.vendor = _platform->vendor();
  model.model = _platform->productName().isEmpty() ? QStringLiteral("Windows") : _platform->productName();
  model.osVersion = _platform->osVersion();
  model.appVersion = _platform->appVersion();
  model.appBuild = _platform->appBuild();
  model.buildType = isDeveloperVersion ? QStringLiteral("DEBUG") : QStringLiteral("RELEASE");
  model.packageName = _platform->packageName();
  model.utcOffset = formatUtcOffset(_platform->utcOffsetSeconds());
  // Set only after every step has succeeded, so a call that threw leaves it empty and the next one
  // starts over. An "unknown" device id is kept here too; only a new provider asks again.
  _model = model;
  co_return model;
}

QCoro::Task<QString> InstallationInfoProvider::deviceId() {
  std::optional<QString> stored = co_await _storage.read(kDeviceIdKey);
  // "unknown" marks an earlier attempt that got no id. Dropping it leads to the first-time path
  // below, which can replace it.
  if (stored == QStringLiteral("unknown")) stored.reset();
  const QString platform = _platform->platformName();
  if (stored && !stored->isEmpty()) {
    std::optional<QString> raw;
    try {
      // Read only for the log. A failure must not block the stored id, so it is caught and raw
      // stays empty.
      raw = co_await _platform->deviceId();
    } catch (const std::exception& e) {
      appLog(LogLabel::activation, QStringLiteral("InstallationInfo._readRawDeviceId error"),
             QStringLiteral("error=") + QString::fromUtf8(e.what()));
    }
    appLog(LogLabel::activation, QStringLiteral("InstallationInfo.getDeviceId"),
           QStringLiteral("platform=%1, cached=%2, raw=%3").arg(platform, shortForLog(stored), shortForLog(raw)));
    if (raw && !raw->isEmpty() && *raw != *stored) {
      appLog(LogLabel::activation, QStringLiteral("InstallationInfo.device_id_changed"),
             QStringLiteral("platform=%1, cached=%2, raw=%3 (keeping cached)")
                 .arg(platform, shortForLog(stored), shortForLog(raw)));
    }
    co_return *stored;
  }
  // With no stored id there is nothing to fall back on: an exception passes to the caller and
  // nothing is written.
  QString id = co_await _platform->deviceId();
  if (id.isEmpty()) id = QStringLiteral("unknown");
  appLog(LogLabel::activation, QStringLiteral("InstallationInfo.getDeviceId first-time"),
         QStringLiteral("platform=%1, deviceId=%2").arg(platform, shortForLog(id)));
  co_await _storage.write(kDeviceIdKey, id);
  co_return id;
}

QCoro::Task<> InstallationInfoProvider::ensureClientTraceId() {
  const auto current = co_await _storage.read(kClientTraceIdKey);
  // An existing trace id is never replaced.
  if (current && !current->isEmpty()) co_return;
  const qint64 micros = _clock.nowMicros();
  // Rounds down for times before the epoch too, where plain division would round towards zero:
  // -1500 gives -1 - 1 = -2, and -1000 gives -1.
  const qint64 ms = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
  co_await _storage.write(kClientTraceIdKey, QString::number(ms));
}

namespace {

class DesktopInstallationPlatform : public InstallationPlatform {
 public:
  QString platformName() const override {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
  }
  QString vendor() const override { return QStringLiteral("Microsoft"); }
  QString productName() const override { return QSysInfo::prettyProductName(); }
  QString osVersion() const override {
    const auto v = QOperatingSystemVersion::current();
    // Qt reports an unknown minor or micro version as -1, which is shown as 0.
    return QStringLiteral("%1.%2.%3").arg(v.majorVersion()).arg(qMax(0, v.minorVersion())).arg(qMax(0, v.microVersion()));
  }
  QString appVersion() const override { return QStringLiteral(PELORIN_APP_VERSION); }
  QString appBuild() const override { return QStringLiteral(PELORIN_APP_BUILD); }
  QString packageName() const override { return QStringLiteral("pelorin_chat"); }
  QCoro::Task<QString> deviceId() override { co_return QString::fromLatin1(QSysInfo::machineUniqueId()); }
  int utcOffsetSeconds() const override { return QDateTime::currentDateTime().offsetFromUtc(); }
};

}  // namespace

std::shared_ptr<InstallationPlatform> makeDesktopInstallationPlatform() {
  return std::make_shared<DesktopInstallationPlatform>();
}

}  // namespace app
