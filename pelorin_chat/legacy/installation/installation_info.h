#pragma once
// The facts about this installation that the server receives when a session
// is created or authenticated and when push is subscribed.

#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace app {

class Clock;
class SimpleStorage;

struct InstallationInfoModel {
  QString deviceId;
  QString vendor;
  QString model;
  QString osVersion;
  QString appVersion;
  QString appBuild;
  QString buildType;
  QString packageName;
  QString utcOffset;
};

// What the platform reports (package and device information).
class InstallationPlatform {
 public:
  virtual ~InstallationPlatform() = default;
  virtual QString platformName() const = 0;  // "windows", "linux"
  virtual QString vendor() const = 0;
  virtual QString productName() const = 0;
  virtual QString osVersion() const = 0;
  virtual QString appVersion() const = 0;
  virtual QString appBuild() const = 0;
  virtual QString packageName() const = 0;
  // The platform's device identifier; may fail.
  virtual QCoro::Task<QString> deviceId() = 0;
  // The local zone's offset from UTC now, in seconds.
  virtual int utcOffsetSeconds() const = 0;
};

std::shared_ptr<InstallationPlatform> makeDesktopInstallationPlatform();

class InstallationInfoProvider {
 public:
  static inline const QString kDeviceIdKey = QStringLiteral("pelorin_device_id");
  static inline const QString kClientTraceIdKey = QStringLiteral("pelorin_client_trace_id");

  InstallationInfoProvider(SimpleStorage& storage, Clock& clock, std::shared_ptr<InstallationPlatform> platform);

  QCoro::Task<InstallationInfoModel> getInstallationInfo();

 private:
  QCoro::Task<QString> deviceId();
  QCoro::Task<> ensureClientTraceId();

  SimpleStorage& _storage;
  Clock& _clock;
  std::shared_ptr<InstallationPlatform> _platform;
  std::optional<InstallationInfoModel> _model;
};

// "+0300", "-0530", "+0000".
QString formatUtcOffset(int offsetSeconds);
// For logs: "<empty>", the text when shorter than 9, else "abcd…wxyz".
QString shortForLog(const std::optional<QString>& text);

}  // namespace app
