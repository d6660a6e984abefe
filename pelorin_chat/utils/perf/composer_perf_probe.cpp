/*
 * Counts go from the inline note methods into the log: start() zeroes them and arms a timer whose
 * callback writes a report and arms the next, until stop() cancels the chain.
 */
#include "utils/perf/composer_perf_probe.h"

#include "app_log_kit/app_log.h"

namespace app {

using namespace std::chrono_literals;

void ComposerPerfProbe::start() {
  if (_running) return;
  _running = true;
  _screenBuilds = _composerBuilds = _keystrokes = 0;
  appLog(LogLabel::app, QStringLiteral("composer-perf"), QStringLiteral("start"));
  scheduleReport();
}

void ComposerPerfProbe::stop() {
  if (!_running) return;
  // Written before the cancel, so counts gathered since the last report are not lost.
  writeReport();
  _report.cancel();
  _running = false;
  appLog(LogLabel::app, QStringLiteral("composer-perf"), QStringLiteral("stop"));
}

void ComposerPerfProbe::scheduleReport() {
  _report.start(2000ms, [this] {
    writeReport();
    scheduleReport();
  });
}

void ComposerPerfProbe::writeReport() {
  if (_screenBuilds == 0 && _composerBuilds == 0 && _keystrokes == 0) return;
  appLog(LogLabel::app, QStringLiteral("composer-perf"),
         QStringLiteral("screenBuilds=%1 composerBuilds=%2 keystrokes=%3 len=%4")
             .arg(_screenBuilds)
             .arg(_composerBuilds)
             .arg(_keystrokes)
             .arg(_lastLength));
  // The length stays: it is the latest value, not a count for the interval.
  _screenBuilds = _composerBuilds = _keystrokes = 0;
}

}  // namespace app
