// The share intake over a scripted share receiver: payload decoding, links
// in shared text, the readiness gate and its pending slot, the unreadable
// file bar, the picker that replaces an open one, and the plug-in resets.

#include <gtest/gtest.h>

#include "qt_app_environment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app_log_kit/logging.h"
#include "app_ui_kit/navigator.h"
#include "testing/fake_clock.h"
#include "ui/lock/lock_state.h"
#include "ui/share/share_intake.h"
#include "utils/links/pelorin_links.h"

namespace app {
namespace {


// Runs the event loop until the condition holds or the time is up. Coroutines, timers and worker
// results need these events to make progress, so a plain sleep would never see the condition
// change.
bool waitFor(const std::function<bool()>& condition, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more, so a condition met by the very last round of events still counts.
  return condition();
}

// Lets posted work and the file-facts worker finish (about 50 ms).
void settle() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Completes at once, so the cold-start read in these tests does not wait on the receiver.
QCoro::Task<std::optional<QString>> answer(std::optional<QString> payload) { co_return payload; }
QCoro::Task<> countReset(int* resets) {
  ++*resets;
  co_return;
}

// A test body cannot use co_await, so this coroutine writes the result through pointers. Both
// targets must outlive it, which is why the test waits for the done flag before it returns.
QCoro::Task<> buildInto(QList<SharedMediaItem> items, ShareSource* source, bool* done) {
  QCoro::Task<ShareSource> building = ShareIntake::instance().buildShareSourceFromFiles(std::move(items));
  *source = co_await std::move(building);
  *done = true;
}

// Each test drives the one process-wide intake through hooks that read and write the fixture's
// fields. Because those hooks capture the fixture, every flow has to end before it is destroyed.
class ShareIntakeTest : public ::testing::Test {
 protected:
  ShareIntakeTest() {
    navigator.resize(800, 600);
    // The root page is route number one; a picker on top makes two.
    navigator.push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    data.isLoggedIn = true;
    _logs = logging::subscribe([this](const logging::LogRecord& r) {
      if (r.loggerName == QLatin1String("ShareIntake")) lines << r.message;
    });
    // The reset comes first because it also clears the environment that configure then sets.
    ShareIntake::instance().resetForTest();
    ShareIntake::instance().configure(environment());
  }
  ~ShareIntakeTest() override {
    // Deliveries wait for their pickers: close them and let the flows end
    // here, not in the next test.
    navigator.popUntilFirst();
    // A flow still waiting for an unlock could outlive the test, so the lock screens are cleared
    // and the app unlocked before the events are run.
    LockState::visibleCount().set(0);
    unlocked = true;
    settle();
    ShareIntake::instance().resetForTest();
    logging::unsubscribe(_logs);
    // The count and the relock decision belong to the whole process. They are put back after the
    // intake has stopped listening, so the next test starts without a lock screen or an open
    // verdict.
    LockState::visibleCount().set(0);
    LockState::lastAwayRelock().reset();
  }

  // Built afresh from the fields on each call, so a test that changes a field in the middle
  // changes what the intake sees at its next check.
  AppState state() const {
    AppStateChanges changes;
    changes.data = data;
    changes.authBootstrapped = true;
    changes.pinConfigured = pinConfigured;
    changes.appUnlocked = unlocked;
    return AppState::initial().copyWith(changes);
  }

  // The statFiles hook stays unset, so the tests go through the real worker and real files in the
  // temporary directory.
  ShareIntakeEnvironment environment() {
    ShareIntakeEnvironment e;
    e.clock = &clock;
    e.state = [this] { return state(); };
    e.lifecycle = [this] { return lifecycle; };
    e.navigatorContext = [this]() -> QWidget* { return withNavigator ? &navigator : nullptr; };
    e.handleDeepLink = [this](QString link) { links << link; };
    e.extractLink = [](const QString& text) { return extractPelorinLink(text); };
    e.getInitialMedia = [this] { return answer(initial); };
    e.reset = [this] { return countReset(&resets); };
    // Keeps the payload callback so that a test can play the receiver. Unsubscribing clears it,
    // and share() then fails its first assertion instead of calling into a stopped intake.
    e.subscribeMedia = [this](std::function<void(QString)> onPayload, std::function<void(QString)>) {
      emitPayload = std::move(onPayload);
      return std::function<void()>([this] { emitPayload = nullptr; });
    };
    // The items are recorded before the route is pushed, so pickerItems counts the openings. The
    // returned route is the one whose closing ends the delivery.
    e.openPicker = [this](QWidget* context, const QList<SharedMediaItem>& items) -> kit::Route* {
      pickerItems << items;
      auto* route = new kit::PageRoute([](QWidget* c) { return new QWidget(c); });
      route->name = QStringLiteral("share-target-picker");
      return kit::Navigator::maybeOf(context)->push(route);
    };
    e.showMessageBar = [this](QWidget*, QString text) { bars << text; };
    return e;
  }

  // Writes a single byte, which the log lines show as size=1.
  QString fileInTemp(const QString& name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
  }
  // The path goes into the JSON text unescaped, so it must not contain quotes or backslashes.
  static QString payloadOfFile(const QString& path) {
    return QStringLiteral(R"([{"path":"%1","type":"file","mimeType":"text/plain"}])").arg(path);
  }
  // Sends a warm share and waits for its log line. That line is written before the handling
  // starts, hence the extra settling. A payload that cannot be decoded never writes it, so this
  // helper suits valid payloads only.
  void share(const QString& payload) {
    ASSERT_TRUE(emitPayload);
    const auto warm = [this] { return lines.filter(QStringLiteral("getMediaStream (warm)")).size(); };
    const qsizetype before = warm();
    emitPayload(payload);
    ASSERT_TRUE(waitFor([&] { return warm() > before; }));
    settle();
  }
  kit::Route* top() const { return navigator.current(); }

  testing_support::FakeClock clock;
  kit::Navigator navigator;
  QTemporaryDir dir;
  // The defaults below describe a ready app: signed in by the constructor, no PIN, unlocked, in
  // the foreground and with a navigator. Each test changes only what it is about.
  AppData data;
  bool pinConfigured = false;
  bool unlocked = true;
  bool withNavigator = true;
  kit::LifecycleState lifecycle = kit::LifecycleState::resumed;
  // Empty means that the program was not started by a share; it must be set before startListening,
  // which reads it at once.
  std::optional<QString> initial;
  std::function<void(QString)> emitPayload;
  QStringList links;
  QStringList bars;
  QStringList lines;
  QList<QList<SharedMediaItem>> pickerItems;
  int resets = 0;

 private:
  logging::SubscriptionId _logs = 0;
};

// Each case pairs a payload with the number of items expected; no number means the payload must be
// rejected. The empty array expects 0, which keeps "nothing shared" apart from "not decodable".
TEST(SharePayload, StrictDecoding) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {R"([{"path":"/a.png","type":"image","mimeType":"image/png"}])", 1},
      {R"([{"path":"hi","type":"text","message":"more","thumbnail":"t","duration":3}])", 1},
      {R"([])", 0},
      {R"([{"path":"/a","type":"audio"}])", std::nullopt},          // unknown type
      {R"([{"type":"file"}])", std::nullopt},                       // no path
      {R"([{"path":7,"type":"file"}])", std::nullopt},              // path of the wrong type
      {R"([{"path":"/a","type":"file","mimeType":5}])", std::nullopt},
      {R"([{"path":"/a","type":"file","duration":"3"}])", std::nullopt},
      {R"([{"path":"/a","type":"file","duration":1.5}])", std::nullopt},
      {R"({"path":"/a","type":"file"})", std::nullopt},             // not an array
      {R"(["/a"])", std::nullopt},
      {R"(not json)", std::nullopt},
  };
  for (const auto& [payload, count] : cases) {
    const auto items = decodeSharePayload(QString::fromUtf8(payload));
    // Compares only whether both sides have a value; the sizes are compared below when both do.
    EXPECT_EQ(items.has_value(), count.has_value()) << payload;
    if (items && count) {
      EXPECT_EQ(items->size(), *count) << payload;
    }
  }
}

// Follows a cold-start file all the way: described, delivered, picked, and the receiver reset only
// after the picker has gone.
TEST_F(ShareIntakeTest, ColdStartFileReachesThePickerAndResetsAfterItCloses) {
  const QString path = fileInTemp(QStringLiteral("a.txt"));
  initial = payloadOfFile(path);
  ShareIntake::instance().startListening();
  ShareIntake::instance().startListening();  // once per process
  ASSERT_TRUE(waitFor([&] { return pickerItems.size() == 1; }));
  EXPECT_EQ(pickerItems[0][0].path, path);
  EXPECT_EQ(resets, 0);  // the delivery waits for the picker to close
  navigator.pop();
  ASSERT_TRUE(waitFor([&] { return resets == 1; }));
  // A count of exactly one shows that the second start returned before logging or subscribing
  // again.
  EXPECT_EQ(lines.count(QStringLiteral("[#share] startListening (platform=linux)")), 1);
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] getInitialMedia (cold-start) count=1 [0 type=file mime=text/plain "
                                            "exists=true size=1]")));
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] deliver: direct=null binaryEntries=true resolvedFiles=1 hasText=false")));
}

// The link sits in the message of the second item, behind a file and a text without a link. This
// covers the search through both text fields and shows that the file is not offered once a link is
// found.
TEST_F(ShareIntakeTest, ALinkInSharedTextOpensTheLinkAndNothingElse) {
  ShareIntake::instance().startListening();
  settle();
  const QString path = fileInTemp(QStringLiteral("b.txt"));
  share(QStringLiteral(R"([{"path":"%1","type":"file"},{"path":"look at this","type":"text","message":"see pelorin://chat/42 now"}])")
            .arg(path));
  ASSERT_TRUE(waitFor([&] { return resets == 1; }));
  EXPECT_EQ(links, QStringList{QStringLiteral("pelorin://chat/42")});
  EXPECT_TRUE(pickerItems.isEmpty());
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] consumed as pelorin link")));
}

// The lock is set in both ways that isReady looks at: a PIN that is not unlocked, and a visible
// lock screen.
TEST_F(ShareIntakeTest, TwoSharesWhileLockedDeliverOnlyTheSecondAfterUnlock) {
  pinConfigured = true;
  unlocked = false;
  LockState::visibleCount().set(1);
  ShareIntake::instance().startListening();
  settle();
  const QString first = fileInTemp(QStringLiteral("first.txt"));
  const QString second = fileInTemp(QStringLiteral("second.txt"));
  share(payloadOfFile(first));
  share(payloadOfFile(second));
  // Both shares were parked, and the second overwrote the first in the single slot.
  ASSERT_TRUE(ShareIntake::instance().pending());
  EXPECT_EQ(ShareIntake::instance().pending()->at(0).path, second);
  EXPECT_EQ(resets, 0);  // never while a share is pending
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] app not ready (auth/pin lock) \u2192 pending direct=null count=1")));

  // The flag has to change before the count: dropping the count to zero starts the flush, which
  // would find the app still locked and leave the share waiting.
  unlocked = true;
  LockState::visibleCount().set(0);  // the lock screen went: flush
  ASSERT_TRUE(waitFor([&] { return pickerItems.size() == 1; }));
  EXPECT_EQ(pickerItems[0][0].path, second);
  EXPECT_FALSE(ShareIntake::instance().pending());
}

// Signing in does not start a flush by itself here, so the test calls the resume entry twice: the
// first call must keep the share and the second must deliver it.
TEST_F(ShareIntakeTest, ShareWhileSignedOutIsDeliveredAtTheNextFlush) {
  data.isLoggedIn = false;
  ShareIntake::instance().startListening();
  settle();
  share(payloadOfFile(fileInTemp(QStringLiteral("c.txt"))));
  EXPECT_TRUE(ShareIntake::instance().pending());
  ShareIntake::instance().maybeShowPreparingForResume();
  settle();
  EXPECT_TRUE(pickerItems.isEmpty());  // still signed out
  data.isLoggedIn = true;
  ShareIntake::instance().maybeShowPreparingForResume();
  ASSERT_TRUE(waitFor([&] { return pickerItems.size() == 1; }));
}

// The app is signed in and unlocked, so the lifecycle alone parks the share.
TEST_F(ShareIntakeTest, AHiddenApplicationDefersTheShare) {
  lifecycle = kit::LifecycleState::hidden;
  ShareIntake::instance().startListening();
  settle();
  share(payloadOfFile(fileInTemp(QStringLiteral("d.txt"))));
  EXPECT_TRUE(ShareIntake::instance().pending());
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] defer until resumed (state=hidden) direct=null count=1")));
  // The flush does not look at the lifecycle; it is the resume call that delivers. The field is
  // set back only to match a real return to the foreground.
  lifecycle = kit::LifecycleState::resumed;
  ShareIntake::instance().maybeShowPreparingForResume();
  ASSERT_TRUE(waitFor([&] { return pickerItems.size() == 1; }));
}

// The file is created and then removed, as when a temporary copy disappears before delivery. The
// user gets the bar instead of a picker, and the receiver is still reset.
TEST_F(ShareIntakeTest, ADeletedTempCopyWithoutTextShowsTheUnreadableBar) {
  ShareIntake::instance().startListening();
  settle();
  const QString path = fileInTemp(QStringLiteral("gone.txt"));
  QFile::remove(path);
  share(payloadOfFile(path));
  ASSERT_TRUE(waitFor([&] { return resets == 1; }));
  EXPECT_EQ(bars, QStringList{QStringLiteral("Couldn't read the file to share. Save it to your gallery and try again.")});
  EXPECT_TRUE(pickerItems.isEmpty());
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] drop file: temp copy missing type=file mime=text/plain path=") + path));
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] deliver: all shared files unreadable \u2014 abort, notify user. raw=[0 "
                                            "type=file mime=text/plain exists=false size=-1]")));
}

// Sends the empty list by both ways in, cold start and stream. It decodes well, so it is logged
// with a count of 0 and then stops before the gate does anything.
TEST_F(ShareIntakeTest, AnEmptyPayloadDoesNothingAndResetsNothing) {
  initial = QStringLiteral("[]");
  ShareIntake::instance().startListening();
  settle();
  share(QStringLiteral("[]"));
  EXPECT_EQ(resets, 0);
  EXPECT_TRUE(pickerItems.isEmpty());
  EXPECT_FALSE(ShareIntake::instance().pending());
}

TEST_F(ShareIntakeTest, ANewShareReplacesTheOpenPicker) {
  ShareIntake::instance().startListening();
  settle();
  share(payloadOfFile(fileInTemp(QStringLiteral("e.txt"))));
  ASSERT_TRUE(waitFor([&] { return pickerItems.size() == 1; }));
  // A QPointer, because removing the route may delete it; the check below accepts both a deleted
  // and an inactive route.
  QPointer<kit::Route> first = top();
  share(payloadOfFile(fileInTemp(QStringLiteral("f.txt"))));
  ASSERT_TRUE(waitFor([&] { return pickerItems.size() == 2; }));
  EXPECT_TRUE(waitFor([&] { return !first || !first->isActive(); }));
  EXPECT_EQ(navigator.routes().size(), 2);  // the root page and the newest picker
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] picker: replace previous open picker")));
  // Exactly one reset: the second delivery is still waiting for its own picker.
  ASSERT_TRUE(waitFor([&] { return resets == 1; }));  // the first delivery ended with its picker
}

// The share passes the readiness gate here and is put back by the delivery itself, which finds no
// widget to open the picker on. The next flush with a navigator delivers it.
TEST_F(ShareIntakeTest, NoNavigatorYetKeepsTheSharePending) {
  withNavigator = false;
  ShareIntake::instance().startListening();
  settle();
  share(payloadOfFile(fileInTemp(QStringLiteral("g.txt"))));
  EXPECT_TRUE(ShareIntake::instance().pending());
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] deliver: no navigator context yet \u2192 re-pending")));
  withNavigator = true;
  ShareIntake::instance().maybeShowPreparingForResume();
  ASSERT_TRUE(waitFor([&] { return pickerItems.size() == 1; }));
}

// Calls the builder directly, without starting the intake. Five items cover each outcome: a file
// with no path, a readable file, a missing file, a plain text and a link with a message.
TEST_F(ShareIntakeTest, TheShareSourceKeepsExistingFilesAndJoinsTheText) {
  const QString kept = fileInTemp(QStringLiteral("kept.png"));
  const auto items = decodeSharePayload(QStringLiteral(
      R"([{"path":"","type":"image"},{"path":"%1","type":"image","mimeType":"image/png"},{"path":"%2/missing","type":"video"},
          {"path":"  hello ","type":"text"},{"path":"https://example.org","type":"url","message":"look  "}])")
                                            .arg(kept, dir.path()));
  ASSERT_TRUE(items);
  ShareSource source;
  bool done = false;
  QCoro::Task<> running = buildInto(*items, &source, &done);
  ASSERT_TRUE(waitFor([&] { return done; }));
  // The item without a path has no entry in the facts, so the readable image must get the first
  // fact and the missing video the second. A slip in that matching would drop the wrong file.
  ASSERT_EQ(source.files.size(), 1);
  EXPECT_EQ(source.files[0], (SharedFile{kept, QStringLiteral("image"), QStringLiteral("image/png")}));
  // The outer spaces are trimmed after joining, so the space after "hello" stays while those
  // before it and after "look" go.
  EXPECT_EQ(source.text, QStringLiteral("hello \nhttps://example.org\nlook"));
  EXPECT_TRUE(source.recipientChatIds.isEmpty());
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] drop file: empty path type=image mime=-")));
  EXPECT_TRUE(lines.contains(QStringLiteral("[#share] built ShareSource: kept=1 dropped=2")));
}

}  // namespace
}  // namespace app

// Registered during static initialization, so the environment's setup runs before the first test.
// GoogleTest owns and deletes the object; the pointer only gives the call a place at namespace
// scope.
static const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new app::desktop::test::QtAppEnvironment);
