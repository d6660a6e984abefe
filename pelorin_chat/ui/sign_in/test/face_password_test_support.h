#pragma once
// Finds the face-password form sheet on top of a test window.
#include <QApplication>
#include <QDeadlineTimer>

#include "app_ui_kit/navigator.h"
#include "ui/sign_in/face_password_ui.h"

namespace app::test {

// The shown form of an active route, waiting up to ms for it; none when none came.
inline FacePasswordForm* shownFacePasswordForm(QWidget* window, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (true) {
    FacePasswordForm* shown = nullptr;
    for (auto* f : window->findChildren<FacePasswordForm*>()) {
      if (f->isVisible() && kit::Route::of(f) && kit::Route::of(f)->isActive()) shown = f;
    }
    if (shown || deadline.hasExpired()) return shown;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace app::test
