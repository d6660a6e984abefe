#pragma once
// Build and keystroke timing of the chat composer. Created stopped; while it
// runs it counts screen builds, composer builds and keystrokes and logs one
// "composer-perf" report every 2 s; stopped it does nothing.

#include <QString>

#include "app_core_kit/clock.h"

namespace app {

class ComposerPerfProbe {
 public:
  explicit ComposerPerfProbe(Clock& clock) : _clock(clock), _report(clock) {}

  bool running() const { return _running; }
  void start();
  void stop();
  void noteScreenBuild() {
    if (_running) ++_screenBuilds;
  }
  void noteComposerBuild() {
    if (_running) ++_composerBuilds;
  }
  void noteKeystroke(int textLength) {
    if (!_running) return;
    ++_keystrokes;
    _lastLength = textLength;
  }

 private:
  void writeReport();
  void scheduleReport();
  Clock& _clock;
  ScopedTimer _report;
  bool _running = false;
  int _screenBuilds = 0, _composerBuilds = 0, _keystrokes = 0, _lastLength = 0;
};

}  // namespace app
