/*
 * Calls the hand-over before flushing, so the writes it queues are finished too; an empty one is
 * skipped.
 */
#include "app/quit_flush.h"

#include "app_core_kit/atomic_file_writer.h"
#include "app_log_kit/app_logger.h"

namespace app {

QCoro::Task<> flushPendingWritesAtQuit(std::function<void()> handOver, AtomicFileWriter& writer, AppLogger& logger) {
  if (handOver) handOver();
  writer.flushAll();
  QCoro::Task<> log = logger.flush();
  co_await std::move(log);
}

}  // namespace app
