// The call buttons' gate, offscreen: 200 call buttons, each built through its
// own CallAvailabilityBuilder in one shown page (a contacts list's worth),
// rebuilt when the call-live notifier flips, until the page has handled the
// change (each builder's old button gone and the new one in place, then the
// pending events processed). 500 flips after 20 for warm-up; target under
// 2 ms per flip. The page's repaint is measured beside it.
#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "offscreen_application.h"
#include "ui/calls/call_controls.h"

int main() {
  bench::offscreenApplication();
  app::Observable<bool> live(false);
  QWidget page;
  page.resize(400, 200 * 52);
  auto* column = new QVBoxLayout(&page);
  column->setSpacing(4);
  std::vector<app::calls::CallAvailabilityBuilder*> gates;
  for (int i = 0; i < 200; ++i) {
    auto* gate = new app::calls::CallAvailabilityBuilder(live, [](QWidget*, bool allowed) -> QWidget* {
      app::calls::VideoRoomControlButton::Options o;
      o.icon = kit::Icon::phone;
      o.enabled = allowed;
      o.onPressedSync = [] {};
      return new app::calls::VideoRoomControlButton(o);
    });
    column->addWidget(gate);
    gates.push_back(gate);
  }
  page.show();
  QApplication::processEvents();

  std::vector<double> flips, repaints;
  for (int i = 0; i < 520; ++i) {
    QElapsedTimer t;
    t.start();
    live.set(!live.value());
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    QElapsedTimer r;
    r.start();
    page.repaint();
    const double paint = r.nsecsElapsed() / 1e6;
    if (i >= 20) {
      flips.push_back(ms);
      repaints.push_back(paint);
    }
  }
  int wrong = 0;
  for (auto* gate : gates) wrong += gate->content()->isEnabled() != gate->callsAllowed();
  std::printf("%-44s median=%.4f ms p99=%.4f ms max=%.4f ms (target < 2 ms)\n", "200 call buttons rebuilt on a flip",
              median(flips), percentile(flips, 0.99), percentile(flips, 1.0));
  std::printf("%-44s median=%.4f ms p99=%.4f ms\n", "the page's repaint after a flip", median(repaints),
              percentile(repaints, 0.99));
  std::printf("buttons whose state disagrees with the gate: %d\n", wrong);
  return wrong == 0 ? 0 : 1;
}
