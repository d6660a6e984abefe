// The window's saved bounds: which are used, the default size, one save per
// burst of moves on the fake clock, and a failed write.

#include <gtest/gtest.h>

#include "qt_app_environment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "services/desktop/window_state.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace app::desktop {
namespace {

using testing_support::FakeClock;
using testing_support::InMemoryPreferenceStore;
using namespace std::chrono_literals;

// A value of std::nullopt leaves its key out of the store, so a case can describe a first start or
// an incomplete set.
void seed(InMemoryPreferenceStore& store, std::optional<int> x, std::optional<int> y, std::optional<int> w,
          std::optional<int> h) {
  const std::pair<const char*, std::optional<int>> values[] = {
      {"window_x", x}, {"window_y", y}, {"window_width", w}, {"window_height", h}};
  for (const auto& [key, value] : values) {
    if (value) testing_support::runTask(store.setValue(QString::fromLatin1(key), *value));
  }
}

TEST(WindowBounds, SavedBoundsAreValidOnlyWhenCompleteAndLargeEnough) {
  struct Case {
    const char* name;
    std::optional<int> x, y, w, h;
    bool valid;
  };
  // Each size case pairs one bad dimension with a good one, so it can fail for a single reason:
  // 180 and 250 are too small, while 200 × 300 passes. The passing case has x = -20, so a negative
  // position alone does not make bounds invalid.
  const Case cases[] = {
      {"first start", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
      {"a key missing", 10, std::nullopt, 800, 600, false},
      {"180 wide", 10, 10, 180, 600, false},
      {"250 high", 10, 10, 800, 250, false},
      {"smallest valid", -20, 10, 200, 300, true},
  };
  for (const Case& c : cases) {
    InMemoryPreferenceStore store;
    seed(store, c.x, c.y, c.w, c.h);
    EXPECT_EQ(readSavedWindowBounds(store).has_value(), c.valid) << c.name;
  }
}

TEST(WindowBounds, DefaultHeightIsHeldToTheVisibleHeight) {
  // The wanted height is 1300 × 2 / 3, about 866.67. A visible height of 1040 leaves room for it,
  // 768 does not and becomes the height, and 400 has no effect.
  const std::pair<std::optional<double>, double> cases[] = {
      {std::nullopt, 1300.0 * 2 / 3},  // nothing known
      {1040, 1300.0 * 2 / 3},          // tall enough
      {768, 768},                      // held to the visible height
      {400, 1300.0 * 2 / 3},           // below 500: left as it is
  };
  for (const auto& [visible, height] : cases) {
    const QSizeF size = defaultWindowSizeFor(visible);
    EXPECT_DOUBLE_EQ(size.width(), 1026);
    EXPECT_DOUBLE_EQ(size.height(), height) << visible.value_or(-1);
  }
}

TEST(WindowBounds, PlacementUsesSavedBoundsOnlyOnAnAttachedScreen) {
  const QList<QRect> twoScreens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
  const QRect primary = twoScreens[0];
  const QSizeF size(1026, 1300.0 * 2 / 3);
  struct Case {
    const char* name;
    std::optional<SavedWindowBounds> saved;
    QList<QRect> screens;
    bool centred;
  };
  // Saved bounds count when part of them meets a screen: at x = -850 a width of 900 still reaches
  // 50 pixels into the primary screen. x = 2200 lies on the second screen, so the same bounds are
  // kept or dropped by the screen list alone.
  const Case cases[] = {
      {"first start", std::nullopt, twoScreens, true},
      {"on the primary screen", SavedWindowBounds{100, 80, 900, 700}, twoScreens, false},
      {"on the second screen", SavedWindowBounds{2200, 50, 900, 700}, twoScreens, false},
      {"partly on a screen", SavedWindowBounds{-850, 100, 900, 700}, twoScreens, false},
      {"second screen removed", SavedWindowBounds{2200, 50, 900, 700}, {primary}, true},
      {"off every screen", SavedWindowBounds{-5000, -5000, 900, 700}, twoScreens, true},
  };
  for (const Case& c : cases) {
    const WindowPlacement placement = planWindowPlacement(c.saved, c.screens, size, primary);
    EXPECT_EQ(placement.centred, c.centred) << c.name;
    if (c.centred) {
      // The height of 866.67 is rounded to 867, and the saved size is dropped together with the
      // saved position.
      EXPECT_EQ(placement.bounds.size(), QSize(1026, 867)) << c.name;
      EXPECT_EQ(placement.bounds.center(), primary.center()) << c.name;
    } else {
      EXPECT_EQ(placement.bounds, c.saved->rect()) << c.name;
    }
  }
}


QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(WindowState, InitAppliesSavedBoundsAndCentresOffScreenOnes) {
  FakeClock clock;
  {
    InMemoryPreferenceStore store;
    seed(store, 40, 30, 500, 520);
    QWidget window;
    testing_support::runTask(initDesktopWindowState(&window, store, clock));
    EXPECT_EQ(window.pos(), QPoint(40, 30));
    EXPECT_EQ(window.size(), QSize(500, 520));
    EXPECT_EQ(window.minimumSize(), QSize(360, 500));
  }
  {
    InMemoryPreferenceStore store;
    // The size is valid but the position is off the screen, so the default size is expected
    // instead of 500 × 520.
    seed(store, 9000, 9000, 500, 520);
    QWidget window;
    testing_support::runTask(initDesktopWindowState(&window, store, clock));
    const QSizeF expected = defaultWindowSizeFor(available().height());
    EXPECT_EQ(window.size(), QSize(1026, int(std::lround(expected.height()))));
    EXPECT_EQ(QRect(window.pos(), window.size()).center(), available().center());
  }
}

TEST(WindowState, ATwoSecondDragSavesOnceAfterTheLastMove) {
  FakeClock clock;
  InMemoryPreferenceStore store;
  QWidget window;
  testing_support::runTask(initDesktopWindowState(&window, store, clock));
  window.show();
  QCoreApplication::processEvents();
  // Showing the window can start a save of its own; a second on the clock lets it finish, so that
  // the count below covers the drag alone.
  clock.advance(1s);
  const int before = store.writes;
  for (int step = 1; step <= 40; ++step) {  // one move every 50 ms for 2 s
    window.move(10 + step, 20 + step);
    QCoreApplication::processEvents();
    clock.advance(50ms);
  }
  EXPECT_EQ(store.writes, before);
  // The loop's last advance already put 50 ms after the last move, so 449 ms more makes 499, and
  // the next millisecond completes the 500 ms of quiet that a save waits for.
  clock.advance(449ms);
  EXPECT_EQ(store.writes, before);
  clock.advance(1ms);
  QCoreApplication::processEvents();
  // One save writes four keys: x, y, width and height.
  EXPECT_EQ(store.writes, before + 4);
  const std::optional<SavedWindowBounds> saved = readSavedWindowBounds(store);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rect(), QRect(window.pos(), window.size()));
  EXPECT_EQ(saved->x, 50);
}

TEST(WindowState, AFailedWriteKeepsTheKeysWrittenBeforeIt) {
  InMemoryPreferenceStore store;
  // The keys are written in the order x, y, width, height, and the first failure ends the save:
  // height stays absent although its own write is not set to fail.
  store.failingKeys = {QStringLiteral("window_width")};
  QWidget window;
  window.move(70, 80);
  window.resize(640, 480);
  testing_support::runTask(saveWindowBounds(&window, &store));
  EXPECT_EQ(store.value(QStringLiteral("window_x")), QVariant(70));
  EXPECT_EQ(store.value(QStringLiteral("window_y")), QVariant(80));
  EXPECT_FALSE(store.value(QStringLiteral("window_width")));
  EXPECT_FALSE(store.value(QStringLiteral("window_height")));
}

TEST(WindowState, ResetGivesTheDefaultSizeCentredAndSavesIt) {
  InMemoryPreferenceStore store;
  QWidget window;
  window.move(3, 4);
  window.resize(400, 510);
  // No clock is passed: the bounds are in the store once the task has ended, without the wait that
  // follows a move.
  testing_support::runTask(resetDesktopWindowToDefaults(&window, store));
  const std::optional<SavedWindowBounds> saved = readSavedWindowBounds(store);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->width, 1026);
  EXPECT_EQ(saved->rect(), QRect(window.pos(), window.size()));
}

// A free coroutine keeps its own copy of the pointer in its frame; a coroutine lambda would reach
// its captures through the lambda object, which would have to outlive it.
QCoro::Task<bool> answerForeground(int* asked) {
  ++*asked;
  co_return true;
}

TEST(WindowState, BringToFrontRestoresAMinimisedWindowThenAsksTheHost) {
  QWidget window;
  window.resize(400, 520);
  window.showMinimized();
  QCoreApplication::processEvents();
  // Without this, the check for a restored window below could pass on a window that was never
  // minimised.
  ASSERT_TRUE(window.isMinimized());
  int asked = 0;
  testing_support::runTask(bringWindowToFront(&window, [&asked] { return answerForeground(&asked); }));
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace app::desktop

// One application object for the whole test program.
static const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new app::desktop::test::QtAppEnvironment);
