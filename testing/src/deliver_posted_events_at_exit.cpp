// The events still posted when a test program's last test ends (deferred
// deletes, queued dismissals and the work they resume) are delivered before the
// process exits, so what they free is not reported as leaked. What no event
// frees is still reported. Only posted events: timers and sockets are left
// alone, as their objects' tests are over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

namespace {

class DeliverPostedEvents : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!QCoreApplication::instance()) return;
    // A few rounds: what one round delivers may post more (a deleteLater from a destructor).
    for (int round = 0; round < 8; ++round) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new DeliverPostedEvents);

}  // namespace
