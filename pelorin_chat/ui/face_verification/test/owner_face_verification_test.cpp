// The owner's face check of the password recovery on this platform: without
// the service registry its provider fetch fails quietly, the screen opens in
// face mode under its app bar, and closing it ends with nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>

#include "app_ui_kit/navigator.h"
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

QCoro::Task<> verifyOwner(QWidget* context, Outcome* out) {
  auto opening = app::openOwnerFaceVerification(context, QStringLiteral("Password recovery"));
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

  Outcome outcome;
  QCoro::Task<> flow = verifyOwner(home, &outcome);
  app::FaceVerificationScreen* screen = nullptr;
  ASSERT_TRUE(waitFor([&] {
    screen = window.findChild<app::FaceVerificationScreen*>();
    return screen && screen->isVisible();
  }));
  EXPECT_EQ(screen->inputMode(), app::FaceInputMode::face);
  EXPECT_EQ(screen->qrLoginPage(), nullptr);
  auto* close = screen->findChild<QAbstractButton*>(QStringLiteral("FaceVerificationClose"));
  ASSERT_TRUE(close);  // the compact app bar's close button
  EXPECT_FALSE(outcome.finished);
  close->click();
  ASSERT_TRUE(waitFor([&] { return outcome.finished; }));
  EXPECT_FALSE(outcome.result);
}

}  // namespace
