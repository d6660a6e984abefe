// Every test program ends as a running program goes on: the events still
// posted when the last test ends (deferred deletes, queued dismissals and the
// work they resume) are delivered before the process exits, so what they free
// is not reported as leaked. What no event frees is still reported.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

namespace {

class DeliverPostedEvents : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!QCoreApplication::instance()) return;
    // A few rounds: what one round delivers may post more (a deleteLater from a destructor).
    for (int round = 0; round < 8; ++round) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QCoreApplication::sendPostedEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new DeliverPostedEvents);

}  // namespace
