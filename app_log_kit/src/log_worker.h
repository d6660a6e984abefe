#pragma once
// The one worker thread that writes the log files, in the order the writes
// were queued.

#include "app_core_kit/serial_worker.h"

namespace app {

SerialWorker& logWorker();

}  // namespace app
