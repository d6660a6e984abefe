#pragma once
// A banner service for tests: records what it shows and cancels; its
// initialisation can be held open (gated) or made to fail once.
#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

#include "domain/push/local_notifications.h"

namespace app::test {

class RecordingNotifications : public LocalNotifications {
 public:
  int initialisations = 0;
  bool failNext = false;
  bool gated = false;
  std::vector<std::coroutine_handle<>> waiting;
  std::vector<BannerRequest> shown;
  QList<int> cancelled;

  struct Gate {
    RecordingNotifications* n;
    bool await_ready() const { return !n->gated; }
    void await_suspend(std::coroutine_handle<> h) { n->waiting.push_back(h); }
    void await_resume() const {}
  };
  void open() {
    gated = false;
    for (auto h : std::exchange(waiting, {})) h.resume();
  }
  QCoro::Task<bool> initialise(Response) override {
    initialisations += 1;
    Gate gate{this};
    co_await gate;
    co_return !std::exchange(failNext, false);
  }
  QCoro::Task<> show(BannerRequest b) override {
    shown.push_back(b);
    co_return;
  }
  QCoro::Task<> cancel(int id) override {
    cancelled << id;
    co_return;
  }
  QCoro::Task<> cancelAll() override {
    cancelledAll += 1;
    co_return;
  }
  std::optional<QString> launchPayload() const override { return launch; }
  int cancelledAll = 0;
  std::optional<QString> launch;
};

}  // namespace app::test
