// The owner's face check of the password recovery on this platform: without
// the service registry its provider fetch fails quietly, the screen opens in
// face mode under its app bar, and closing it ends with nothing; the photo
// slot is emptied after a run that was not a dry run, and kept after one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>

#include "app_ui_kit/navigator.h"
#include "state/app_controller/face_auth_photo.h"
#include "ui/face_verification/face_verification_screen.h"

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

struct Outcome {
  bool finished = false;
  std::optional<app::FaceVerificationResult> result;
};

QCoro::Task<> verifyOwner(QWidget* context, Outcome* out, bool dryRun) {
  auto opening = app::openOwnerFaceVerification(context, QStringLiteral("Password recovery"), dryRun);
  out->result = co_await std::move(opening);
  out->finished = true;
}

TEST(OwnerFaceVerificationTest, OpensTheFaceModeAndClosingGivesNothing) {
  static int argc = 1;
  static char name[] = "owner_face_verification_test";
  static char* argv[] = {name};
  if (!qApp) new QApplication(argc, argv);
  QWidget window;
  window.resize(480, 720);
  auto* navigator = new kit::Navigator(&window);
  navigator->resize(480, 720);
  QWidget* home = new QWidget;
  navigator->push(new kit::PageRoute([home](QWidget*) { return home; }));
  window.show();

  for (const bool dryRun : {false, true}) {
    app::FaceAuthPhotoSlot::last = app::FaceAuthPhoto{QByteArray("jpeg"), 120, std::nullopt, std::nullopt};
    Outcome outcome;
    QCoro::Task<> flow = verifyOwner(home, &outcome, dryRun);
    app::FaceVerificationScreen* screen = nullptr;
    ASSERT_TRUE(waitFor([&] {
      screen = nullptr;
      for (auto* s : window.findChildren<app::FaceVerificationScreen*>()) {
        if (s->isVisible()) screen = s;
      }
      return screen != nullptr;
    }));
    EXPECT_EQ(screen->inputMode(), app::FaceInputMode::face);
    EXPECT_EQ(screen->qrLoginPage(), nullptr);
    auto* close = screen->findChild<QAbstractButton*>(QStringLiteral("FaceVerificationClose"));
    ASSERT_TRUE(close);  // the compact app bar's close button
    EXPECT_FALSE(outcome.finished);
    close->click();
    ASSERT_TRUE(waitFor([&] { return outcome.finished; }));
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(app::FaceAuthPhotoSlot::last.has_value(), dryRun);
    const QPointer<app::FaceVerificationScreen> closed(screen);
    ASSERT_TRUE(waitFor([&] { return !closed || !closed->isVisible(); }));
  }
  app::FaceAuthPhotoSlot::last.reset();
}

}  // namespace
