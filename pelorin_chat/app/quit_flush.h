#pragma once
// What the quit sequence writes before the window goes: the saves the state
// holders still keep back are handed to the file writer, every pending file
// write (the preferences among them) is finished, then the log's last lines.

#include <functional>
#include <qcorotask.h>

namespace app {

class AppLogger;
class AtomicFileWriter;

// `handOver` gives the writer what the state holders keep back (the program's
// flushSavedStateAtQuit). Blocks while the writer finishes: only at quit.
QCoro::Task<> flushPendingWritesAtQuit(std::function<void()> handOver, AtomicFileWriter& writer, AppLogger& logger);

}  // namespace app
