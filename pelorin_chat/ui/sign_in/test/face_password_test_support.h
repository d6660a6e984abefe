#pragma once
// Finds the face-password form sheet, texts and buttons on a test window; a recording
// account whose reset checks and owner face check answer as scripted.
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <deque>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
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

// Whether a visible label of the window shows the text.
inline bool showsText(QWidget* window, const QString& text) {
  for (auto* label : window->findChildren<kit::StyledLabel*>()) {
    if (label->isVisible() && label->text() == text) return true;
  }
  return false;
}
// Clicks the visible button with the text; false when there is none.
inline bool clickButton(QWidget* window, const QString& text) {
  for (auto* button : window->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->text() == text) {
      button->click();
      return true;
    }
  }
  return false;
}

// Records "check:<task or ->", "face:<title>", "reset:<password>@<task>" and
// "set:<old or ->><new>". A scripted check reply is the failure it throws
// (none passes); the face check ends with faceResult (none: closed).
class RecordingFacePasswordAccount {
 public:
  QStringList calls;
  std::deque<std::exception_ptr> checkReplies;
  std::optional<FaceVerificationResult> faceResult;

  FacePasswordAccount account() {
    FacePasswordAccount a;
    a.setAccountPassword = [this](QString next, std::optional<QString> old) { return set(next, old); };
    a.resetAccountPassword = [this](QString next, QString task) { return reset(next, task); };
    a.checkAccountPasswordReset = [this](std::optional<QString> task) { return check(task); };
    a.openOwnerFaceVerification = [this](QWidget*, QString title) { return verify(title); };
    return a;
  }

 private:
  QCoro::Task<> set(QString next, std::optional<QString> old) {
    calls << QStringLiteral("set:") + old.value_or(QStringLiteral("-")) + u'>' + next;
    co_return;
  }
  QCoro::Task<> reset(QString next, QString task) {
    calls << QStringLiteral("reset:") + next + u'@' + task;
    co_return;
  }
  QCoro::Task<> check(std::optional<QString> task) {
    calls << QStringLiteral("check:") + task.value_or(QStringLiteral("-"));
    if (checkReplies.empty()) co_return;
    const std::exception_ptr reply = checkReplies.front();
    checkReplies.pop_front();
    if (reply) std::rethrow_exception(reply);
  }
  QCoro::Task<std::optional<FaceVerificationResult>> verify(QString title) {
    calls << QStringLiteral("face:") + title;
    co_return faceResult;
  }
};

}  // namespace app::test
