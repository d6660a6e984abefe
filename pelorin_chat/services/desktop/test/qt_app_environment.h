#pragma once
// The tests' application object (widgets need one; the offscreen platform
// gives one screen), made once before the first test.

#include <QApplication>
#include <gtest/gtest.h>

namespace app::desktop::test {

struct QtAppEnvironment : ::testing::Environment {
  void SetUp() override {
    static int argc = 1;
    static char name[] = "app_desktop_tests";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
};

}  // namespace app::desktop::test
