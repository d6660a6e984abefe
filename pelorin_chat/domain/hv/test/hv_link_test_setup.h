#pragma once
// The link's places inside one folder, as the test companion started with
// that folder shared uses them (tests and benches).

#include <QString>
#include <chrono>

#include "domain/hv/hv_link_service.h"

namespace app {

inline HvLinkSetup hvTestLinkSetup(const QString& folder, SecureStorage& storage, Clock& clock) {
  HvLinkSetup setup;
  setup.storage = &storage;
  setup.clock = &clock;
  setup.pipeAddress = (folder + QStringLiteral("/run/hushvane")).toStdString();
  setup.statusFile = folder + QStringLiteral("/.hv_ipc/hv_status.json");
  setup.startMarker = folder + QStringLiteral("/marker/hv_up.marker");
  setup.avatarFile = folder + QStringLiteral("/support/hv_app_avatar.bin");
  setup.connectLimit = std::chrono::milliseconds(150);
  return setup;
}

}  // namespace app
