/*
 * Passes the target layout's script to the platform's switcher, with callbacks that write a
 * console line and supply the top of the stack trace.
 */
#include "services/keyboard_layout/keyboard_input_source.h"

#include <QDebug>

#include "app_core_kit/stack_trace.h"

namespace app {

QCoro::Task<> KeyboardInputSource::select(const KeyboardLayout& layout, QPointer<QWidget> context) {
  const std::unique_ptr<InputLanguageSwitcher> switcher = makePlatformInputLanguageSwitcher(context.data());
  selectInputLanguage(
      layout.script.toStdString(), *switcher,
      [](const std::string& line) { qDebug().noquote() << QString::fromStdString(line); },
      [] { return currentStackTrace(2).section(QLatin1Char('\n'), 0, 3).toStdString(); });
  // Makes this function a coroutine; nothing in it is awaited.
  co_return;
}

}  // namespace app
