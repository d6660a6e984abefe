#pragma once
// The QApplication of the widget tests, made once.
#include <QApplication>

#include "app_ui_kit/motion.h"

namespace app::test {

inline void ensureWidgetsApp() {
  static int argc = 1;
  static char name[] = "message_actions_test";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
  kit::Motion::setReduced(true);
}

}  // namespace app::test
