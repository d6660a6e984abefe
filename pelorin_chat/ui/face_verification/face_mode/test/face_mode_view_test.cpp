// The face mode's view: the geometry numbers, the painter's arcs and arrow,
// the prompt rules in order and which of them pulse, the interrupted sheet's
// texts, and screenshots of the phases (light and dark, English and Arabic)
// written to $PELORIN_SCREENSHOT_DIR.
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <thread>

#include "engine/texture_registrar.h"

#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/face_verification/face_mode/face_camera_modes.h"
#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/face_mode/face_interrupted_sheet.h"
#include "ui/face_verification/face_mode/face_mode_view.h"
#include "ui/face_verification/liveness/shutter_sound.h"
#include "ui/face_verification/face_mode/test/face_mode_fixture.h"

namespace face_mode_test {
namespace {

using Steps = std::vector<LivenessStep>;

// Built on the first call and kept for the whole run, so tests can hold the returned reference, as
// FaceInterruptionTexts does with t.
const AppLocalizations& en() {
  static const AppLocalizations texts = lookupAppLocalizations(AppLocale::fromName(u"en"));
  return texts;
}

// A 1280×720 picture fitted to a width of 400 is 400 · 720 / 1280 = 225 high, and centring leaves
// (800 − 225) / 2 = 287.5 above it. The radius is 0.55 · 225 = 123.75. Scaling by 1.1 makes the
// picture 247.5 high, exactly twice the radius, so it reaches the circle's top and bottom. In the
// large window 0.55 · 1440 would give 792, and the cap holds it at 264.
TEST(FaceGeometry, A720pCameraInA400By800Body) {
  WinCameraInfo camera;
  camera.width = 1280;
  camera.height = 720;
  const QRectF display = face_geometry::cameraDisplayRect(QSizeF(400, 800), camera);
  EXPECT_EQ(display, QRectF(0, 287.5, 400, 225));
  EXPECT_DOUBLE_EQ(FaceOverlayPainter::ovalRadii(display), 123.75);
  EXPECT_DOUBLE_EQ(face_geometry::cameraScale(display), 1.1);
  const QRectF picture = face_geometry::scaledCameraRect(display);
  EXPECT_DOUBLE_EQ(picture.width(), 440);
  EXPECT_DOUBLE_EQ(picture.height(), 247.5);
  EXPECT_EQ(picture.center(), display.center());
  // A very large window caps the radius; without a camera the view is the rectangle.
  EXPECT_DOUBLE_EQ(FaceOverlayPainter::ovalRadii(face_geometry::cameraDisplayRect(QSizeF(2560, 1600), camera)), 264);
  EXPECT_EQ(face_geometry::cameraDisplayRect(QSizeF(300, 200), std::nullopt), QRectF(0, 0, 300, 200));
  // A tall camera spans the height.
  WinCameraInfo portrait{-1, 720, 1280, false, std::nullopt};
  // The same fit turned on its side: 400 · 720 / 1280 = 225 wide, with (800 − 225) / 2 = 287.5 on
  // the left.
  EXPECT_EQ(face_geometry::cameraDisplayRect(QSizeF(800, 400), portrait), QRectF(287.5, 0, 225, 400));
}

TEST(FaceOverlayPainterTest, TimeArcColoursAndWhichArcsAreDrawn) {
  const QColor progress = QColor::fromRgba(0xFF326AFB);
  const QColor red = QColor::fromRgba(0xFFDE3B3B);
  EXPECT_EQ(FaceOverlayPainter::timeArcColor(0.9, progress), progress);
  // 0.35 is the last value with the plain progress colour. Below it the colour blends towards red,
  // so 0.175, half of 0.35, must give the middle of the two, within a small allowance for channel
  // rounding.
  EXPECT_EQ(FaceOverlayPainter::timeArcColor(0.35, progress), progress);
  EXPECT_EQ(FaceOverlayPainter::timeArcColor(0, progress).rgba(), red.rgba());
  const QColor half = FaceOverlayPainter::timeArcColor(0.175, progress);
  EXPECT_NEAR(half.redF(), (red.redF() + progress.redF()) / 2, 0.01);
  struct Case {
    double calibration;
    std::optional<double> time;
    size_t arcs;
  };
  // An arc appears only for a value strictly between its ends: calibration 0 or 1 and time 0, 1 or
  // none add nothing. The two arcs are independent, so 0.3 with 0.6 gives both.
  for (const Case& c : std::vector<Case>{{0, std::nullopt, 0}, {0.5, std::nullopt, 1}, {1, 1.0, 0}, {0, 0.0, 0},
                                         {0, 0.2, 1}, {0.3, 0.6, 2}}) {
    FaceOverlayPainter painter;
    painter.calibrationProgress = c.calibration;
    painter.timeLeft = c.time;
    EXPECT_EQ(painter.arcs().size(), c.arcs) << c.calibration;
  }
  FaceOverlayPainter painter;
  painter.targetDirection = FaceDirection::center;
  // The centre has no direction to point in, so the sector is an empty optional and not some
  // default number.
  EXPECT_FALSE(painter.arrowSector());
  painter.targetDirection = FaceDirection::n;
  EXPECT_EQ(painter.arrowSector(), 3);
  // n points up; the tip moves out from 64 % to 84 % of the radius in a pulse and fades at both ends.
  const QPointF c(200, 400);
  // Arguments are the sector, the circle's centre, its radius and the position in the pulse from 0
  // to 1. With radius 100 the percentages read directly as pixels: the tip starts at 400 − 64 =
  // 336 and ends at 316, and the tail starts 36 below the tip, at 372.
  const auto start = FaceOverlayPainter::arrowGeometry(3, c, 100, 0);
  const auto end = FaceOverlayPainter::arrowGeometry(3, c, 100, 1);
  EXPECT_NEAR(start.tip.x(), 200, 1e-9);
  EXPECT_NEAR(start.tip.y(), 400 - 64, 1e-6);
  EXPECT_NEAR(end.tip.y(), 400 - 84, 1e-6);
  EXPECT_NEAR(start.tail.y(), 400 - 64 + 36, 1e-6);
  // The fade is uneven: the arrow is already at half strength at 0.075, full at 0.4, and back to
  // half only at 0.85, close to the end of the pulse.
  EXPECT_DOUBLE_EQ(FaceOverlayPainter::arrowGeometry(3, c, 100, 0.075).fade, 0.5);
  EXPECT_DOUBLE_EQ(FaceOverlayPainter::arrowGeometry(3, c, 100, 0.4).fade, 1.0);
  EXPECT_NEAR(FaceOverlayPainter::arrowGeometry(3, c, 100, 0.85).fade, 0.5, 1e-9);
  EXPECT_NEAR(FaceOverlayPainter::arrowGeometry(5, c, 100, 0).tip.x(), 264, 1e-6);  // e points right
  // Dots outside the canvas are skipped; no contours draw nothing.
  QImage canvas(100, 100, QImage::Format_ARGB32);
  QPainter p(&canvas);
  FaceContourPainter dots;
  // Contour points are fractions of this rectangle. Below, (0.5, 0.5) lands on (50, 50) and is
  // drawn, while (1.5, 0.5) gives x = 150 and (0.2, −0.1) gives y = −10, both off the canvas. The
  // return value counts the dots drawn, hence 1.
  dots.cameraRect = QRectF(0, 0, 100, 100);
  EXPECT_EQ(dots.paint(p, QSizeF(100, 100)), 0);
  FaceContourData contours;
  contours.faceOval = {QPointF(0.5, 0.5), QPointF(1.5, 0.5), QPointF(0.2, -0.1)};
  dots.contourSet = contours;
  EXPECT_EQ(dots.paint(p, QSizeF(100, 100)), 1);
}

TEST(FaceInterruptionTexts, ReasonLinesAndStepRows) {
  const AppLocalizations& t = en();
  FaceInterruption i;
  i.reason = LivenessInterruptReason::timeout;
  i.doneSteps = {LivenessStep::turn(FaceDirection::e)};
  i.currentStep = LivenessStep::hand(HandGesture::victory);
  EXPECT_EQ(interruptionReasonText(i, t), u"Time for the task ran out: Hand gesture ✌️"_qs);
  // Rows list the finished steps first and the current step last. The reason decides the last
  // row's kind: a timeout marks it failed, while a lost face leaves it pending, because the person
  // did not fail the task itself.
  auto rows = interruptionRows(i, t);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].kind, FaceStepRowKind::passed);
  EXPECT_EQ(rows[0].label, u"Head turn ➡️"_qs);
  EXPECT_EQ(rows[1].kind, FaceStepRowKind::failed);
  i.reason = LivenessInterruptReason::faceLost;
  EXPECT_EQ(interruptionReasonText(i, t), u"Face was lost from view"_qs);
  EXPECT_EQ(interruptionRows(i, t)[1].kind, FaceStepRowKind::pending);
  FaceInterruption pause;
  pause.reason = LivenessInterruptReason::timeout;
  // With no current step, this flag alone chooses the wording: set, the timeout names looking
  // straight; cleared, the line ends without naming a task. The pause is no step, so it adds no
  // row.
  pause.finalPauseWasActive = true;
  EXPECT_EQ(interruptionReasonText(pause, t), u"Time for the task ran out: Look straight"_qs);
  EXPECT_TRUE(interruptionRows(pause, t).empty());
  pause.finalPauseWasActive = false;
  EXPECT_EQ(interruptionReasonText(pause, t), u"Time for the task ran out"_qs);
  // A diagonal turn has no arrow in its label, unlike the turn to e above.
  EXPECT_EQ(livenessStepLabel(LivenessStep::turn(FaceDirection::ne), t), u"Head turn"_qs);
}

// A picture in place of the camera's: a soft background with a face-like ellipse.
QImage cameraPicture() {
  // The same 1280×720 size as the camera in the geometry test, so the 16:9 picture fills a 16:9
  // rectangle without distortion.
  QImage image(1280, 720, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 1280, 720);
  g.setColorAt(0, QColor(0x5a, 0x6e, 0x82));
  g.setColorAt(1, QColor(0x2e, 0x38, 0x44));
  p.fillRect(image.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0xd8, 0xb0, 0x90));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(540, 170, 200, 270));
  p.setBrush(QColor(0x3a, 0x2a, 0x20));
  p.drawEllipse(QRectF(590, 270, 26, 14));
  p.drawEllipse(QRectF(664, 270, 26, 14));
  p.drawRoundedRect(QRectF(605, 370, 70, 10), 5, 5);
  return image;
}

class FaceModeViewTest : public FaceModeFixture {
 protected:
  // May be called several times in one test. Each call replaces the window, which destroys the
  // earlier view, so pointers taken from that view, its state or a sheet placed in its window must
  // not be used afterwards. Direction, texts and theme are put on the window before the view is
  // built inside it.
  void openView(FaceModeParams params = {}, QString language = u"en"_qs, bool dark = false) {
    window = std::make_unique<QWidget>();
    window->resize(400, 800);
    window->setLayoutDirection(language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
    new AppLocalizationsScope(window.get(), lookupAppLocalizations(AppLocale::fromName(language)));
    kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    view = new FaceModeView(std::move(params), services(), nullptr, window.get());
    view->setGeometry(0, 0, 400, 800);
    // Points into the view, so it is valid only as long as the window is. recentre and playTurn
    // read the challenge through it.
    active = &view->state();
    window->show();
    settle();
    view->textureView()->setFrame(cameraPicture());
  }
  void shot(const QString& name) {
    const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
    // Without the variable the function leaves before the 750 ms wait, so ordinary runs neither
    // write files nor pay for the delay.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // The prompt's cross-fade and the step flash run on real time: let them end.
    QTest::qWait(750);
    // The wait has let the prompt's pulse run on, so it is put back to its start; otherwise each
    // picture would catch the prompt at a different opacity.
    view->flashController()->setCurrentTime(0);
    EXPECT_TRUE(window->grab().save(dir + u'/' + name + u".png"_qs));
  }
  // A sheet's body at the bottom of the window on the sheet's colours.
  void placeSheet(QWidget* sheet, bool dark) {
    // The window becomes the owner, so a sheet left in place is deleted with it. setParent also
    // hides a widget, which is why show() comes last.
    sheet->setParent(window.get());
    // A child widget does not paint its Window colour by itself; without this the view would show
    // through the sheet.
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x1c, 0x1c, 0x1e) : QColor(Qt::white));
    palette.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor(Qt::black));
    sheet->setPalette(palette);
    // The width must be fixed before adjustSize, since wrapped text gets its height from it, and
    // move then uses that height to rest the sheet on the bottom edge.
    sheet->setFixedWidth(400);
    sheet->adjustSize();
    sheet->move(0, 800 - sheet->height());
    sheet->show();
  }
  void recentre() {
    // Sends nothing if no re-centring is going on. The limit of 40 frames, 4 seconds at 100 ms,
    // keeps a stuck challenge from hanging the test; the caller's own checks then fail.
    for (int i = 0; i < 40 && active->challenge().recentering; ++i) send(Face{.eyes = 0.9, .smile = 0.5}, 100ms);
  }
  // Plays the current turn step through.
  void playTurn(FaceDirection direction) {
    send(Face{});
    const Face f = toward(direction);
    // A finished step adds one entry to stepStats, so growth past this count ends the loop.
    const size_t done = active->challenge().stepStats().size();
    for (int i = 0; i < 20 && active->challenge().stepStats().size() == done; ++i) {
      // A turn counts only after the head comes back: once the challenge waits for the return, the
      // frames switch from the turned face to a straight one.
      send(active->challenge().turnReturnPending() ? Face{} : f, 40ms);
    }
  }

  // The base fixture's destructor runs after this body, so the clock and flags still exist here.
  // The view goes first; then the flags are cleared and the clock moved on, so that work waiting
  // on them can finish before the fixture's members go.
  ~FaceModeViewTest() override {
    window.reset();
    interruptedOpen = permissionSheetOpen = false;
    clock.advance(20ms);
    settle();
  }

  std::unique_ptr<QWidget> window;
  // Owned by the window, never deleted on its own, and dangling once the window is reset.
  FaceModeView* view = nullptr;
};

TEST_F(FaceModeViewTest, PromptRulesInOrderAndOnlyTheMarkedOnesPulse) {
  // Must come before openView. The prompts below name a turn to the right, so the drawn challenge
  // has to begin with a turn to e.
  seedFor([](const Steps& s) { return s[0].type == LivenessStepType::turn && s[0].direction == FaceDirection::e; });
  openView();
  const auto expect = [&](int rule, const QString& text, bool pulses) {
    view->state().setLayoutSize(QSizeF(400, 800));
    // The pulse at its faintest, set at each look: the pulse runs on the wall
    // clock, which moves on while the frames are sent (far, on a slow run).
    view->flashController()->setCurrentTime(800);
    const FacePrompt p = view->prompt();
    EXPECT_EQ(p.rule, rule) << p.text.toStdString();
    EXPECT_EQ(p.text, text);
    // Works in both directions: with the controller at the faintest point a pulsing prompt must be
    // below 0.5, and a steady one must ignore the controller and stay above it.
    EXPECT_EQ(view->promptOpacity() < 0.5, pulses) << p.text.toStdString();
  };
  expect(11, u"Place your face in the frame"_qs, false);
  send(Face{});
  expect(3, u"Don't move"_qs, true);
  // The rule stays 3 and only the text changes, so a rule number alone does not determine the
  // wording.
  send(Face{.score = 0.5});
  expect(3, u"Make sure your whole face is visible"_qs, true);
  EXPECT_EQ(view->promptColor().rgba(), 0xFFE65100);  // the warning colour on the light theme
  calibrate();
  expect(6, u"Turn your head right ➡️"_qs, false);
  EXPECT_EQ(view->overlayPainter().targetDirection, FaceDirection::e);
  // Zero again after calibration, which is a value that draws no arc, so only the time arc can
  // remain around the face.
  EXPECT_EQ(view->overlayPainter().calibrationProgress, 0);
  playTurn(FaceDirection::e);
  // Re-centring may already be over when playTurn returns, so its prompt is checked only if it is
  // still going on.
  if (active->challenge().recentering) {
    expect(4, u"Look straight ahead"_qs, false);
    EXPECT_FALSE(view->overlayPainter().arrowSector());  // no arrow while re-centring
  }
  // The challenge is still in the middle of its steps here. The screen state must win over them,
  // as the lower rule number does.
  view->state().setScreenState(FaceScreenState::processing);
  expect(2, u"Processing..."_qs, true);
  view->state().setScreenState(FaceScreenState::done);
  expect(1, QString(), false);
  EXPECT_TRUE(view->stateOverlay()->isVisible());
  // Reduced motion: nothing pulses.
  view->state().setScreenState(FaceScreenState::processing);
  // A setting for the whole process, so it is switched back below; left on, it would stop the
  // pulses later tests look for. The processing prompt was just shown to pulse, so an opacity of 1
  // can only come from this switch.
  kit::Motion::setReduced(true);
  EXPECT_DOUBLE_EQ(view->promptOpacity(), 1.0);
  kit::Motion::setReduced(false);
}

TEST_F(FaceModeViewTest, TheFinalPauseAndLegacyPrompts) {
  seedFor([](const Steps& s) { return s.size() == 2 && s[0].type == LivenessStepType::turn; }, true);
  openView([] {
    FaceModeParams p;
    p.meta = QList{item("face-liveness-short", "true"), item("use-final-blink", "false")};
    return p;
  }());
  calibrate();
  for (int step = 0; step < 2 && !active->challenge().inFinalPause; ++step) {
    // A copy, because playing the step moves the challenge on to the next one.
    const LivenessStep current = *active->challenge().currentStep();
    if (current.type == LivenessStepType::turn) {
      playTurn(current.direction);
    } else if (current.type == LivenessStepType::smile) {
      // Steps finished so far equal the loop's index, so the count leaving that value means this
      // step is done. The first three frames are nearly neutral at 0.1, so the smile is seen to
      // rise to 0.9.
      for (int i = 0; i < 10 && active->challenge().stepStats().size() == size_t(step); ++i)
        send(Face{.smile = i < 3 ? 0.1 : 0.9}, 33ms);
    } else {
      for (int i = 0; i < 10 && active->challenge().stepStats().size() == size_t(step); ++i)
        send(Face{.hand = handPoints(current.gesture)}, 100ms);
    }
    recentre();
  }
  ASSERT_TRUE(active->challenge().inFinalPause);
  send(Face{.smile = 0.5});
  EXPECT_EQ(view->prompt().rule, 5);
  EXPECT_FALSE(view->prompt().pulses);
  EXPECT_EQ(view->prompt().text, faceFinalPausePrompt(view->state(), en()));

  FaceModeParams legacy;
  legacy.meta = QList{item("face-liveness", "legacy")};
  openView(legacy);
  calibrate();
  EXPECT_EQ(view->prompt().rule, 12);
  EXPECT_TRUE(view->prompt().pulses);
  // A photo's presence alone changes the legacy prompt; these three bytes are not a real image.
  view->state().setPhoto(QByteArray("png"));
  EXPECT_EQ(view->prompt().text, u"Slowly rotate your head"_qs);
  EXPECT_TRUE(view->overlayPainter().matched.has_value());
}

TEST_F(FaceModeViewTest, NoStreamNoticeAndTheFirstFrameSpinner) {
  // Holds back the answer to the camera's start, keeping the view in its connecting phase until
  // answerStart.
  holdStart = true;
  openView();
  EXPECT_TRUE(view->connectingIndicator()->isVisible());
  answerStart();
  settle();
  EXPECT_FALSE(view->connectingIndicator()->isVisible());
  // The picture openView sets by hand does not count as the camera's first frame, so the spinner
  // still waits for one.
  EXPECT_TRUE(view->firstFrameSpinnerShown());
  // The 400×225 picture scaled by 1.1 about its centre: (400 − 440) / 2 = −20 and (800 − 247.5) /
  // 2 = 276.25.
  EXPECT_EQ(view->textureView()->scaledRect(), QRectF(-20, 276.25, 440, 247.5));
  sink->Success(EncodableValue(Args({{"noStream", true}})));
  settle();
  EXPECT_TRUE(view->noStreamNotice()->isVisible());
  EXPECT_FALSE(view->firstFrameSpinnerShown());
  EXPECT_EQ(view->noStreamNotice()->y(), int(400 - 24));
  // Under the mouse the copy button keeps the dark panel around its white icon.
  auto* copy = view->noStreamNotice()->findChild<QWidget*>(u"WinCameraNoStreamCopy"_qs);
  ASSERT_TRUE(copy);
  copy->setAttribute(Qt::WA_UnderMouse, true);
  const QImage notice = view->noStreamNotice()->grab().toImage();
  // Two pixels are cut from each side so the button's edge does not enter the count.
  const QRect button = copy->geometry().adjusted(2, 2, -2, -2);
  int dark = 0, white = 0;
  for (int y = button.top(); y <= button.bottom(); ++y) {
    for (int x = button.left(); x <= button.right(); ++x) {
      // The button's geometry is in logical pixels but the grabbed image is in device pixels, so
      // on a scaled display the point has to be multiplied first.
      const int lightness = notice.pixelColor(QPoint(x, y) * notice.devicePixelRatio()).lightness();
      dark += lightness < 140;
      white += lightness > 230;
    }
  }
  // More than half the button must be dark, which a light hover background would break, and some
  // near-white pixels must remain for the icon.
  EXPECT_GT(dark, button.width() * button.height() / 2);
  EXPECT_GT(white, 10);
  copy->setAttribute(Qt::WA_UnderMouse, false);
  sink->Success(EncodableValue(Args({{"noStream", false}})));
  settle();
  EXPECT_FALSE(view->noStreamNotice()->isVisible());
  // The spinner does not return when the stream does: the noStream answer has already ended the
  // wait for a first frame.
  EXPECT_FALSE(view->firstFrameSpinnerShown());
}

TEST_F(FaceModeViewTest, TheScreensFaceModeIsTheViewOverTheHostsCamera) {
  DesktopFaceCameraPlatform platform;
  platform.messenger = &pair.application();
  platform.clock = [this]() -> Clock& { return clock; };
  // The program's sound: the screen's state releases it when the screen goes.
  platform.makeSound = [](QObject* parent) { return new ShutterSound({}, [] { return QDir::tempPath(); }, [](const QString&) {}, parent); };
  // The options carry only a pointer to this object, so it must outlive the screen; the window is
  // reset before the test ends.
  DesktopFaceCameraModes modes(platform);
  FaceVerificationOptions options;
  options.meta = QList{item("face-liveness", "legacy")};
  options.cameraModes = &modes;
  window = std::make_unique<QWidget>();
  auto* screen = new FaceVerificationScreen(options, window.get());
  screen->resize(400, 800);
  window->show();
  settle();
  auto* face = screen->findChild<FaceModeView*>();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(screen->inputMode(), FaceInputMode::face);
  EXPECT_FALSE(face->state().useChallenge());  // the screen's meta reached the flow
  EXPECT_EQ(count("start"), 1);
  ASSERT_TRUE(face->state().cameraInfo());
  EXPECT_NE(screen->findChild<QWidget*>(u"FaceVerificationBottomClose"_qs), nullptr);  // no title: a close at the bottom
  window.reset();
  settle();
  EXPECT_EQ(calls.back(), "stop");  // closing the screen stops the camera
}

TEST_F(FaceModeViewTest, AFrameMarkedOnAnotherThreadIsCopiedOnTheUiThread) {
  engine::TextureRegistrar textures;
  // Four by two pixels of four bytes each. The buffer points into this vector and the texture's
  // callback returns the buffer's address, so all three must stay alive while the texture is
  // registered.
  std::vector<uint8_t> pixels(4 * 2 * 4, 0);
  for (size_t i = 0; i < 8; ++i) {
    pixels[i * 4] = 255;  // red, opaque
    pixels[i * 4 + 3] = 255;
  }
  engine::PixelBuffer buffer{pixels.data(), 4, 2};
  engine::PixelBufferTexture texture([&buffer](size_t, size_t) { return &buffer; });
  const int64_t id = textures.RegisterTexture(&texture);
  {
    FaceTextureView view(&textures);
    view.setTexture(id, QSize(4, 2), QRectF(0, 0, 40, 20));
    std::thread([&textures, id] { textures.MarkTextureFrameAvailable(id); }).join();
    // The thread has already ended, yet the frame arrives only once this thread's event loop runs,
    // which qWaitFor does for up to 2 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&view] { return !view.frame().isNull(); }, 2000));
    EXPECT_EQ(view.frame().size(), QSize(4, 2));
    EXPECT_EQ(view.frame().pixelColor(0, 0), QColor(255, 0, 0));
  }
  // Once the view is gone a mark reaches nobody.
  std::thread([&textures, id] { textures.MarkTextureFrameAvailable(id); }).join();
  // Gives any call still queued for the destroyed view a chance to run, so a missing disconnect
  // would show here.
  QCoreApplication::processEvents();
  textures.UnregisterTexture(id);
}

// The phases as a person sees them, in both themes and both directions.
TEST_F(FaceModeViewTest, Screenshots) {
  for (const QString& language : {u"en"_qs, u"ar"_qs}) {
    for (const bool dark : {false, true}) {
      const QString suffix = u'_' + language + (dark ? u"_dark"_qs : u"_light"_qs);
      seedFor([](const Steps& s) { return s[0].type == LivenessStepType::turn && s[0].direction == FaceDirection::w; });
      holdStart = true;
      openView({}, language, dark);
      shot(u"face_connecting"_qs + suffix);
      answerStart();
      settle();
      sink->Success(EncodableValue(Args({{"noStream", true}})));
      settle();
      shot(u"face_no_stream"_qs + suffix);
      sink->Success(EncodableValue(Args({{"noStream", false}})));
      settle();
      // One second of a still face leaves the calibration partly done for the picture; calibrate()
      // below completes it.
      for (int i = 0; i < 20; ++i) send(Face{}, 50ms);
      shot(u"face_calibration"_qs + suffix);
      calibrate();
      send(Face{});
      view->arrowPulseController()->setCurrentTime(400);
      shot(u"face_turn_step"_qs + suffix);
      // Later views in this pass get their start answered at once; the next pass sets the flag
      // again.
      holdStart = false;

      // The final pause (a short challenge whose last step is a smile).
      seedFor([](const Steps& s) { return s.size() == 2 && s[0].type == LivenessStepType::turn &&
                                          s[1].type == LivenessStepType::smile; }, true);
      FaceModeParams shortOne;
      shortOne.meta = QList{item("face-liveness-short", "true"), item("use-final-blink", "false")};
      openView(shortOne, language, dark);
      sink->Success(EncodableValue(Args({{"noStream", false}})));
      calibrate();
      // The seed fixes only the step types here, so the direction is read from the challenge.
      playTurn(active->challenge().currentStep()->direction);
      recentre();
      for (int i = 0; i < 10 && active->challenge().stepStats().size() == 1; ++i) send(Face{.smile = i < 3 ? 0.1 : 0.9}, 33ms);
      recentre();
      send(Face{.smile = 0.2}, 100ms);
      send(Face{.smile = 0.2}, 100ms);
      EXPECT_TRUE(active->challenge().inFinalPause);
      shot(u"face_final_pause"_qs + suffix);

      // The interrupted sheet over the screen.
      FaceInterruption interruption;
      interruption.reason = LivenessInterruptReason::timeout;
      interruption.doneSteps = {LivenessStep::turn(FaceDirection::w)};
      interruption.currentStep = LivenessStep::hand(HandGesture::openPalm);
      const AppLocalizations texts = lookupAppLocalizations(AppLocale::fromName(language));
      QWidget* sheet = buildInterruptedSheetBody(interruption, texts);
      placeSheet(sheet, dark);
      // One finished step plus the current one gives two rows.
      EXPECT_EQ(sheet->findChildren<QWidget*>(u"FaceInterruptedStep"_qs).size(), 2);
      EXPECT_EQ(sheet->findChild<QLabel*>(u"FaceInterruptedReason"_qs)->text(),
                interruptionReasonText(interruption, texts));
      shot(u"face_interrupted_sheet"_qs + suffix);

      // The error view: consent still denied.
      consent = WindowsPermissionState::denied;
      openView({}, language, dark);
      // Closes the permission sheet that the denied consent opened; the view then falls through to
      // its error.
      permissionSheetOpen = false;
      clock.advance(20ms);
      settle();
      EXPECT_TRUE(view->errorView()->isVisible());
      shot(u"face_error"_qs + suffix);
      // Put back because the next pass opens a view that needs the camera.
      consent = WindowsPermissionState::granted;
    }
  }
}

TEST_F(FaceModeViewTest, TheCaptureScreensLightAndDark) {
  for (const bool dark : {false, true}) {
    const QString suffix = dark ? u"_dark"_qs : u"_light"_qs;
    openView({}, u"en"_qs, dark);
    send(Face{});
    // Set directly, so no whole challenge has to be played to reach these screens.
    active->setScreenState(FaceScreenState::processing);
    settle();
    EXPECT_TRUE(view->stateOverlay()->isVisible());
    shot(u"face_processing"_qs + suffix);
    active->setScreenState(FaceScreenState::done);
    settle();
    EXPECT_TRUE(view->stateOverlay()->isVisible());
    shot(u"face_done"_qs + suffix);

    // The sheets over the done state, as their hosts place them.
    const auto place = [&](QWidget* sheet) { placeSheet(sheet, dark); };
    const QString summary = QStringList{u"Режим: challenge"_qs, u"Liveness: 7.4 с"_qs, u"Сбросов калибровки: 0"_qs,
                                        u"Шаги (пройдено 2/2):"_qs, u"  ✓ Калибровка — 2.1 с"_qs,
                                        u"  ✓ Head turn ➡️ — 1.9 с"_qs, u"  ✓ Hand gesture ✌️ — 2.6 с"_qs,
                                        u"Фото: 41 КБ"_qs, u"Источник: 1920×1080 → кроп 760 (hi-res)"_qs,
                                        u"Отправка: task t-1 — верификация OK, token 36 симв."_qs,
                                        u"Полное время: 11.8 с"_qs}
                                .join(u'\n');
    QWidget* sheet = buildDryRunSummaryBody(summary, u"FXID не совпадает: аккаунт fx-frank, ответ сервера fx-alice"_qs, en());
    place(sheet);
    EXPECT_TRUE(sheet->findChild<QLabel*>(u"FaceSummaryMismatch"_qs)->font().bold());
    shot(u"face_dry_run_summary"_qs + suffix);
    // Both bodies sit on the bottom edge, so a summary left in place would show behind the picker.
    // Deleting a child also removes it from the window, so it is not deleted twice.
    delete sheet;

    // The second argument is the id of the camera in use, here the second entry.
    QWidget* picker = buildCameraPickerMenu({{u"cam"_qs, u"Integrated Camera"_qs}, {u"cam2"_qs, u"Desk camera"_qs}},
                                            u"cam2"_qs, en().chooseCamera());
    place(picker);
    shot(u"face_camera_picker"_qs + suffix);
    delete picker;
  }
}

}  // namespace
}  // namespace face_mode_test
