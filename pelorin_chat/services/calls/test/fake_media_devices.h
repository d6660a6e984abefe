#pragma once
// The engine's media devices for logic tests: a scripted device list, the
// outputs asked for, and devicechange on demand.

#include <QStringList>
#include <algorithm>
#include <stdexcept>

#include "services/webrtc/webrtc_engine.h"

namespace testing_support {

class FakeMediaDevices : public app::webrtc::MediaDevices {
 public:
  QList<app::webrtc::MediaDeviceInfo> devices;
  bool enumerateThrows = false;
  QStringList selected;

  void addOutput(const QString& id, const QString& label) {
    devices << app::webrtc::MediaDeviceInfo{id, label, QStringLiteral("audiooutput"), {}};
  }
  void changeDevices() { emit devicechange(); }

  QCoro::Task<QList<app::webrtc::MediaDeviceInfo>> enumerateDevices() override {
    if (enumerateThrows) throw std::runtime_error("no device monitor");
    // An explicit copy: co_return of a member moves from it.
    const QList<app::webrtc::MediaDeviceInfo> listed = devices;
    co_return listed;
  }
  QCoro::Task<app::webrtc::StreamPtr> getUserMedia(app::webrtc::MediaConstraints) override {
    throw app::webrtc::EngineError(QStringLiteral("NotFoundError: no devices in this test"));
    co_return app::webrtc::StreamPtr();
  }
  QCoro::Task<bool> selectAudioOutput(QString deviceId) override {
    const bool found = std::any_of(devices.begin(), devices.end(), [&deviceId](const app::webrtc::MediaDeviceInfo& d) {
      return d.kind == QLatin1String("audiooutput") && d.deviceId == deviceId;
    });
    if (found) selected << deviceId;
    co_return found;
  }
};

}  // namespace testing_support
