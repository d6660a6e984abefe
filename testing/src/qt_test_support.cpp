#include "testing/qt_test_support.h"

#include <QStandardPaths>

namespace testing_support {

QCoreApplication& ensureCoreApp() {
  if (auto* app = QCoreApplication::instance()) return *app;
  static int argc = 1;
  static char name[] = "pelorin_test";
  static char* argv[] = {name, nullptr};
  // Files the code under test puts in standard folders go to test folders.
  QStandardPaths::setTestModeEnabled(true);
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

}  // namespace testing_support
