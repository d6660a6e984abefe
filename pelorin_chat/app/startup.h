#pragma once
// The application's start-up as two tables of named steps: the start-up body
// (before the first screen) and the deferred initialisation (while the splash
// shows). Each step is awaited before the next, or only started; one runner
// walks a table and a dispatcher gives each name its work, so tests can record
// the order with a dispatcher of their own.

#include <QList>
#include <QString>
#include <functional>
#include <qcorotask.h>

namespace app {

enum class StepMode { awaited, started };

struct StartupStep {
  QString name;
  StepMode mode;
};

// The work of a step by its name.
using StartupDispatcher = std::function<QCoro::Task<>(const QString& name)>;

const QList<StartupStep>& startupBodySteps();
const QList<StartupStep>& deferredInitSteps();

// Runs the steps in order: an awaited step finishes before the next starts; a
// started one runs on without being waited for (its failure is reported by
// fireAndForget). The first failure of an awaited step ends the run with it.
QCoro::Task<> runStartupSteps(QList<StartupStep> steps, StartupDispatcher dispatch);

// The deferred initialisation: the steps of deferredInitSteps; a failure is
// printed and written to the crash log, and ready runs in every case.
QCoro::Task<> runDeferredInit(StartupDispatcher dispatch, std::function<void()> ready);

}  // namespace app
