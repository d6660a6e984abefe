#include "testing/qt_test_support.h"

namespace testing_support {

QCoreApplication& ensureCoreApp() {
  if (auto* app = QCoreApplication::instance()) return *app;
  static int argc = 1;
  static char name[] = "pelorin_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

}  // namespace testing_support
