// The composer in an open chat of 10,000 cached messages, offscreen at
// 1280x800. Keystroke: one typed character as the event loop runs it, from
// the key event until the loop is idle: the key's handling, the work it
// queues and the repaint the window was asked for. After the typing the
// window's backing store must show what a fresh paint of it shows (no stale
// pixels), and the screen's build counter must not move (typing does not
// rebuild the list). Enter: from the key event to the painted list that
// shows the optimistic bubble. Prints the median, the 95th percentile and
// the worst of each; targets: a keystroke under 0.5 ms, Enter under 16 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "app_ui_kit/motion.h"
#include "bench_stats.h"
#include "chat_bench_api.h"
#include "composer_bench_stage.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"

using namespace app;

namespace {

constexpr qint64 kBase = 1'700'000'000'000'000;
constexpr int kMessages = 10'000;

QList<ChatMessage> messagesOf10000() {
  QList<ChatMessage> messages;
  for (int i = 0; i < kMessages; ++i) {
    ChatMessageFields f;
    f.id = QString::number(50'000'000 + i);
    f.chatId = QStringLiteral("chat-big");
    f.userId = i % 3 == 0 ? QStringLiteral("me") : QStringLiteral("peer");
    f.text = QStringLiteral("Message %1 of a long chat, with a few ordinary words in it").arg(i);
    f.sentAt = DateTime::local(kBase + qint64(i) * 60'000'000);
    f.updatedAt = f.sentAt;
    f.isMe = i % 3 == 0;
    f.state = ChatMessageState::read;
    messages.append(ChatMessage(f));
  }
  return messages;
}

// The opening screen's loads answer what the cache has (its tail load the
// newest page); the server never answers the send: the optimistic bubble stays "sending".
class SilentApi : public TailChatApi {
 public:
  vcapp::test::FakeOperation<vcapp::SendChatMessageResponse, QString, QString, QString> send;
  QCoro::Task<vcapp::SendChatMessageResponse> sendChatMessage(QString chatId, QString text, QString uid) override {
    return send.call("SendChatMessage", chatId, text, uid);
  }
};

// One key as the event loop runs it: the press and release, then everything
// they queued and the repaint they asked for, until the loop is idle.
[[gnu::noinline]] void typeOne(QWidget* input, QChar c) {
  QTest::keyClick(input, c.toLatin1());
  QApplication::processEvents();
}

struct Times {
  std::vector<double> ms;
  void report(const char* what, double target) {
    const double p95 = percentile(ms, 0.95);
    std::printf("%-10s n=%zu median=%.3f ms p95=%.3f ms worst=%.3f ms (target %.1f ms) %s\n", what, ms.size(), median(ms),
                p95, percentile(ms, 1.0), target, p95 < target ? "ok" : "OVER");
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kit::Motion::setReduced(true);
  const QList<ChatMessage> messages = messagesOf10000();
  SilentApi api;
  for (const ChatMessage& m : messages.mid(kMessages - 50)) api.tail.append(wireMessageOf(m));
  api.send.hold();
  AppData saved = bench::signedInWithOneChat(QStringLiteral("chat-big"), QStringLiteral("A long chat"));
  saved.messages = MessageCache::fromFlat(messages);
  bench::ComposerBenchStage stage(api, saved);
  AppController& controller = *stage.controller;
  int typingNotices = 0;
  composer::installChatComposer({.clock = &stage.uiClock, .emitTyping = [&](const QString&) { ++typingNotices; }});
  ChatDetailScreen* screen = stage.open(QStringLiteral("chat-big"));
  auto* composerArea = qobject_cast<composer::ChatComposer*>(screen->composer());
  if (!composerArea) {
    std::printf("the chat screen has no composer\n");
    return 1;
  }
  composer::ComposerInput* input = composerArea->view()->input();
  input->setFocus();
  // The opening loads answer and their builds end before the typing starts.
  QElapsedTimer opening;
  opening.start();
  while (opening.elapsed() < 500) QApplication::processEvents();
  if (stage.covered(input)) return 1;
  std::printf("messages in the open chat: %d\n", int(controller.chatMessagesInTimeline("chat-big").size()));

  Times keys;
  const int buildsBefore = screen->builds();
  const QString sample = QStringLiteral("the quick brown fox jumps over the lazy dog ");
  QElapsedTimer t;
  for (int i = 0; i < 400; ++i) {
    const QChar c = sample[i % sample.size()];
    t.start();
    typeOne(input, c);
    keys.ms.push_back(t.nsecsElapsed() / 1e6);
  }
  keys.report("keystroke", 0.5);
  std::printf("screen builds during typing: %d (must be 0); typing notices asked: %d; shown as a fresh paint: %s\n",
              screen->builds() - buildsBefore, typingNotices, shownAsPainted(stage.window) ? "yes" : "NO");

  Times enter;
  for (int i = 0; i < 30; ++i) {
    const QString text = QStringLiteral("A new message %1").arg(i);
    input->setPlainText(text);
    QApplication::processEvents();
    auto shows = [&] {
      const QList<ChatMessage>& shown = screen->shownMessages();
      return !shown.isEmpty() && shown.last()->text == text;
    };
    t.start();
    QTest::keyClick(input, Qt::Key_Return);
    while (!shows() && t.elapsed() < 1000) QApplication::processEvents();
    screen->repaint();
    enter.ms.push_back(t.nsecsElapsed() / 1e6);
    // The send ends after the store saved the optimistic message; Enter does nothing until then.
    QElapsedTimer settle;
    settle.start();
    while (screen->fields()._sending && settle.elapsed() < 3000) QApplication::processEvents();
  }
  enter.report("enter", 16);
  api.send.release();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  return 0;
}
