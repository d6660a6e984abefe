#pragma once
// Lets a remote participant who leaves fade out instead of vanishing. Each
// departed feed stays in `feeds()` (drawn in its old slot) for 1150 ms; its
// real teardown starts 550 ms after the departure when it showed video (the
// frozen frame is dropped then), at once when it did not. A flush moves the
// teardowns earlier, never the removal from view; a teardown runs at most once.
// UI thread only; timed through the Clock.

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "services/calls/done_signal.h"
#include "services/webrtc/webrtc_engine.h"

namespace app {

// The screens' record of one departing feed.
template <typename Feed>
struct DepartingFeed {
  Feed feed;
  // The feed's position among the remote feeds when it left.
  int slot = 0;
  // The renderer's last frame value when the feed showed video.
  std::optional<webrtc::FrameValue> lastFrame;
  // True while the frozen last frame is shown (until the teardown starts).
  bool showVideo = false;
};

namespace departures_detail {

using app::DoneSignal;

inline QCoro::Task<> waitFor(std::vector<std::shared_ptr<DoneSignal>> doneSignals) {
  for (std::shared_ptr<DoneSignal>& signal : doneSignals) {
    DoneSignal::Awaiter waiting{signal};
    co_await waiting;
  }
}

}  // namespace departures_detail

template <typename Feed>
class FeedDepartures {
 public:
  static constexpr std::chrono::milliseconds kFadeDelay{550};
  static constexpr std::chrono::milliseconds kDropDelay{1150};

  using Teardown = std::function<QCoro::Task<>(Feed)>;

  FeedDepartures(Clock& clock, std::function<void()> onChanged, Teardown teardown)
      : _core(std::make_shared<Core>(clock, std::move(onChanged), std::move(teardown))) {}
  // Stops the timers; the owner calls dispose() first to release the feeds.
  ~FeedDepartures() {
    for (const auto& departure : _core->visible) {
      if (departure->dropTimer) _core->clock.cancelTimer(std::exchange(departure->dropTimer, 0));
    }
    for (const auto& departure : _core->pending) {
      if (departure->fadeTimer) _core->clock.cancelTimer(std::exchange(departure->fadeTimer, 0));
    }
  }
  FeedDepartures(const FeedDepartures&) = delete;
  FeedDepartures& operator=(const FeedDepartures&) = delete;

  // Registers a departure. Without a last frame the teardown starts now and
  // the task ends with it; with one, the task ends at once.
  QCoro::Task<> add(Feed feed, std::optional<webrtc::FrameValue> lastFrame, int slot) {
    auto departure = std::make_shared<Departure>();
    departure->view = DepartingFeed<Feed>{std::move(feed), slot, lastFrame, lastFrame.has_value()};
    _core->visible.push_back(departure);
    _core->pending.push_back(departure);
    std::weak_ptr<Core> weak = _core;
    std::weak_ptr<Departure> weakDeparture = departure;
    departure->dropTimer = _core->clock.startTimer(kDropDelay, [weak, weakDeparture] {
      auto core = weak.lock();
      auto departure = weakDeparture.lock();
      if (!core || !departure) return;
      departure->dropTimer = 0;
      if (core->removeVisible(departure) && core->onChanged) core->onChanged();
    });
    if (_core->onChanged) _core->onChanged();
    if (!lastFrame) {
      std::shared_ptr<departures_detail::DoneSignal> done = Core::teardown(_core, departure);
      departures_detail::DoneSignal::Awaiter waiting{done};
      co_await waiting;
      co_return;
    }
    departure->fadeTimer = _core->clock.startTimer(kFadeDelay, [weak, weakDeparture] {
      auto core = weak.lock();
      auto departure = weakDeparture.lock();
      if (!core || !departure) return;
      departure->fadeTimer = 0;
      Core::teardown(core, departure);
    });
  }

  // The departures still in view, oldest first.
  QList<DepartingFeed<Feed>> feeds() const {
    QList<DepartingFeed<Feed>> out;
    for (const auto& departure : _core->visible) out << departure->view;
    return out;
  }

  // Starts the teardown of every pending departure now.
  void flush() {
    const auto pending = _core->pending;
    for (const auto& departure : pending) Core::teardown(_core, departure);
  }

  // Ends when every departure pending now has been torn down.
  QCoro::Task<> settled() {
    std::vector<std::shared_ptr<departures_detail::DoneSignal>> doneSignals;
    for (const auto& departure : _core->pending) doneSignals.push_back(departure->done);
    return departures_detail::waitFor(std::move(doneSignals));
  }

  // Stops the removal timers and empties the view without telling onChanged,
  // then tears every pending departure down.
  void dispose() {
    for (const auto& departure : _core->visible) {
      if (departure->dropTimer) _core->clock.cancelTimer(std::exchange(departure->dropTimer, 0));
    }
    _core->visible.clear();
    flush();
  }

 private:
  struct Departure {
    DepartingFeed<Feed> view;
    TimerId fadeTimer = 0;
    TimerId dropTimer = 0;
    bool tearingDown = false;
    std::shared_ptr<departures_detail::DoneSignal> done = std::make_shared<departures_detail::DoneSignal>();
  };
  using DeparturePtr = std::shared_ptr<Departure>;

  struct Core {
    Core(Clock& c, std::function<void()> changed, Teardown down)
        : clock(c), onChanged(std::move(changed)), teardownFeed(std::move(down)) {}
    Clock& clock;
    std::function<void()> onChanged;
    Teardown teardownFeed;
    std::vector<DeparturePtr> visible;
    std::vector<DeparturePtr> pending;

    bool removeVisible(const DeparturePtr& departure) {
      return std::erase(visible, departure) > 0;
    }
    bool isVisible(const DeparturePtr& departure) const {
      return std::find(visible.begin(), visible.end(), departure) != visible.end();
    }

    // Starts the departure's teardown once; gives the signal of its end.
    static std::shared_ptr<departures_detail::DoneSignal> teardown(const std::shared_ptr<Core>& core,
                                                                    const DeparturePtr& departure) {
      if (departure->fadeTimer) core->clock.cancelTimer(std::exchange(departure->fadeTimer, 0));
      if (!departure->tearingDown) {
        departure->tearingDown = true;
        fireAndForget(run(core, departure), QStringLiteral("[FeedDepartures] teardown"));
      }
      return departure->done;
    }

    static QCoro::Task<> run(std::shared_ptr<Core> core, DeparturePtr departure) {
      if (departure->view.showVideo) {
        departure->view.showVideo = false;
        if (core->isVisible(departure) && core->onChanged) core->onChanged();
      }
      try {
        QCoro::Task<> releasing = core->teardownFeed(departure->view.feed);
        co_await std::move(releasing);
      } catch (...) {
        std::erase(core->pending, departure);
        departure->done->signal();
        throw;
      }
      std::erase(core->pending, departure);
      departure->done->signal();
    }
  };

  std::shared_ptr<Core> _core;
};

}  // namespace app
