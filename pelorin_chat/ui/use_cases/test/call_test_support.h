#pragma once
// The fixture base of the call state tests: a QApplication (this binary's
// widget tests need one, so no QCoreApplication is made) and the process-wide
// call state reset before and after each test.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/use_cases/call_bookkeeping.h"

namespace app::test {

class CallStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "call_tests";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  CallStateTest() { resetVideoRoomState(); }
  ~CallStateTest() override {
    resetVideoRoomState();
    videoRoomEnvironment() = {};
  }
};

}  // namespace app::test
