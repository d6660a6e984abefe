#pragma once
// Test harness of the chat screen: the real AppController over the in-memory
// VcAppApi fake, started from an AppData document given as JSON; fakes of
// the screen's ports that write every call into one ordered log; the frame
// scheduler pumped by painting the screen offscreen; timers on the FakeClock.
//
//   startFromJson(R"({"isLoggedIn": true, "accountQrId": "me", "chats": [...], "messages": [...]})");
//   auto screen = open("c1");   // shown in a navigator over a base page
//   pumpFrame();                // paints, runs the after-frame callbacks, lets tasks settle
//   EXPECT_EQ(calls, (QStringList{"push.registerForegroundChat c1", ...}));

#include <QApplication>
#include <QStringList>
#include <memory>

#include "app_controller_fixture.h"
#include "app_ui_kit/navigator.h"
#include "domain/hv/hv_service.h"
#include "domain/push/pel_message_push.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"

namespace app::test {

// The QApplication of widget tests (before anything makes a QCoreApplication).
void ensureWidgetsApp();

// PelMessagePush that records its calls.
class RecordingPush : public PelMessagePush {
 public:
  explicit RecordingPush(QStringList& log) : _log(log) {}
  void registerForegroundChat(const QString& chatId) override;
  void unregisterForegroundChat(const QString& chatId) override;
  QCoro::Task<> clearChatNotifications(QString chatId) override;
  QString foreground;

 private:
  QStringList& _log;
};

// A scriptable companion link: pairing and session facts, presence, decrypt
// and encrypt answers or HvIpcError codes; every call is logged.
class FakeHvService : public HvService {
  Q_OBJECT
 public:
  explicit FakeHvService(QStringList& log) : _log(log) {}
  bool tokenWasRead = true;
  bool isLinked = false;
  bool running = false;
  bool present = false;
  QHash<QString, HvDecryptResult> decrypted;      // armoured text (trimmed) -> result
  QHash<QString, HvDecryptedFile> decryptedFiles;  // upload id -> copy
  std::optional<QString> failWith;                 // an HvIpcError code for decrypt and encrypt
  QStringList failNext;                            // codes the next decrypts fail with, one each
  QString encryptAnswer = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----\nx");
  bool launchAnswer = false;
  std::optional<bool> confirmLinkAnswer;

  // Changes a fact and tells the listeners, as the real service does.
  void setRunning(bool on);
  void notify() { emit changed(); }

  bool linked() const override { return isLinked; }
  bool tokenRead() const override { return tokenWasRead; }
  bool isRunning() const override { return running; }
  bool isPresentOnDevice() const override { return present; }
  std::optional<HvDecryptResult> cachedDecrypt(const QString& armored) const override;
  std::optional<HvDecryptedFile> cachedFileDecrypt(const QString& uploadId) const override;
  QCoro::Task<> revalidate() override;
  QCoro::Task<> probePresence() override;
  QCoro::Task<HvDecryptResult> decrypt(QString armored) override;
  QCoro::Task<QString> encrypt(QString plaintext, QString recipientAddress) override;
  QCoro::Task<bool> launchApp() override;
  QCoro::Task<> showWindow() override;
  QCoro::Task<std::optional<bool>> confirmLinkAfterLaunch() override;
  QCoro::Task<> unlink() override;

 private:
  QStringList& _log;
};

class ChatScreenTest : public AppControllerTest {
 protected:
  static void SetUpTestSuite();
  ChatScreenTest();
  ~ChatScreenTest() override;

  // Starts the controller over the document; GetChatList answers its chats
  // and GetLastChatMessages its messages of the chat.
  AppController& startFromJson(const char* json);
  // Ports whose calls go to `calls`.
  ChatScreenPorts ports();
  // A screen shown in the navigator above its base page.
  ChatDetailScreen* open(const QString& chatId, std::optional<ForwardSource> forward = std::nullopt,
                         std::optional<ShareSource> share = std::nullopt);
  // Closes the top route (tearing its screen down) and settles.
  void closeTop();
  // Paints the window offscreen, runs the callbacks after the frame and settles.
  void pumpFrame();
  // The window as the user sees it once it has come to rest, for a
  // screenshot: each shown wallpaper's picture composed (its worker done) and
  // painted, and the caret shown steadily (its blink off while shooting).
  QImage shoot();
  // Moves the FakeClock and runs what fell due.
  void advance(std::chrono::milliseconds by);
  // Opens the chat and lets its first load, the entry settle and the opening pause run.
  ChatDetailScreen* openAndSettle(const QString& chatId);
  // Rounds of 100 ms of the clock, each with a frame (a jump's or a search's animations and frames).
  void runFrames(int rounds);
  // The listeners the screen adds to the ports' notifiers and switches.
  int portListeners() const;
  // Logs the named api operations as "api.Op arg" into `calls`.
  void logApiCalls();

  QStringList calls;
  RecordingPush push{calls};
  FakeHvService hv{calls};
  AppLifecycleEvents lifecycle;
  Observable<int> appMenuRequest{0};
  Observable<std::optional<QString>> hvTryOffer{std::nullopt};
  Observable<bool> systemMenuButton{false};
  Observable<bool> geometryDebug{false};
  bool keepHvMode = true;
  // What the search prompt answers (none: cancelled).
  std::optional<QString> searchAnswer = QStringLiteral("query");
  // The app bar's services of the screens opened from now on.
  AppBarPorts appBarPorts;
  std::unique_ptr<QWidget> window;
  kit::Navigator* navigator = nullptr;
  QList<ChatMessage> documentMessages;
};

}  // namespace app::test
