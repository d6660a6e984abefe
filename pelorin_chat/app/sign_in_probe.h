#pragma once
// PELORIN_SIGN_IN_PROBE=1: the log gets one "ui-stall | sign-in …" line with
// the longest hold of the UI thread from the web sign-in's callback to the
// end of the first frame of home (bench/sign_in_bench.py reads it). Without
// the variable nothing is made and nothing runs.

#include <functional>

class QWidget;

namespace app {

class RootView;

bool signInProbeEnabled();
// Watches the root's window and its gate; the probe goes with the root.
void installSignInProbe(RootView* root);
// To be called at the callback: begins the probe of the installed root.
void beginSignInProbe();

}  // namespace app
