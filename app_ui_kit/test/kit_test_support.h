#pragma once
// A window with a root navigator for widget tests, the fake kit clock and
// helpers to read sheet results.
#include <QApplication>
#include <QTest>
#include <memory>
#include <qcorotask.h>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"

namespace kit_test {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "app_ui_kit_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// A top-level window whose whole area is the root navigator, with a home page.
struct TestWindow {
  std::unique_ptr<QWidget> window;
  kit::Navigator* nav = nullptr;
  QWidget* home = nullptr;

  explicit TestWindow(QSize size = QSize(800, 600), kit::Brightness b = kit::Brightness::light) {
    app();
    window = std::make_unique<QWidget>();
    kit::ThemeData::install(window.get(), kit::ThemeData::forBrightness(b));
    nav = new kit::Navigator(window.get());
    window->resize(size);
    nav->setGeometry(QRect(QPoint(0, 0), size));
    nav->push(new kit::PageRoute([this](QWidget*) {
      home = new QWidget;
      return home;
    }));
    window->show();
    QApplication::processEvents();
  }
  void resize(QSize s) {
    window->resize(s);
    nav->setGeometry(QRect(QPoint(0, 0), s));
    QApplication::processEvents();
  }
};

// Fake clock and reduced motion for every widget test.
struct KitEnvironment {
  testing_support::FakeClock clock;
  KitEnvironment() {
    app();
    kit::setKitClock(&clock);
    kit::Motion::setReduced(true);
    kit::LastPointerPosition::reset();
  }
  ~KitEnvironment() {
    kit::setKitClock(nullptr);
    kit::Motion::setReduced(false);
  }
};

// The outcome of a task, filled as soon as it completes (tasks here complete
// synchronously when their sheet closes or the fake clock advances).
template <class T>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};

template <class T>
QCoro::Task<> captureInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    out->value = co_await std::move(task);
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}

template <class T>
std::shared_ptr<Outcome<T>> watch(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  captureInto(std::move(task), out);
  return out;
}

template <class W>
W* findIn(kit::Route* route) {
  return route && route->view() ? route->view()->findChild<W*>() : nullptr;
}

inline void click(QWidget* w, QPoint at = QPoint(-1, -1)) {
  if (at.x() < 0) at = w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
}

}  // namespace kit_test
