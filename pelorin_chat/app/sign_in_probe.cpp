/*
 * Measures the sign-in's UI stall: installing makes a host that is a child of the root, beginning
 * starts its probe, and the gate's "home" label has the probe end at the next frame. With no host,
 * beginning does nothing.
 */
#include "app/sign_in_probe.h"

#include <QPointer>

#include "app/root_view.h"
#include "legacy/registry_access.h"
#include "utils/ui_stall_probe.h"
#include "utils/widget_frame_timing_feed.h"

namespace app {

namespace {

class SignInProbeHost : public QObject {
 public:
  SignInProbeHost(RootView* root, Clock& clock)
      : QObject(root), feed(root, clock), probe(QStringLiteral("sign-in"), clock, feed) {
    QObject::connect(root, &RootView::gateChanged, this, [this](const QString& label) {
      if (label == QLatin1String("home")) probe.endAtNextFrame();
    });
  }

  // Declared before probe, which is built with it and so has to be destroyed first.
  WidgetFrameTimingFeed feed;
  UiStallProbe probe;
};

// Goes null with the root, which deletes the host as its child.
QPointer<SignInProbeHost>& current() {
  static QPointer<SignInProbeHost> host;
  return host;
}

}  // namespace

bool signInProbeEnabled() { return qEnvironmentVariableIntValue("PELORIN_SIGN_IN_PROBE") == 1; }

void installSignInProbe(RootView* root) {
  if (!signInProbeEnabled() || !root) return;
  Clock* clock = registry::find<Clock>();
  if (!clock) return;
  current() = new SignInProbeHost(root, *clock);
}

void beginSignInProbe() {
  if (SignInProbeHost* host = current()) host->probe.begin();
}

}  // namespace app
