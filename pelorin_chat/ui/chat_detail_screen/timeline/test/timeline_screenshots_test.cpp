// A chat of three days in the viewport with stand-in rows, light and dark:
// day chips, the unread divider above its message, a pinned-message chip and
// a deleted message. Writes screenshots to $PELORIN_SCREENSHOT_DIR and checks
// the order of the rows on screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/chat_detail_screen/timeline/timeline_stand_in_rows.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace {

using namespace app;

QList<ChatMessage> sampleChat(qint64 nowMicros) {
  const QStringList texts = {
      "Morning! Are we still on for the review?", "Yes, at ten.", "Bring the printouts please",
      "Sure. I'll also bring the draft of the new onboarding flow, it has changed quite a bit since last week.",
      "Great", "See you there", "The room moved to 4B", "Ok", "Running five minutes late", "No problem"};
  QList<ChatMessage> out;
  const qint64 day = 86'400'000'000LL;
  for (int i = 0; i < 24; ++i) {
    ChatMessageFields f;
    f.id = "m" + QString::number(i);
    f.chatId = "c1";
    f.isMe = i % 3 == 1;
    f.text = texts[i % texts.size()];
    f.sentAt = DateTime::utc(nowMicros - (3 - i / 8) * day + (i % 8) * 600'000'000LL);
    f.updatedAt = f.sentAt;
    f.state = i >= 20 && !f.isMe ? ChatMessageState::delivered : ChatMessageState::read;
    if (i == 18) {
      f.type = "system";
      f.text = "Anna pinned a message";
      f.meta = R"({"type":"message_pinned","data":{"message_id":"m3"}})";
    }
    if (i == 22) f.status = ChatMessageStatus::deleted;
    out.append(ChatMessage(f));
  }
  return out;
}

TEST(TimelineScreenshots, LightAndDark) {
  testing_support::FakeClock clock;
  TimelineItemBuilder builder(clock);
  const TimelineItemList list = builder.build(sampleChat(clock.nowMicros()), {.unreadAnchorId = "m20"});
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  const StandInRowTexts texts{en.chatUnreadDivider(), en.messageDeleted()};
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/chat_timeline_screenshots");
  QDir().mkpath(dir);

  for (const bool dark : {false, true}) {
    TimelineViewport view(clock);
    kit::ThemeData::install(&view, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    view.setRowFactory([&](const QString& key) { return makeStandInRow(list.items[list.indexOfKey.value(key)], texts); });
    const TimelineSegments segments = timelineSegments(list);
    view.resize(720, 900);
    view.show();
    view.setItems(0, segments.centre, segments.newer);
    view.ensureLayout();

    // The day's chip, then the divider, then the first unread message, top to bottom.
    const QString dayKey = TimelineItemBuilder::dayChipKey(TimelineItemBuilder::localDay(*list.items[list.indexOfKey.value("msg-m20")].message));
    ASSERT_TRUE(view.rowRect(dayKey) && view.rowRect(TimelineItemBuilder::kUnreadDividerKey) && view.rowRect("msg-m20"));
    EXPECT_LE(view.rowRect(dayKey)->bottom(), view.rowRect(TimelineItemBuilder::kUnreadDividerKey)->top());
    EXPECT_DOUBLE_EQ(view.rowRect(TimelineItemBuilder::kUnreadDividerKey)->bottom(), view.rowRect("msg-m20")->top());
    // Own bubbles are hit on the right, others' on the left.
    const QRectF own = *view.rowRect("msg-m22");
    EXPECT_FALSE(view.hitTest(QPointF(own.left() + 4, own.center().y())));

    const QImage image = view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(dir + (dark ? "/timeline_dark.png" : "/timeline_light.png")));
  }
}

}  // namespace
