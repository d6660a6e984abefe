// The chat timeline offscreen, painting into an image: the first painted
// frame of a 10,000-message chat, frame times of wheel bursts and flings,
// the cost of one incoming message (items and layout), and the rows built
// and memory after scrolling the whole history twice. Prints each figure
// with its target.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_stand_in_rows.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "bench_stats.h"

namespace {

using namespace app;

const QStringList kTexts = {
    "ok", "See you at ten", "Could you send me the file from yesterday's meeting?",
    "I think we should move the release to next week, the last build still has the crash on start-up that QA found "
    "on Friday, and nobody has had time to look into it properly yet.",
    "👍", "Thanks!", "On my way", "Let me check and get back to you in a bit"};

ChatMessage message(int i, qint64 nowMicros, int total) {
  ChatMessageFields f;
  f.id = "m" + QString::number(i);
  f.chatId = "c1";
  f.isMe = i % 3 == 0;
  f.text = kTexts[(i * 7) % kTexts.size()];
  // About 40 messages a day, the newest now.
  f.sentAt = DateTime::utc(nowMicros - qint64(total - i) * 36LL * 60 * 1'000'000);
  f.updatedAt = f.sentAt;
  f.state = ChatMessageState::read;
  return ChatMessage(f);
}

double rssMb() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

struct Chat {
  testing_support::FakeClock clock;
  TimelineItemBuilder builder{clock};
  QList<ChatMessage> messages;
  const TimelineItemList* list = nullptr;  // the builder's, valid until its next build
  StandInRowTexts texts{"New messages", "Message deleted"};
  TimelineViewport view{clock};
  QImage image{1280, 720, QImage::Format_ARGB32_Premultiplied};

  explicit Chat(int count) {
    for (int i = 0; i < count; ++i) messages.append(message(i, clock.nowMicros() - 3'600'000'000LL, count));
    kit::ThemeData::install(&view, kit::ThemeData::light());
    view.setRowFactory([this](const QString& key) { return makeStandInRow(list->items[list->indexOfKey.value(key)], texts); });
    view.resize(1280, 720);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
  }
  void rebuildItems() {
    list = &builder.build(messages, {});
    const TimelineSegments segments = timelineSegments(*list);
    view.setItems(0, segments.centre, segments.newer);
  }
  void paint() {
    QPainter painter(&image);
    view.render(&painter);
  }
  void wheel(int angle) {
    QWheelEvent event(QPointF(600, 300), QPointF(600, 300), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
  }
};

struct Frames {
  std::vector<double> ms;
  void report(const char* what) {
    const double worst = percentile(ms, 1.0);
    const size_t under = size_t(std::count_if(ms.begin(), ms.end(), [](double v) { return v < 8.3; }));
    std::printf("%-34s frames=%zu median=%.2f ms p99=%.2f ms max=%.2f ms under 8.3 ms=%.1f %% (target 99 %%, none over 16.7: %s)\n",
                what, ms.size(), median(ms), percentile(ms, 0.99), worst, 100.0 * under / ms.size(),
                worst <= 16.7 ? "yes" : "NO");
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // 1. First painted frame of a 10,000-message chat: items, layout and paint.
  // The program has drawn its home's text before any chat opens, so the
  // process's font database is loaded by then: it is loaded here first and
  // its time printed apart. The rows' fonts, glyphs and emoji fallback still
  // load inside the measured frame.
  {
    QElapsedTimer fontTimer;
    fontTimer.start();
    (void)QFontDatabase::families();
    const double fontDatabaseMs = fontTimer.nsecsElapsed() / 1e6;
    Chat chat(10000);
    QElapsedTimer timer;
    timer.start();
    chat.rebuildItems();
    chat.paint();
    std::printf("%-34s %.2f ms (target < 50 ms), rows built %d (font database loaded before it in %.2f ms)\n",
                "first frame, 10,000 messages", timer.nsecsElapsed() / 1e6, chat.view.builtRowCount(), fontDatabaseMs);
  }

  // 2. Wheel bursts and two flings over 5,000 messages, a painted frame per step.
  {
    Chat chat(5000);
    chat.rebuildItems();
    chat.paint();
    Frames wheel;
    for (int burst = 0; burst < 20; ++burst) {
      for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        chat.wheel(burst % 4 == 3 ? -240 : 240);
        chat.paint();
        wheel.ms.push_back(timer.nsecsElapsed() / 1e6);
      }
    }
    wheel.report("wheel bursts, 5,000 messages");
    Frames fling;
    for (const qreal distance : {60000.0, -45000.0}) {
      chat.view.animateTo(chat.view.offset() + distance, std::chrono::milliseconds(1200),
                          QEasingCurve(QEasingCurve::OutCubic));
      while (chat.view.isAnimating()) {
        QElapsedTimer timer;
        timer.start();
        chat.clock.advance(std::chrono::milliseconds(16));
        chat.paint();
        fling.ms.push_back(timer.nsecsElapsed() / 1e6);
      }
    }
    fling.report("two flings, 5,000 messages");
  }

  // 3. One incoming message in the open chat: items and layout.
  {
    Chat chat(10000);
    chat.rebuildItems();
    chat.paint();
    std::vector<double> costs;
    for (int i = 0; i < 20; ++i) {
      chat.messages.append(message(10000 + i, chat.clock.nowMicros(), 10000 + i));
      QElapsedTimer timer;
      timer.start();
      chat.rebuildItems();
      chat.view.ensureLayout();
      costs.push_back(timer.nsecsElapsed() / 1e6);
      chat.paint();
    }
    std::printf("%-34s median=%.2f ms max=%.2f ms (target < 2 ms)\n", "one incoming message, 10,000", median(costs),
                percentile(costs, 1.0));
  }

  // 4. Scrolling the whole history twice: rows built at most and memory growth.
  {
    Chat chat(10000);
    chat.rebuildItems();
    chat.paint();
    const double before = rssMb();
    int maxBuilt = 0;
    for (int pass = 0; pass < 2; ++pass) {
      for (int direction : {1, -1}) {
        for (int step = 0; step < 100000; ++step) {
          const qreal offset = chat.view.offset();
          chat.view.jumpTo(offset + direction * 700);
          chat.paint();
          maxBuilt = std::max(maxBuilt, chat.view.builtRowCount());
          if (chat.view.offset() == offset) break;
        }
      }
    }
    std::printf("%-34s max rows built %d (target <= 80), memory grew %.1f MB (target < 20 MB), layouts cached %d\n",
                "whole history twice, 10,000", maxBuilt, rssMb() - before, chat.view.layoutCache().size());
  }
  return 0;
}
