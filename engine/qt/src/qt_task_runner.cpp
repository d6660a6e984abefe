#include "engine_qt/qt_task_runner.h"

#include <QMetaObject>
#include <QThread>

namespace engine {

QtTaskRunner::QtTaskRunner() : _context(new QObject()) {}

QtTaskRunner::~QtTaskRunner() { delete _context; }

void QtTaskRunner::PostTask(Task task) {
  // Queued even on the platform thread itself: delivery is never re-entrant.
  QMetaObject::invokeMethod(_context, std::move(task), Qt::QueuedConnection);
}

bool QtTaskRunner::RunsTasksOnCurrentThread() const { return QThread::currentThread() == _context->thread(); }

}  // namespace engine
