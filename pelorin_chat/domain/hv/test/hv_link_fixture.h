#pragma once
// The companion link service against the test companion: the service's
// places in a private folder, a fake clock for its own waits, the secrets in
// memory; the companion started as a child process sharing that folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "domain/hv/hv_link_service.h"
#include "hv_link_test_setup.h"
#include "memory_secrets.h"
#include "peer_process.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace app {

using testing_support::FakeClock;
using testing_support::runTask;

inline bool logged(const QString& text) {
  for (const LogEntry& e : appLogger().store().entries()) {
    if (e.message.contains(text)) return true;
  }
  return false;
}

class HvLinkServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ensureCoreApp(); }

  QString folder() const { return _folder.path(); }
  QString marker() const { return folder() + QStringLiteral("/marker/hv_up.marker"); }

  std::unique_ptr<PeerProcess> startPeer(QStringList flags = {}) {
    PeerProcess::Start start;
    start.flags = flags;
    start.sharedFolder = folder();
    auto peer = std::make_unique<PeerProcess>(start);
    EXPECT_TRUE(peer->ready());
    return peer;
  }

  std::unique_ptr<HvLinkService> makeService() {
    HvLinkSetup setup = baseSetup();
    auto service = std::make_unique<HvLinkService>(setup);
    EXPECT_TRUE(spinUntil([&] { return service->tokenRead(); }));
    return service;
  }

  HvLinkSetup baseSetup() { return hvTestLinkSetup(folder(), secrets, clock); }

  QTemporaryDir _folder;
  FakeClock clock;
  MemorySecrets secrets;
};

inline std::size_t hellos(PeerProcess& peer) { return peer.reportsWith("hello").size(); }

// Pairs a new service with the running peer; its token is then stored.
inline void pairWith(HvLinkService& service) {
  const HvProfile profile = runTask(service.pair(QStringLiteral("0427")));
  EXPECT_EQ(profile.address, "hv-peer-1");
}

}  // namespace app
