#pragma once
// The window of the people devserver tests: a navigator over a plain first
// page, installed as the root navigator, shown.
#include <QWidget>
#include <memory>

#include "app_ui_kit/navigator.h"
#include "ui/shell/shell_slots.h"

namespace app::people::test {

inline kit::Navigator* showPeopleWindow(std::unique_ptr<QWidget>& window, QSize size) {
  window = std::make_unique<QWidget>();
  window->resize(size);
  auto* navigator = new kit::Navigator(window.get());
  navigator->setGeometry(QRect(QPoint(0, 0), size));
  navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
  appNavigator() = navigator;
  window->show();
  return navigator;
}

}  // namespace app::people::test
