/*
 * Builds the signed-in stage in the constructor, and openScreen() then installs the composer with
 * the fakes from services() and shows the chat in an offscreen window. A test scripts the fakes,
 * drives the widgets, calls pump() to let queued work run, and reads the counters and lists the
 * fakes fill. The fakes are handed over by pointer or through lambdas holding the stage, so
 * closeScreen() has to remove the screen before the stage goes.
 */
#pragma once
// A chat screen with the program's composer over AppController and the
// in-memory VcAppApi fake, offscreen, whose attachment services are fakes:
// a scriptable clipboard, size checks that answer when the test says so, a
// file picker, the contact picker, the table editor and the money menu that
// record what reached them.

#include <QApplication>
#include <QFile>
#include <QFuture>
#include <QLineEdit>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app_controller_fixture.h"
#include "app_ui_kit/motion.h"
#include "ui/chat_detail_screen/composer/test/quiet_chat_history.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "testing/test_real_clock.h"
#include "ui/chat_detail_screen/attach/chat_attachments.h"
#include "ui/chat_detail_screen/attach/composer_clipboard.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include <qcorofuture.h>

namespace app::composer::test {

class FakeClipboard : public ComposerClipboard {
 public:
  std::optional<QString> text;
  std::optional<ClipboardImage> image;
  bool imageFails = false;
  int imageReads = 0;
  int cleared = 0;
  QCoro::Task<std::optional<QString>> readTextForMessage(bool) override {
    const std::optional<QString> t = text;
    co_return t;
  }
  QCoro::Task<std::optional<ClipboardImage>> readImage() override {
    // Counted before the failure, so a read that throws is counted too. The exception is kept in
    // the task and reaches the caller at its co_await.
    ++imageReads;
    if (imageFails) throw std::runtime_error("clipboard busy");
    const std::optional<ClipboardImage> i = image;
    co_return i;
  }
  bool hasText() override { return text && !text->isEmpty(); }
  QCoro::Task<bool> hasImage() override { co_return image.has_value(); }
  QCoro::Task<> clear() override {
    ++cleared;
    text.reset();
    image.reset();
    co_return;
  }
};

// A size check per path: fits unless told otherwise; a held path waits for release().
class FakeSizeCheck {
 public:
  QSet<QString> tooLarge;
  QSet<QString> held;
  QStringList asked;
  QCoro::Task<bool> check(QString path) {
    asked << path;
    // A held path gets its answer from release() alone, even if it is also in tooLarge. _pending
    // keeps one promise per path, so a second check of the same held path replaces the first one
    // there.
    if (held.contains(path)) {
      auto promise = std::make_shared<QPromise<bool>>();
      promise->start();
      _pending[path] = promise;
      QFuture<bool> answer = promise->future();
      const bool fits = co_await answer;
      co_return fits;
    }
    co_return !tooLarge.contains(path);
  }
  // Needs a check already waiting on this path, since take() gives a null pointer otherwise. The
  // path stays in held, so a later check of it waits again.
  void release(const QString& path, bool fits) {
    auto promise = _pending.take(path);
    promise->addResult(fits);
    promise->finish();
  }

 private:
  QHash<QString, std::shared_ptr<QPromise<bool>>> _pending;
};

class AttachStage : public app::test::AppControllerTest {
 protected:
  AttachStage() {
    kit::Motion::setReduced(true);
    start(signedIn());
    loadChats({app::test::chatInfo("c1", ChatType::p2P, {"me", "u1"}),
               app::test::chatInfo("g1", ChatType::privateGroup, {"me", "u1", "u2"})});
    app::test::answerQuietChatHistory(api);
    // The user's own message is stamped one later than the other one, which makes it the newest in
    // c1.
    seed("c1", {app::test::apiMessage("m-theirs", "hi", "u1", app::test::kT0),
                app::test::apiMessage("m-own", "my last text", "me", app::test::kT0 + 1)});
  }
  ~AttachStage() override { closeScreen(); }

  // Called from openScreen(), so a derived stage can override it to change what the composer is
  // given.
  virtual AttachServices services() {
    AttachServices s;
    s.clipboard = &clipboard;
    s.ensureFileFitsLimit = [this](QWidget*, QString path) { return sizes.check(std::move(path)); };
    s.showError = [this](QWidget*, const QString& title, const QString& message) { errors << title + ": " + message; };
    // The lambda only forwards to a member coroutine, which can wait at pickGate without depending
    // on the lambda's captures staying alive.
    s.openFileDialog = [this](QWidget*) { return pickFile(); };
    s.walletsAvailable = &wallets;
    s.showMoneyActionsMenu = [this](QWidget*, QString, QString title, QString peer, QString chat) {
      return recordMoney(title, peer, chat);
    };
    return s;
  }

  void openScreen(const QString& chatId = QStringLiteral("c1")) {
    // Installed before the route builds the screen, which creates its composer. The clock is read
    // here and for the ports, so a test with its own clock sets screenClock before this call.
    installChatComposer({.clock = screenClock, .attach = services()});
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(900, 700);
    nav = new kit::Navigator(&window);
    nav->resize(window.size());
    ChatScreenPorts ports;
    ports.clock = screenClock;
    nav->push(new kit::PageRoute([this, chatId, ports](QWidget* c) {
      return screen = new ChatDetailScreen({.chatId = chatId}, *controller, ports, c);
    }));
    window.show();
    pump();
    // Both are plain pointers that closeScreen() does not clear, so they are for use only while
    // the screen is open.
    composer = qobject_cast<ChatComposer*>(screen->composer());
    input = composer->view()->input();
  }
  // Can be called twice: screen is a QPointer that turns null on deletion, so a derived destructor
  // may close first and the base call then returns at once.
  void closeScreen() {
    if (!screen) return;
    window.close();
    delete screen;
    pump();
    installComposerFactory({});
  }
  void pump() {
    // Handling one event can queue others, so a single round would not be enough; the count is
    // fixed and does not wait for idleness.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    settle();
  }
  ChatAttachments& attach() { return composer->attachments(); }
  ChatScreenFields& f() { return screen->fields(); }
  // The content is the letter p repeated, whatever the name says: realFile("report.pdf") gives 16
  // bytes that are no real PDF.
  QString realFile(const QString& name, int bytes = 16) {
    const QString path = files.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(bytes, 'p'));
    return path;
  }
  void type(const QString& text) {
    input->setFocus();
    pump();
    QTest::keyClicks(input, text);
    pump();
  }

  QCoro::Task<std::optional<QString>> pickFile() {
    // Counted before the gate, so a test can see that the picker was opened while it still waits.
    // pickAnswer is read after the gate and can be set in the meantime.
    ++picks;
    if (pickGate) {
      QFuture<void> gate = pickGate->future();
      co_await gate;
    }
    const std::optional<QString> chosen = pickAnswer;
    co_return chosen;
  }
  QCoro::Task<> recordMoney(QString title, QString peer, QString chat) {
    money << title + "|" + peer + "|" + chat;
    co_return;
  }

  testing_support::TestRealClock uiClock;
  Clock* screenClock = &uiClock;
  FakeClipboard clipboard;
  FakeSizeCheck sizes;
  Observable<bool> wallets{false};
  QStringList errors;
  QStringList money;
  std::optional<QString> pickAnswer;
  std::shared_ptr<QPromise<void>> pickGate;
  int picks = 0;
  QTemporaryDir files;
  QWidget window;
  kit::Navigator* nav = nullptr;
  QPointer<ChatDetailScreen> screen;
  ChatComposer* composer = nullptr;
  ComposerInput* input = nullptr;
};

}  // namespace app::composer::test
