/*
 * Fills its parent with the splash and swaps in the built application once. The parent's resizes
 * arrive through an event filter and set this widget's geometry; its own resize event then passes
 * the size on to the child that is present.
 */
#include "app/app_bootstrap.h"

#include <QEvent>

#include "config/boot_preferences.h"
#include "ui/shell/startup_splash.h"

namespace app {

AppBootstrap::AppBootstrap(AppBuilder buildApp, QWidget* parent)
    : QWidget(parent), _buildApp(std::move(buildApp)), _splash(new StartupSplash(ThemeBoot::value.value(), this)) {
  setObjectName(QStringLiteral("AppBootstrap"));
  if (parent) {
    setGeometry(parent->rect());
    parent->installEventFilter(this);
  }
}

bool AppBootstrap::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void AppBootstrap::setReady() {
  if (_app) return;
  _app = _buildApp(this);
  _app->setGeometry(rect());
  _app->show();
  // The deletion waits for the event loop, but the pointer is cleared at once, so a later resize
  // no longer touches the splash.
  _splash->deleteLater();
  _splash = nullptr;
}

void AppBootstrap::resizeEvent(QResizeEvent*) {
  if (_splash) _splash->setGeometry(rect());
  if (_app) _app->setGeometry(rect());
}

}  // namespace app
