// The owner's face check of the password recovery on this platform: without
// the service registry its provider fetch fails quietly, the screen opens in
// face mode under its app bar, and closing it ends with nothing; the photo
// slot is emptied after a run that was not a dry run, and kept after one.
// The sign-in's face way reads what the face mode closed the screen with.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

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

void ensureApp() {
  static int argc = 1;
  static char name[] = "owner_face_verification_test";
  static char* argv[] = {name};
  if (!qApp) new QApplication(argc, argv);
}

// A window with a navigator whose first page is the home the flows start from.
struct Home {
  Home() {
    ensureApp();
    window.resize(480, 720);
    auto* navigator = new kit::Navigator(&window);
    navigator->resize(480, 720);
    navigator->push(new kit::PageRoute([this](QWidget*) { return home = new QWidget; }));
    window.show();
  }
  QWidget window;
  QWidget* home = nullptr;
};

TEST(OwnerFaceVerificationTest, OpensTheFaceModeAndClosingGivesNothing) {
  Home page;
  QWidget* home = page.home;

  for (const bool dryRun : {false, true}) {
    app::FaceAuthPhotoSlot::last = app::FaceAuthPhoto{QByteArray("jpeg"), 120, std::nullopt, std::nullopt};
    Outcome outcome;
    QCoro::Task<> flow = verifyOwner(home, &outcome, dryRun);
    app::FaceVerificationScreen* screen = nullptr;
    ASSERT_TRUE(waitFor([&] {
      screen = nullptr;
      for (auto* s : page.window.findChildren<app::FaceVerificationScreen*>()) {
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

// Camera modes whose body closes the screen at once with the result.
class ClosingModes : public app::FaceCameraModes {
 public:
  explicit ClosingModes(app::FaceVerificationResult result) : _result(std::move(result)) {}
  QWidget* buildBody(app::FaceInputMode, const app::FaceVerificationOptions&,
                     std::function<void(app::FaceVerificationResult)> done, QWidget* parent) override {
    QTimer::singleShot(0, parent, [done, result = _result] { done(result); });
    return new QWidget(parent);
  }

 private:
  app::FaceVerificationResult _result;
};

struct SignInOutcome {
  bool finished = false;
  app::FaceVerificationOutcome outcome;
};

QCoro::Task<> faceWay(QWidget* context, SignInOutcome* out) {
  auto showing = app::showFaceVerificationScreen(context, app::FaceMode::face, {}, QStringLiteral("Face"));
  out->outcome = co_await std::move(showing);
  out->finished = true;
}

TEST(OwnerFaceVerificationTest, TheSignInReadsATokenOrTheFacePasswordRequestWithItsTask) {
  Home page;
  QWidget* home = page.home;
  using Kind = app::FaceVerificationOutcome::Kind;
  struct Case {
    app::FaceVerificationResult result;
    Kind kind;
    QString token, taskId;
  } cases[] = {
      {app::FaceVerificationToken{QStringLiteral("sso-1"), QStringLiteral("task-1")}, Kind::token, "sso-1", ""},
      {app::FaceVerificationNeedsPassword{QStringLiteral("task-2")}, Kind::needsPassword, "", "task-2"},
      {app::FaceVerificationToken{QString(), std::nullopt}, Kind::closed, "", ""},
  };
  for (const Case& c : cases) {
    ClosingModes modes(c.result);
    app::setProgramFaceCameraModes(&modes);
    SignInOutcome out;
    QCoro::Task<> flow = faceWay(home, &out);
    ASSERT_TRUE(waitFor([&] { return out.finished; }));
    EXPECT_EQ(out.outcome.kind, c.kind);
    EXPECT_EQ(out.outcome.token, c.token);
    EXPECT_EQ(out.outcome.taskId, c.taskId);
    app::setProgramFaceCameraModes(nullptr);
  }
}

}  // namespace
