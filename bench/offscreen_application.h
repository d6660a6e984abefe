#pragma once
// The one QApplication of a widget benchmark, on the offscreen platform,
// made on first use.

#include <QApplication>

namespace bench {

inline QApplication& offscreenApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

}  // namespace bench
