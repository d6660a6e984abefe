#pragma once
// What the widget benchmarks share: the frame after a change, and the
// counters of a latency's samples.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <vector>

#include "bench_stats.h"

namespace bench {

// The frame after a change: the layouts, the paint of what changed (the
// window's pending update) and the retired widgets freed.
inline void paintPendingFrame(QWidget& window) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The median and 90th percentile of the wall times and of the UI thread's processor times (µs).
inline void reportLatency(benchmark::State& st, const std::vector<double>& us, const std::vector<double>& cpu) {
  if (us.empty()) return;
  st.counters["p50_us"] = median(us);
  st.counters["p90_us"] = percentile(us, 0.9);
  st.counters["cpu_p50_us"] = median(cpu);
  st.counters["cpu_p90_us"] = percentile(cpu, 0.9);
}

}  // namespace bench
