// The call's wake lock switches the thread execution state on and back off;
// the system reports the state it replaced each time.
#include <gtest/gtest.h>
#include <windows.h>

#include "screen_awake.h"

namespace {

TEST(ScreenAwake, OnThenOffReplacesTheDisplayState) {
  ASSERT_TRUE(win32::setScreenAwake(true));
  // The state set above is the one the next call replaces.
  const EXECUTION_STATE previous = SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
  EXPECT_NE(previous & ES_DISPLAY_REQUIRED, 0u);
  EXPECT_NE(previous & ES_CONTINUOUS, 0u);
  ASSERT_TRUE(win32::setScreenAwake(false));
  const EXECUTION_STATE after = SetThreadExecutionState(ES_CONTINUOUS);
  EXPECT_EQ(after & ES_DISPLAY_REQUIRED, 0u);
}

}  // namespace
