#pragma once
// Posts engine tasks to the Qt event loop of the thread that created the runner.

#include <QObject>
#include <QPointer>

#include "engine/task_runner.h"

namespace engine {

class QtTaskRunner : public TaskRunner {
 public:
  QtTaskRunner();
  ~QtTaskRunner() override;
  void PostTask(Task task) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  QObject* _context;  // lives on the platform thread; tasks run in its thread
};

}  // namespace engine
