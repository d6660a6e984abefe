// Input that enters the composer other than by typing, in an open chat
// offscreen at 1280x800. Paste: Ctrl+V of 200,000 characters of plain text
// from the system clipboard, from the key event to the repainted input
// (target: under 30 ms of UI-thread time). Recording: one pointer move of a
// held voice press, the slide handling with its progress check (target:
// under 0.1 ms); moves under the 0.02 step and moves that store a new
// progress are reported apart. Prints the median, the 95th percentile and
// the worst of each.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "app_ui_kit/motion.h"
#include "chat_bench_api.h"
#include "composer_bench_stage.h"
#include "services/media/voice_recording.h"
#include "ui/chat_detail_screen/attach/chat_voice.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "utils/registry/legacy_service_locator.h"

using namespace app;
using namespace std::chrono_literals;

namespace {

AppData chatWithAFewMessages() {
  AppData data = bench::signedInWithOneChat(QStringLiteral("chat"), QStringLiteral("Paste and record"));
  QList<ChatMessage> messages;
  for (int i = 0; i < 50; ++i) {
    ChatMessageFields f;
    f.id = QString::number(1000 + i);
    f.chatId = QStringLiteral("chat");
    f.userId = i % 2 ? QStringLiteral("me") : QStringLiteral("peer");
    f.text = QStringLiteral("Message %1").arg(i);
    f.sentAt = DateTime::local(1'700'000'000'000'000 + qint64(i) * 60'000'000);
    f.updatedAt = f.sentAt;
    f.isMe = i % 2;
    messages.append(ChatMessage(f));
  }
  data.messages = MessageCache::fromFlat(messages);
  return data;
}

// A recording that reports nothing and is never stopped here.
class QuietSession : public RecordingSession {
 public:
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<kit::RecordingResult> stop() override { co_return kit::RecordingResult{}; }
  void cancel() override {}
};

void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kit::Motion::setReduced(true);
  // The opening's tail load answers the cached messages: a failed load would
  // lay its error sheet over the input.
  TailChatApi api;
  const AppData saved = chatWithAFewMessages();
  for (const ChatMessage& m : saved.messages.toFlat()) api.tail.append(wireMessageOf(m));
  bench::ComposerBenchStage stage(api, saved);
  AudioRecorderService::hasPermission = []() -> QCoro::Task<bool> { co_return true; };
  AudioRecorderService::newSession = [] { return std::make_shared<QuietSession>(); };
  // The system clipboard's reader takes the program's clock from the registry.
  LegacyServiceLocator::registerSingleton<Clock>(std::make_shared<RealClock>());
  composer::installChatComposer({.clock = &stage.uiClock});
  ChatDetailScreen* screen = stage.open(QStringLiteral("chat"));
  QWidget& window = stage.window;
  auto* composerArea = qobject_cast<composer::ChatComposer*>(screen->composer());
  if (!composerArea) {
    std::printf("the chat screen has no composer\n");
    return 1;
  }
  composer::ComposerInput* input = composerArea->view()->input();
  input->setFocus();
  spin(50);
  if (stage.covered(input)) return 1;

  // ---- paste ----
  QString text;
  text.reserve(200'000);
  const QString line = QStringLiteral("A line of pasted plain text, long enough to wrap in the input once or twice. ");
  while (text.size() < 200'000) text += text.size() % 4000 < line.size() ? QStringLiteral("\n") : line;
  text.truncate(200'000);
  QGuiApplication::clipboard()->setText(text);
  std::vector<double> paste;
  QElapsedTimer t;
  for (int i = 0; i < 12; ++i) {
    input->setValue(composer::TextEditValue::caretAt(QString(), 0));
    spin(30);
    t.start();
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    while (input->document()->characterCount() - 1 < 200'000 && t.elapsed() < 5000) QApplication::processEvents();
    input->repaint();
    paste.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("pasted characters: %d\n", int(input->toPlainText().size()));
  if (input->toPlainText().size() != 200'000) {
    std::printf("the paste did not reach the input: no figure\n");
    return 1;
  }
  bench::reportTimes("paste 200000 chars", paste, 30);
  // The share of it that is Qt's own text edit: the same text inserted into a
  // bare QPlainTextEdit of the input's width (its layout shapes every line).
  std::vector<double> bare;
  for (int i = 0; i < 6; ++i) {
    QPlainTextEdit edit(&window);
    edit.setGeometry(input->geometry());
    edit.show();
    spin(20);
    t.start();
    edit.textCursor().insertText(text);
    edit.repaint();
    bare.push_back(t.nsecsElapsed() / 1e6);
  }
  bench::reportTimes("bare QPlainTextEdit", bare, 30);
  input->setValue(composer::TextEditValue::caretAt(QString(), 0));
  spin(50);

  // ---- a pointer move while recording ----
  composer::ChatVoice& voice = composerArea->voice();
  const QPointF origin(1200, 760);
  voice._onActionPointerDown({0, origin});
  spin(400);
  if (voice._voicePhase != composer::VoiceUiPhase::pressing || !voice._voiceSession) {
    std::printf("no recording started\n");
    return 1;
  }
  std::vector<double> still, rebuilt;
  double dx = 0;
  for (int i = 0; i < 4000; ++i) {
    // Leftwards in 1 px steps to 130 px and back: most moves stay under the step, some store it.
    dx = (i / 130) % 2 ? -(130 - i % 130) : -(i % 130);
    const int before = voice.updates();
    t.start();
    voice._onActionPointerMove({0, origin + QPointF(dx, 0)});
    const double ms = t.nsecsElapsed() / 1e6;
    (voice.updates() == before ? still : rebuilt).push_back(ms);
    if (i % 50 == 0) QApplication::processEvents();
  }
  bench::reportTimes("move, no rebuild", still, 0.1);
  bench::reportTimes("move, new progress", rebuilt, 0.1);
  voice.endVoice();
  LegacyServiceLocator::reset();
  return 0;
}
