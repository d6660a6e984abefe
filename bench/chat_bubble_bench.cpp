// Message bubbles offscreen: laying out 1,000 mixed bubbles at 480 px,
// painting a full 1280×720 viewport of bubbles into an image, and a window
// resize that lays out the visible rows again. Prints each figure (median of
// the runs) with its target.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"
#include "bench_stats.h"

namespace {

using namespace app;

// Nine texts that differ in length and script: one-word replies, a paragraph that has to wrap at
// 480 px, emoji and right-to-left Arabic.
const QStringList kTexts = {
    "ok", "See you at ten", "Could you send me the file from yesterday's meeting?",
    "I think we should move the release to next week, the last build still has the crash on start-up that QA found "
    "on Friday, and nobody has had time to look into it properly yet.",
    "👍", "Thanks! 🎉", "On my way", "صباح الخير! هل ما زلنا على موعد المراجعة؟", "Let me check and get back to you in a bit"};

// Builds message i from its index alone, so the same i gives the same message each time. The
// viewport's row factory relies on this when it recreates a row from nothing but its key.
ChatMessage mixed(int i) {
  ChatMessageFields f;
  f.id = "m" + QString::number(i);
  f.chatId = "c1";
  f.userId = i % 3 == 0 ? "me" : "u" + QString::number(i % 5);
  f.senderName = "Member " + QString::number(i % 5);
  f.isMe = i % 3 == 0;
  // Stepping by 7 through nine texts visits each of them once in nine consecutive messages, since
  // 7 and 9 share no factor: i = 1 takes entry 7, i = 2 takes 14 % 9 = 5.
  f.text = kTexts[(i * 7) % kTexts.size()];
  // Microseconds, one minute apart per message. The widening to qint64 comes before the
  // multiplication, because 36 * 60,000,000 already exceeds a 32-bit int.
  f.sentAt = DateTime::utc(1'767'000'000'000'000LL + qint64(i) * 60'000'000);
  f.updatedAt = f.sentAt;
  f.state = i % 4 ? ChatMessageState::read : ChatMessageState::delivered;
  if (i % 11 == 0) f.meta = R"({"upload_id":7,"content_type":"image/jpeg","filename":"a.jpg","width":800,"height":600})";
  // Later matches replace earlier ones, so i = 143 (11 * 13) ends as the PDF and i = 187 (11 * 17)
  // as a reply.
  if (i % 13 == 0) f.meta = R"({"upload_id":8,"content_type":"application/pdf","filename":"report.pdf","filesize":120000})";
  if (i % 17 == 0) f.meta = ReplyMessageMeta::buildMetaJson(std::nullopt, "m" + QString::number(i - 1));
  if (i % 19 == 0) f.status = ChatMessageStatus::updated;
  // Deleted wins over updated when both match, as at i = 437 (19 * 23).
  if (i % 23 == 0) f.status = ChatMessageStatus::deleted;
  if (i % 7 == 0)
    f.reactions = {*MessageReaction::fromParts(std::nullopt, std::nullopt, "❤️", "❤️", "u1", f.sentAt, f.sentAt)};
  return ChatMessage(f);
}

// The sender name uses the same i % 5 as mixed(), so a row's inputs agree with its message.
MessageBubbleInputs inputsFor(int i) {
  MessageBubbleInputs in;
  in.isGroupChat = in.showSenderName = true;
  in.senderName = "Member " + QString::number(i % 5);
  in.accountUserId = "me";
  in.isPinned = i % 29 == 0;
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede the QApplication, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const auto texts = std::make_shared<const AppLocalizations>(lookupAppLocalizations(AppLocale::fromName(u"en")));
  const kit::ThemeData theme = kit::ThemeData::light();
  std::vector<std::unique_ptr<MessageBubbleRow>> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(std::make_unique<MessageBubbleRow>(mixed(i), inputsFor(i), texts));

  // 1. Layout of 1,000 bubbles at 480 px (a fresh layout each run, no cache).
  {
    const TimelineRowEnvironment env{480, 1, 0, &theme};
    for (auto& row : rows) row->computeLayout(env);  // fonts warm
    std::vector<double> runs;
    for (int run = 0; run < 9; ++run) {
      QElapsedTimer t;
      t.start();
      qreal sum = 0;
      // The summed heights put each layout's result to use, and a total that isn't positive ends
      // the program with exit code 1.
      for (auto& row : rows) sum += row->computeLayout(env)->height;
      runs.push_back(t.nsecsElapsed() / 1e6);
      if (sum <= 0) return 1;
    }
    std::printf("layout of 1000 mixed bubbles at 480 px: %.2f ms (target < 40 ms)\n", median(runs));
  }

  // 2 and 3. The viewport with bubble rows: a full 1280×720 paint, and a resize.
  testing_support::FakeClock clock;
  TimelineViewport view(clock);
  kit::ThemeData::install(&view, theme);
  QVector<QString> keys;
  // Keys run from m999 down to m0, newest message first.
  for (int i = 999; i >= 0; --i) keys.append("m" + QString::number(i));
  view.setRowFactory([](const QString& key) -> std::unique_ptr<TimelineRow> {
    // Drops the leading "m" to recover the index: "m42" gives 42.
    const int i = key.mid(1).toInt();
    return std::make_unique<MessageBubbleRow>(mixed(i), inputsFor(i), std::make_shared<const AppLocalizations>(
                                                                           lookupAppLocalizations(AppLocale::fromName(u"en"))));
  });
  view.resize(1280, 720);
  view.show();
  view.setItems(0, keys, {});
  // Layout is requested before the paint runs, outside their timers.
  view.ensureLayout();
  QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
  {
    std::vector<double> runs;
    for (int run = 0; run < 31; ++run) {
      // Clearing the previous run's pixels stays outside the timed part.
      image.fill(Qt::white);
      QElapsedTimer t;
      t.start();
      view.render(&image);
      runs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("paint of a full 1280x720 viewport of bubbles: %.2f ms (target < 2 ms)\n", median(runs));
  }
  {
    std::vector<double> runs;
    for (int run = 0; run < 20; ++run) {
      // Widths go from 1279 down to 1222, none repeated and none equal to the initial 1280.
      const int width = 1279 - run * 3;  // a new width each time: no cached layouts
      QElapsedTimer t;
      t.start();
      view.resize(width, 720);
      view.ensureLayout();
      runs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("resize re-laying out the visible rows: %.2f ms (target < 4 ms)\n", median(runs));
  }
  // The targets are only printed: a figure that misses its target still exits with 0.
  return 0;
}
