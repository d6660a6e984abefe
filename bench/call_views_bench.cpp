// The call buttons' gate, offscreen: 200 call buttons, each built through its
// own CallAvailabilityBuilder in one page (a contacts list's worth) shown in a
// 400 × 720 scroll area, rebuilt when the call-live notifier flips, until the
// window has handled the change (each builder's old button gone and the new
// one in place, then the pending events processed, the repaint of what the
// window shows included). 500 flips after 20 for warm-up; target under 2 ms
// per flip. The rebuild alone (the builders' work before any event) is printed
// beside it.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>
#include <vector>

#include "bench_stats.h"
#include "offscreen_application.h"
#include "ui/calls/call_controls.h"

int main() {
  bench::offscreenApplication();
  app::Observable<bool> live(false);
  // The list in a window-sized scroll area: the screen repaints what it shows.
  QScrollArea window;
  window.resize(400, 720);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(4);
  std::vector<app::calls::CallAvailabilityBuilder*> gates;
  for (int i = 0; i < 200; ++i) {
    auto* gate = new app::calls::CallAvailabilityBuilder(live, [](QWidget* context, bool allowed) -> QWidget* {
      app::calls::VideoRoomControlButton::Options o;
      o.icon = kit::Icon::phone;
      o.enabled = allowed;
      o.onPressedSync = [] {};
      return new app::calls::VideoRoomControlButton(o, context);
    });
    column->addWidget(gate);
    gates.push_back(gate);
  }
  window.setWidget(page);
  window.setWidgetResizable(true);
  window.show();
  QApplication::processEvents();

  std::vector<double> flips, rebuilds;
  for (int i = 0; i < 520; ++i) {
    QElapsedTimer t;
    t.start();
    live.set(!live.value());
    const double rebuild = t.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    if (i >= 20) {
      rebuilds.push_back(rebuild);
      flips.push_back(ms);
    }
  }
  int wrong = 0;
  for (auto* gate : gates) wrong += gate->content()->isEnabled() != gate->callsAllowed();
  std::printf("%-44s median=%.4f ms p99=%.4f ms max=%.4f ms (target < 2 ms)\n", "200 call buttons rebuilt on a flip",
              median(flips), percentile(flips, 0.99), percentile(flips, 1.0));
  std::printf("%-44s median=%.4f ms p99=%.4f ms\n", "the rebuild alone", median(rebuilds), percentile(rebuilds, 0.99));
  std::printf("accessibility active: %s\n", QAccessible::isActive() ? "yes" : "no");
  std::printf("buttons whose state disagrees with the gate: %d\n", wrong);
  return wrong == 0 ? 0 : 1;
}
