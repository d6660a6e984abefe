// The capture and submission after the liveness part, headless: the face
// mode over the fake host camera (stills answered as PNGs), the face-control
// calls, sheets, window and cover played by the test, a FakeClock. Task per
// camera start, the flash, the identity probe, upload with polling, the three
// endings of a real run, dry runs with the tester's real send and the
// summary, the camera picker and the camera-log copy.
#include <QBuffer>
#include <QImage>

#include "app_core_kit/fire_and_forget.h"
#include "errors/api_error.h"
#include "testing/in_memory_preference_store.h"
#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/face_mode/test/face_mode_fixture.h"

namespace face_mode_test {
namespace {

// A camera still: a 640 x 480 PNG.
EncodableValue stillReply(bool hiRes) {
  // The size matters: the tests expect a source summary of "640×480 → кроп 480", a crop to the
  // shorter side.
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(QColor(120, 110, 100));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return EncodableValue(Args({{"bytes", std::vector<uint8_t>(png.begin(), png.end())}, {"hiRes", hiRes}}));
}

CreateFaceControlTaskResponse taskReply(const QString& id) {
  CreateFaceControlTaskResponse reply;
  FaceControlTask task;
  task.id = id;
  // Two actions let a test check that one uploaded photo is sent for each of them.
  task.actions = {FaceControlAction{11, u"look"_qs, {}}, FaceControlAction{12, u"still"_qs, {}}};
  reply.task = task;
  reply.uploadUri = u"https://upload.test/face"_qs;
  return reply;
}

class FaceCaptureFlowTest : public FaceModeFixture {
 protected:
  // The clock ends the sleeps it still holds when it goes, after the members
  // that the capture's lines reach: the waits end here, while they exist.
  ~FaceCaptureFlowTest() override {
    // The flow goes first because it was built on a reference to *state. Only then does the clock
    // move 10 s to end pending sleeps, while the lists and strings declared in this class still
    // exist for the lines that resume.
    flow.reset();
    state.reset();
    clock.advance(std::chrono::seconds(10));
    settle();
  }

  // Builds services that record their calls in the test's members. They read the knobs, such as
  // dataListCode or pickAnswer, when called, so a test can change those after openFlow();
  // useRealWindow is the exception and must be set before it.
  FaceCaptureServices captureServices() {
    FaceCaptureServices c;
    c.faceControl.createTask = [this]() -> QCoro::Task<CreateFaceControlTaskResponse> {
      // Counted before the possible failure, so a refused creation counts as well. The count also
      // makes the id: the first task is task-1.
      ++tasksCreated;
      if (createFails) throw BusinessApiError(500, u"no task today"_qs);
      co_return taskReply(u"task-%1"_qs.arg(tasksCreated));
    };
    c.faceControl.uploadPhoto = [this](QString uri, QByteArray bytes) -> QCoro::Task<QString> {
      uploads.append({uri, bytes});
      co_return u"file-1"_qs;
    };
    c.faceControl.sendDataList = [this](QList<FaceControlTaskActionDataItem> items,
                                        QString taskId) -> QCoro::Task<SendFaceControlDataListResponse> {
      sentItems = items;
      sentTask = taskId;
      // With a code set the call throws it as a business error. Otherwise the reply carries
      // dataListUserId, whose default value makes polling unnecessary.
      if (dataListCode) throw BusinessApiError(*dataListCode, u"face password required"_qs);
      co_return SendFaceControlDataListResponse{0, dataListUserId};
    };
    c.faceControl.checkTask = [this](QString taskId) -> QCoro::Task<CheckFaceControlTaskResponse> {
      // The call is recorded before the comparison, so verifiedAtCheck = 3 means that the third
      // check is the first verified one. The default of 1000 is out of reach of the 10 checks a
      // run makes.
      checks.append(taskId);
      if (checks.size() >= verifiedAtCheck) co_return CheckFaceControlTaskResponse{0, true, checkUserId};
      co_return CheckFaceControlTaskResponse{0, false, std::nullopt};
    };
    c.faceControl.getUserId = [this](QString token) -> QCoro::Task<GetUserIdResponse> {
      askedUserIdFor = token;
      GetUserIdResponse r;
      r.fxid = replyFxid;
      r.providerId = 7;
      r.provider = u"Face"_qs;
      r.userId = u"u-1"_qs;
      co_return r;
    };
    c.hasRole = [this](const QString& role) { return roles.contains(role); };
    // The spaces around the id are deliberate test input: it has to match a reply of "fx-alice",
    // and the mismatch text must show it trimmed.
    c.accountId = [] { return u" fx-alice "_qs; };
    c.sendPhotoToNotes = [this](bool dryRun, QStringList lines, std::optional<QString> mismatch) {
      notes.append({dryRun, lines, mismatch});
    };
    c.close = [this](std::optional<FaceVerificationResult> result) {
      closes.append(result);
    };
    c.showErrorSheet = [this](QString message) -> QCoro::Task<> {
      errorSheets.append(message);
      // The sheet ends at once, as if dismissed immediately, so the code awaiting it carries on
      // without any action by the test.
      co_return;
    };
    c.showSummarySheet = [this](QString text, std::optional<QString> mismatch) -> QCoro::Task<bool> {
      summaries.append(text);
      summaryMismatch = mismatch;
      // False is the "close" answer, after which a dry run is expected to close without a result.
      co_return false;
    };
    c.pickCamera = [this](QList<WindowsCameraDevice> devices, std::optional<QString> current)
        -> QCoro::Task<std::optional<QString>> {
      offered = devices;
      offeredCurrent = current;
      co_return pickAnswer;
    };
    // Each change of the cover is stamped with the fake clock's time, which lets the flash test
    // measure how long it was shown.
    c.blackout = [this](bool shown) { cover.append(shown ? u"shown@%1"_qs.arg(clock.monotonicMs())
                                                          : u"hidden@%1"_qs.arg(clock.monotonicMs())); };
    c.copyToClipboard = [this](QString text) { clipboard = text; };
    c.activationLog = [this](const QString& text, const QString& details) { activation << text + u": "_qs + details; };
    if (!useRealWindow) {  // else the view's own window
      c.window.isMaximized = [this] { return maximized; };
      c.window.maximize = [this] {
        maximized = true;
        windowCalls << u"maximize"_qs;
      };
      c.window.unmaximize = [this] {
        maximized = false;
        windowCalls << u"unmaximize"_qs;
      };
    }
    return c;
  }

  // The face mode with its capture, camera started.
  void openFlow(FaceModeParams params = {}) {
    // This replaces whatever a test set for takePicture before, so a different reply has to be set
    // after openFlow().
    replies["takePicture"] = stillReply(true);
    FaceModeServices s = services();
    s.preferences = &prefs;
    s.handOver = [this](FaceHandOver h) {
      handOvers.push_back(h);
      // The state is built before the flow and can call back while there is none, hence the null
      // check here and in cameraStarted.
      if (flow) flow->onHandOver(h);
    };
    s.cameraStarted = [this](bool started) {
      if (flow) flow->onCameraStarted(started);
    };
    state = std::make_unique<FaceModeState>(std::move(params), std::move(s));
    state->setLayoutSize(QSizeF(400, 800));
    active = state.get();
    // The flow needs the finished state, and it must exist before initState() starts the camera.
    // Otherwise the cameraStarted report would find no flow and no task would be created.
    flow = std::make_unique<FaceCaptureFlow>(*state, captureServices(), &view);
    state->initState();
    settle();
  }

  static FaceModeParams dryRun(QList<SignInNameAndValue> meta = {}) {
    FaceModeParams p;
    p.dryRun = true;
    p.meta = std::move(meta);
    return p;
  }
  static FaceModeParams real(QList<SignInNameAndValue> meta = {}) {
    FaceModeParams p;
    p.meta = std::move(meta);
    return p;
  }

  // Lets the worker's normalisation and everything after it run, with time moving in steps.
  void runFor(std::chrono::milliseconds total, const std::function<bool()>& until = {}) {
    // Each round gives the worker about 20 ms of real time and then moves the fake clock by 50 ms.
    // Both ends count: a total of 2000 ms makes up to 41 rounds, roughly 0.8 s of real time.
    for (auto t = 0ms; t <= total; t += 50ms) {
      QDeadlineTimer worker(20);
      while (!worker.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      settle();
      // Checked before the clock moves, so on success the fake time stands where the condition was
      // first seen, and a test can measure from there. Running out of time is not reported; the
      // caller has to assert the result.
      if (until && until()) return;
      clock.advance(50ms);
    }
  }

  // What the face mode reports when the challenge is passed.
  void handOver(FaceHandOver h = FaceHandOver::challengeCompleted) { flow->onHandOver(h); }

  // The screen goes, and what the test recorded is forgotten.
  void closeScreen() {
    // Knobs such as dataListCode, createFails and roles keep their values, and so do uploads,
    // sentItems and activation. Resetting tasksCreated makes the next screen start with task-1
    // again.
    flow.reset();
    state.reset();
    settle();
    calls.clear();
    checks.clear();
    closes.clear();
    errorSheets.clear();
    summaries.clear();
    notes.clear();
    cover.clear();
    windowCalls.clear();
    tasksCreated = 0;
  }

  QStringList summaryLines() const { return summaries.isEmpty() ? QStringList() : summaries.last().split(u'\n'); }

  struct Note {
    bool dryRun;
    QStringList lines;
    std::optional<QString> mismatch;
  };
  QWidget view;
  testing_support::InMemoryPreferenceStore prefs;
  std::unique_ptr<FaceCaptureFlow> flow;
  int tasksCreated = 0;
  bool createFails = false;
  QList<QPair<QString, QByteArray>> uploads;
  QList<FaceControlTaskActionDataItem> sentItems;
  QString sentTask;
  std::optional<int> dataListCode;
  // 13 characters long, the length that the tester's report prints for the token.
  std::optional<QString> dataListUserId = u"sso-token-123"_qs;
  int verifiedAtCheck = 1000;
  std::optional<QString> checkUserId;
  QStringList checks;
  std::optional<QString> askedUserIdFor;
  std::optional<QString> replyFxid = u"fx-alice"_qs;
  QSet<QString> roles;
  QList<Note> notes;
  QList<std::optional<FaceVerificationResult>> closes;
  QStringList errorSheets, summaries;
  std::optional<QString> summaryMismatch;
  QList<WindowsCameraDevice> offered;
  std::optional<QString> offeredCurrent, pickAnswer;
  QStringList cover, windowCalls, activation;
  bool maximized = false;
  bool useRealWindow = false;
  QString clipboard;
};


TEST_F(FaceCaptureFlowTest, ARealRunUploadsIntoTheTaskOfItsCameraStartAndClosesWithTheTokenAfterTheDoneState) {
  // With the flash off the still is taken without the 500 ms pause, so the fake time spent here
  // belongs to the upload and what follows.
  openFlow(real({item("use-final-flash", "false")}));
  // The task already exists before the challenge is handed over, because the camera start creates
  // it.
  ASSERT_EQ(tasksCreated, 1);
  ASSERT_TRUE(flow->task());
  EXPECT_TRUE(console.contains(u"[FaceVerification]   uploadUri: https://upload.test/face"_qs));
  handOver();
  runFor(2000ms, [&] { return state->state() == FaceScreenState::done; });
  ASSERT_EQ(state->state(), FaceScreenState::done);
  EXPECT_EQ(count("takePicture"), 1);
  EXPECT_EQ(count("stop"), 1);  // the image stream stopped before the upload
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0].first, u"https://upload.test/face"_qs);
  // The still was a PNG, so the JPEG start marker proves that the uploaded bytes were re-encoded.
  EXPECT_TRUE(uploads[0].second.startsWith("\xFF\xD8"));  // the normalised JPEG
  // Every action of the task gets the same single photo.
  ASSERT_EQ(sentItems.size(), 2);
  EXPECT_EQ(sentItems[0].actionId, 11);
  EXPECT_EQ(sentItems[1].files, QStringList{u"file-1"_qs});
  EXPECT_EQ(sentTask, u"task-1"_qs);
  EXPECT_TRUE(checks.isEmpty());  // the data list carried the user id
  ASSERT_TRUE(FaceAuthPhotoSlot::last);
  EXPECT_EQ(FaceAuthPhotoSlot::last->bytes, uploads[0].second);
  EXPECT_EQ(FaceAuthPhotoSlot::last->sourceSummary(), u"640×480 → кроп 480 (hi-res)"_qs);
  // Nothing closes before the 600 ms are over.
  clock.advance(590ms);
  settle();
  EXPECT_TRUE(closes.isEmpty());
  // 590 + 20 = 610 ms, just past the limit, so the two steps pin the delay between them.
  clock.advance(20ms);
  settle();
  ASSERT_EQ(closes.size(), 1);
  const auto* token = std::get_if<FaceVerificationToken>(&*closes[0]);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->userId, u"sso-token-123"_qs);
  EXPECT_EQ(token->taskId, u"task-1"_qs);
  EXPECT_TRUE(console.contains(u"[FaceVerification] mounted=true, popping with FaceVerificationToken"_qs));
  // The slot is static and outlives the fixture; clearing it keeps this photo from the tests that
  // run later.
  FaceAuthPhotoSlot::last.reset();
}

TEST_F(FaceCaptureFlowTest, Result270GivesTheFacePasswordRequestWithTheTaskAndAnActivationLine) {
  // The code is thrown by sendDataList, yet it has to end as a result: the screen closes with the
  // task id for the password step, and no error sheet appears.
  dataListCode = 270;
  openFlow(real({item("use-final-flash", "false")}));
  handOver();
  runFor(3000ms, [&] { return !closes.isEmpty(); });
  ASSERT_EQ(closes.size(), 1);
  const auto* needs = std::get_if<FaceVerificationNeedsPassword>(&*closes[0]);
  ASSERT_TRUE(needs);
  EXPECT_EQ(needs->taskId, u"task-1"_qs);
  EXPECT_TRUE(errorSheets.isEmpty());
  EXPECT_EQ(activation, QStringList{u"FaceVerification: result=270, password required"_qs});
  FaceAuthPhotoSlot::last.reset();
}

// An empty user id must fail just like a missing one, but right after the verified check: 1 check
// against the 10 made when no check is verified.
TEST_F(FaceCaptureFlowTest, PollingEndsAtAVerifiedCheckAndAnEmptyUserIdFailsAndRestartsWithANewTask) {
  struct Case {
    const char* name;
    int verifiedAt;
    std::optional<QString> userId;
    int checks;
    bool token;
  } cases[] = {
      {"verified at the third check", 3, u"sso-late"_qs, 3, true},
      {"verified with an empty id", 1, u""_qs, 1, false},
      {"never verified", 1000, std::nullopt, 10, false},
  };
  for (const Case& c : cases) {
    // Without an id in the data list reply the flow has to poll checkTask.
    dataListUserId.reset();
    verifiedAtCheck = c.verifiedAt;
    checkUserId = c.userId;
    openFlow(real({item("use-final-flash", "false")}));
    handOver();
    runFor(9000ms, [&] { return !closes.isEmpty() || !errorSheets.isEmpty(); });
    EXPECT_EQ(checks.size(), c.checks) << c.name;
    if (c.token) {
      runFor(700ms, [&] { return !closes.isEmpty(); });
      ASSERT_EQ(closes.size(), 1) << c.name;
      EXPECT_EQ(std::get<FaceVerificationToken>(*closes[0]).userId, *c.userId) << c.name;
    } else {
      EXPECT_EQ(errorSheets, QStringList{u"Exception: Verification failed: userId not received"_qs}) << c.name;
      settle();
      // The restart: the camera again, a fresh task, the challenge from the start.
      EXPECT_EQ(state->state(), FaceScreenState::camera) << c.name;
      // One task comes from openFlow() and one from the restart, since a task belongs to a single
      // camera start.
      EXPECT_EQ(tasksCreated, 2) << c.name;
      EXPECT_FALSE(state->photoTaken()) << c.name;
      EXPECT_TRUE(closes.isEmpty()) << c.name;
    }
    closeScreen();
  }
  FaceAuthPhotoSlot::last.reset();
}

TEST_F(FaceCaptureFlowTest, TheFlashCoversMaximisesPausesAndRestoresOnlyAWindowItMaximised) {
  // The same steps run from a normal and from a maximised window, and both must end in the state
  // they began in.
  for (const bool wasMaximized : {false, true}) {
    maximized = wasMaximized;
    openFlow(real());
    // openFlow() can run after the clock has moved, as in the second pass, so the cover's times
    // are expected relative to this moment.
    const qint64 start = clock.monotonicMs();
    handOver();
    settle();
    EXPECT_EQ(cover, QStringList{u"shown@%1"_qs.arg(start)});
    EXPECT_EQ(count("takePicture"), 0);  // the still waits for the pause
    // 499 ms and then 1 ms more: the still must not come early, and it must come at exactly 500
    // ms.
    clock.advance(499ms);
    settle();
    EXPECT_EQ(count("takePicture"), 0);
    clock.advance(1ms);
    settle();
    EXPECT_EQ(count("takePicture"), 1);
    EXPECT_EQ(cover, (QStringList{u"shown@%1"_qs.arg(start), u"hidden@%1"_qs.arg(start + 500)}));
    EXPECT_EQ(maximized, wasMaximized);
    // A window that was already maximised gets no call at all, not even a redundant maximize.
    EXPECT_EQ(windowCalls, wasMaximized ? QStringList() : (QStringList{u"maximize"_qs, u"unmaximize"_qs}));
    closeScreen();
  }
  // Without the flash: no cover, no pause, the still at once.
  openFlow(real({item("use-final-flash", "false")}));
  handOver();
  settle();
  EXPECT_EQ(count("takePicture"), 1);
  EXPECT_TRUE(cover.isEmpty());
  EXPECT_TRUE(windowCalls.isEmpty());
  FaceAuthPhotoSlot::last.reset();
}

// Here the window services are left unset, so the flow works on the window that holds the view.
TEST_F(FaceCaptureFlowTest, OnARealWindowTheFlashMaximisesAndRestoresAndAScreenThatGoesRestoresToo) {
  QWidget window;
  view.setParent(&window);
  window.resize(400, 800);
  window.show();
  // Has to be set before openFlow(), where captureServices() reads it.
  useRealWindow = true;
  openFlow(real());
  handOver();
  settle();
  EXPECT_TRUE(window.isMaximized());
  clock.advance(500ms);
  settle();
  EXPECT_EQ(count("takePicture"), 1);
  EXPECT_FALSE(window.isMaximized());
  closeScreen();

  // Already maximised: it stays so.
  window.showMaximized();
  openFlow(real());
  handOver();
  clock.advance(500ms);
  settle();
  EXPECT_EQ(count("takePicture"), 1);
  EXPECT_TRUE(window.isMaximized());
  closeScreen();

  // The screen goes during the pause: the window is restored all the same.
  window.showNormal();
  openFlow(real());
  handOver();
  settle();
  EXPECT_TRUE(window.isMaximized());
  // Closed before the 500 ms have passed, so the normal end of the flash is not reached and the
  // restoring has to come from the teardown itself.
  closeScreen();
  EXPECT_FALSE(window.isMaximized());
  // view is a member of the fixture while window is a local. A QWidget deletes its children, so
  // the view must be detached before window goes out of scope.
  view.setParent(nullptr);
  FaceAuthPhotoSlot::last.reset();
}

TEST_F(FaceCaptureFlowTest, NoPictureIsAnErrorSheetAndAResetOnTheRunningCamera) {
  replies["takePicture"] = EncodableValue();
  openFlow(real({item("use-final-flash", "false")}));
  // openFlow() has just put a good still in place, so the empty reply must be set again here.
  replies["takePicture"] = EncodableValue();
  handOver();
  runFor(500ms, [&] { return !errorSheets.isEmpty(); });
  EXPECT_EQ(errorSheets, QStringList{u"Exception: Camera returned no photo bytes"_qs});
  EXPECT_TRUE(console.contains(u"[FaceVerification] Windows takePicture returned null"_qs));
  // The failure comes before any upload, so only the screen goes back to its camera state while
  // the camera keeps running.
  EXPECT_EQ(state->state(), FaceScreenState::camera);
  EXPECT_EQ(count("start"), 1);  // no restart of the camera
  EXPECT_TRUE(uploads.isEmpty());
}

TEST_F(FaceCaptureFlowTest, TheFinalIdentityCheckTakesTheNextEmbeddingOrGivesUpAfterThreeTimeOuts) {
  embedderAvailable = true;
  // Two orthogonal unit vectors: their dot product is 0, which is the cos=0.000 in the expected
  // line.
  const QList<double> me{1, 0, 0, 0}, other{0, 1, 0, 0};
  openFlow(real({item("use-final-flash", "false")}));
  send(Face{.embedding = me});  // the reference
  // A different face: the challenge fails with faceChanged and no photo is taken.
  handOver();
  settle();
  // Sent after the hand-over, because the final check waits for the next embedding and compares it
  // with the reference sent first.
  send(Face{.embedding = other});
  runFor(100ms);
  EXPECT_TRUE(challengeLines.contains(u"identity: финальная сверка cos=0.000 → MISMATCH (попытка 1)"_qs))
      << challengeLines.join(u'\n').toStdString();
  ASSERT_EQ(interruptions.size(), 1u);
  EXPECT_EQ(interruptions[0].reason, LivenessInterruptReason::faceChanged);
  EXPECT_EQ(count("takePicture"), 0);
  interruptedOpen = false;
  settle();

  // No answer in 3 x 1500 ms: the photo is taken anyway.
  send(Face{.embedding = me});
  // Cleared so that the timeouts counted below come from the second attempt alone.
  challengeLines.clear();
  handOver();
  settle();
  // Each wait begins only when the one before has timed out, so the time moves in three steps with
  // a settle() after each. At 3000 ms there is still no photo; at 4500 ms there is one.
  clock.advance(1500ms);
  settle();
  clock.advance(1500ms);
  settle();
  EXPECT_EQ(count("takePicture"), 0);
  clock.advance(1500ms);
  settle();
  EXPECT_EQ(challengeLines.filter(u"identity: финальная сверка — таймаут"_qs).size(), 3);
  EXPECT_TRUE(challengeLines.contains(u"identity: финальная сверка — эмбеддинг не получен за 3 попыток, пропускаем"_qs));
  EXPECT_EQ(count("takePicture"), 1);
  FaceAuthPhotoSlot::last.reset();
}

// No role is set here. A dry run creates a task and sends the photo only for the tester role, so
// this one stops after the local photo and its summary.
TEST_F(FaceCaptureFlowTest, ANonTesterDryRunCreatesNoTaskAndSendsNothing) {
  openFlow(dryRun({item("use-final-flash", "false")}));
  EXPECT_EQ(tasksCreated, 0);
  EXPECT_TRUE(console.contains(u"[FaceVerification] dryRun: skip createFaceControlTask"_qs));
  handOver();
  runFor(2000ms, [&] { return !summaries.isEmpty(); });
  ASSERT_EQ(summaries.size(), 1);
  const QStringList lines = summaryLines();
  EXPECT_EQ(lines.first(), u"Режим: challenge"_qs);
  // Only the end of the line is compared, since the size in front of it depends on the JPEG
  // encoder.
  EXPECT_TRUE(lines.filter(u"Фото: "_qs).first().endsWith(u" КБ (не отправлено)"_qs)) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.filter(u"Отправка: "_qs).isEmpty());
  EXPECT_TRUE(lines.contains(u"Источник: 640×480 → кроп 480 (hi-res)"_qs));
  // Expected exactly once, even though the flash itself is turned off for this run.
  EXPECT_TRUE(lines.filter(u"Блик: экран "_qs).size() == 1);
  EXPECT_TRUE(lines.last().startsWith(u"Полное время: "_qs));
  EXPECT_TRUE(uploads.isEmpty());
  // The photo still goes to the notes report as a dry run.
  ASSERT_EQ(notes.size(), 1);
  EXPECT_TRUE(notes[0].dryRun);
  EXPECT_TRUE(notes[0].lines.isEmpty());
  // "Close": the screen closes without a result.
  ASSERT_EQ(closes.size(), 1);
  EXPECT_FALSE(closes[0]);
  FaceAuthPhotoSlot::last.reset();
}

TEST_F(FaceCaptureFlowTest, ATesterDryRunSendsForRealAndReportsWhatTheServiceSaid) {
  // closeScreen() leaves roles alone, so this one assignment covers every case below.
  roles = {u"face-auth-tester"_qs};
  struct Case {
    const char* name;
    std::optional<int> code;
    std::optional<QString> fxid;
    QStringList report;
    std::optional<QString> mismatch;
  } cases[] = {
      {"270", 270, u"fx-alice"_qs, {u"Отправка: task task-1 — лицо распознано, вход по паролю (270)"_qs}, std::nullopt},
      {"verified, same account", std::nullopt, u"fx-alice"_qs,
       {u"Отправка: task task-1 — верификация OK, token 13 симв."_qs,
        u"GetUserId: result=0, fxid=fx-alice, provider=Face (7), userId=u-1"_qs},
       std::nullopt},
      {"verified, another account", std::nullopt, u"fx-bob"_qs,
       {u"Отправка: task task-1 — верификация OK, token 13 симв."_qs,
        u"GetUserId: result=0, fxid=fx-bob, provider=Face (7), userId=u-1"_qs},
       u"FXID не совпадает: аккаунт fx-alice, ответ сервера fx-bob"_qs},
  };
  // The 270 case throws before there is a token, so its report has no GetUserId line although an
  // fxid is set. The other two get the 13-character token and differ only in the fxid of the
  // reply, which decides whether a mismatch is reported.
  for (const Case& c : cases) {
    dataListCode = c.code;
    replyFxid = c.fxid;
    openFlow(dryRun({item("use-final-flash", "false")}));
    EXPECT_EQ(tasksCreated, 1) << c.name;
    handOver();
    runFor(2000ms, [&] { return !summaries.isEmpty(); });
    ASSERT_EQ(summaries.size(), 1) << c.name;
    const QStringList lines = summaryLines();
    // The two filters are joined in the order of the expected report, the sending line first and
    // then the user id line.
    EXPECT_EQ(lines.filter(u"Отправка: "_qs) + lines.filter(u"GetUserId: "_qs), c.report) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.filter(u"Фото: "_qs).first().contains(u"не отправлено"_qs)) << c.name;
    EXPECT_EQ(summaryMismatch, c.mismatch) << c.name;
    EXPECT_TRUE(errorSheets.isEmpty()) << c.name;
    ASSERT_EQ(notes.size(), 1) << c.name;
    // The notes get the same lines and the same mismatch as the summary sheet.
    EXPECT_EQ(notes[0].lines, c.report) << c.name;
    EXPECT_EQ(notes[0].mismatch, c.mismatch) << c.name;
    closeScreen();
  }
  FaceAuthPhotoSlot::last.reset();
}

TEST_F(FaceCaptureFlowTest, ADiagnosticRunTakesNoPhotoAndAnUnavailableModelHasItsIdentityLine) {
  diagnosticSwitch = true;
  openFlow(dryRun());
  calibrate();  // the challenge's start asks for an embedding: the host has no embedder
  settle();
  // This hand-over leads straight to the summary. The lines about the photo's source and lighting
  // are left out altogether, and with no photo there is nothing for the notes.
  handOver(FaceHandOver::diagnosticCompleted);
  runFor(500ms, [&] { return !summaries.isEmpty(); });
  ASSERT_EQ(summaries.size(), 1);
  const QStringList lines = summaryLines();
  EXPECT_EQ(count("takePicture"), 0);
  EXPECT_TRUE(lines.contains(u"Фото: нет"_qs));
  EXPECT_TRUE(lines.filter(u"Источник: "_qs).isEmpty());
  EXPECT_TRUE(lines.filter(u"Блик: "_qs).isEmpty());
  EXPECT_TRUE(lines.contains(u"Идентичность: модель недоступна"_qs)) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(notes.isEmpty());
}

TEST_F(FaceCaptureFlowTest, ClosingDuringTheDoneStateDeliversNothing) {
  openFlow(real({item("use-final-flash", "false")}));
  handOver();
  // Stops as soon as the done state is seen, so the 600 ms wait before closing is still pending
  // when the screen goes.
  runFor(2000ms, [&] { return state->state() == FaceScreenState::done; });
  ASSERT_EQ(state->state(), FaceScreenState::done);
  flow.reset();  // the screen goes
  state.reset();
  // 700 ms is past that wait, so the suspended code does resume. It logs mounted=false and must
  // stop there without delivering a result.
  clock.advance(700ms);
  settle();
  EXPECT_TRUE(closes.isEmpty());
  EXPECT_TRUE(console.contains(u"[FaceVerification] mounted=false, popping with FaceVerificationToken"_qs));
  EXPECT_FALSE(console.contains(u"[FaceVerification] pop() called"_qs));
  FaceAuthPhotoSlot::last.reset();
}

TEST_F(FaceCaptureFlowTest, AFailedTaskClosesARealRunAfterItsSheetAndStaysInADryRun) {
  createFails = true;
  // The camera start inside openFlow() already asks for the task, so the sheet and the closing
  // have both happened by the time it returns.
  openFlow(real());
  EXPECT_EQ(errorSheets, QStringList{u"no task today"_qs});
  ASSERT_EQ(closes.size(), 1);
  EXPECT_FALSE(closes[0]);
  closeScreen();

  // createFails is still true after closeScreen(). The role is needed because a dry run without it
  // would not ask for a task at all.
  roles = {u"face-auth-tester"_qs};
  openFlow(dryRun({item("use-final-flash", "false")}));
  EXPECT_EQ(errorSheets, QStringList{u"no task today"_qs});
  EXPECT_TRUE(closes.isEmpty());
  // The reason is in the report before any photo is taken, and the summary later repeats it. The
  // run itself goes on to the photo without a task.
  EXPECT_EQ(flow->sendReport(), QStringList{u"Отправка: задача не создана (no task today)"_qs});
  handOver();
  runFor(2000ms, [&] { return !summaries.isEmpty(); });
  EXPECT_EQ(summaryLines().filter(u"Отправка: "_qs), QStringList{u"Отправка: задача не создана (no task today)"_qs});
  FaceAuthPhotoSlot::last.reset();
}

TEST_F(FaceCaptureFlowTest, TheCameraPickerRestartsWithTheSavedChoiceAndTheLogCopyHasItsHeader) {
  replies["listDevices"] = EncodableValue(EncodableList{EncodableValue(Args({{"id", "cam"}, {"name", "Front"}})),
                                                       EncodableValue(Args({{"id", "cam2"}, {"name", "Desk"}}))});
  openFlow(real());
  // The label's name and the count come with the camera start.
  EXPECT_EQ(state->cameraCount(), 2);
  EXPECT_EQ(state->cameraName(), u"Front"_qs);
  // The running camera again changes nothing.
  pickAnswer = u"cam"_qs;
  // The picker is a coroutine: it is started without being awaited, and settle() lets it finish.
  // The answer has to be set before the start, since the fake picker replies at once.
  fireAndForget(flow->showCameraPicker(), u"test"_qs);
  settle();
  EXPECT_EQ(offered.size(), 2);
  EXPECT_EQ(offeredCurrent, u"cam"_qs);
  EXPECT_EQ(count("start"), 1);
  pickAnswer = u"cam2"_qs;
  fireAndForget(flow->showCameraPicker(), u"test"_qs);
  settle();
  settle();
  // The saved choice is what the new start asks for.
  EXPECT_EQ(count("start"), 2);
  const auto* startArgs = arguments["start"].Get<EncodableMap>();
  ASSERT_TRUE(startArgs);
  EXPECT_EQ(startArgs->at(EncodableValue("deviceId")), EncodableValue("cam2"));
  EXPECT_EQ(tasksCreated, 2);  // a new task for the new start
  EXPECT_FALSE(state->sheetOpen());

  replies["getLog"] = EncodableValue(std::string("line 1\nline 2\n"));
  fireAndForget(flow->copyCameraLog(u"cam2"_qs), u"test"_qs);
  settle();
  EXPECT_EQ(clipboard, u"--- Face login camera log ---\nsaved deviceId: cam\neffective deviceId: cam2\n"
                       "--- native capture log ---\nline 1\nline 2\n"_qs);
  replies["getLog"] = EncodableValue(std::string());
  fireAndForget(flow->copyCameraLog(std::nullopt), u"test"_qs);
  settle();
  EXPECT_TRUE(clipboard.endsWith(u"effective deviceId: <none>\n--- native capture log ---\n<empty>\n"_qs));
}

}  // namespace
}  // namespace face_mode_test
