/*
 * Stands in for the companion link in tests, with plain fields as its state. Most calls bump a
 * counter or return a field and finish at once, while pair() suspends until answerPair() settles
 * it. set() and unlink() emit changed() after the state is written, so listeners read the new
 * values.
 */
#pragma once
// A companion link whose presence, profile, running state and pairing the
// test sets; it counts what it is asked to do.

#include <coroutine>
#include <optional>
#include <vector>

#include "domain/hv/hv_service.h"

namespace app {

class StubHv : public UnlinkedHvService {
 public:
  bool isRunning() const override { return running; }
  bool offline() const override { return down; }
  QCoro::Task<> unlink() override {
    ++unlinks;
    isLinked = false;
    emit changed();
    co_return;
  }
  QCoro::Task<> revalidate() override { co_return; }
  bool linked() const override { return isLinked; }
  bool isPresentOnDevice() const override { return present; }
  std::optional<bool> identity() const override { return profile; }
  QCoro::Task<> probePresence() override {
    ++probes;
    co_return;
  }
  // Pairing waits until the test answers it (answerPair).
  QCoro::Task<HvProfile> pair(QString code) override {
    // The code is recorded before suspending, so a test can check it while pairing is still
    // pending.
    pairCodes.push_back(code);
    PairWait wait{this};
    co_await wait;
    if (pairFailure) throw *pairFailure;
    isLinked = true;
    co_return HvProfile{profileAddress};
  }
  QCoro::Task<> bringToFront() override {
    ++fronts;
    co_return;
  }
  void answerPair(std::optional<HvIpcError> failure) {
    pairFailure = failure;
    // The handle is cleared before resuming, so a pair() started from the resumed code can store
    // its own. With nothing waiting, only the failure is stored. An empty failure makes pair()
    // succeed.
    if (auto h = std::exchange(pairWaiter, {})) h.resume();
  }
  struct PairWait {
    StubHv* hv;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { hv->pairWaiter = h; }
    void await_resume() const noexcept {}
  };
  std::vector<QString> pairCodes;
  std::optional<HvIpcError> pairFailure;
  std::coroutine_handle<> pairWaiter;
  int fronts = 0;
  void set(bool presentNow, std::optional<bool> profileNow, bool linkedNow) {
    present = presentNow;
    profile = profileNow;
    isLinked = linkedNow;
    emit changed();
  }
  bool present = false, isLinked = false, running = false, down = false;
  int unlinks = 0;
  QString profileAddress = QStringLiteral("hv-1");
  std::optional<bool> profile;
  int probes = 0;
};

}  // namespace app
