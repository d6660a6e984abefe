// The laid out bubble: width caps, group avatar and owner label, the media
// badge and menu button, reactions inside or under, the selection frame; a
// formatted text painted again from its kept picture.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "app_ui_kit/rich_text/painted_text_cache.h"
#include "app_ui_kit/theme.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/bubbles/bubble_row_factory.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/sender_lookups.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

// A member look-up that answers after 50 ms, recording the user when it finds them.
QCoro::Task<bool> slowLookUp(testing_support::FakeClock* clock, QHash<QString, QString>* cache, QString id, bool found) {
  auto wait = clock->sleep(std::chrono::milliseconds(50));
  co_await wait;
  if (found) cache->insert(id, "Sam Lee");
  co_return found;
}

class BubbleRowTest : public app::test::BubbleTestBase {
 protected:
  using Laid = app::test::LaidBubble;
  Laid lay(const ChatMessage& m, MessageBubbleInputs in = {}, qreal width = 1000) {
    in.accountUserId = "me";
    Laid out;
    out.row = std::make_unique<MessageBubbleRow>(m, in, texts);
    env.width = width;
    out.layout = out.row->computeLayout(env);
    // Painting every laid out form must not trip over anything.
    QImage image(int(width), int(out.layout->height) + 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    out.row->paint(p, QRectF(0, 0, width, out.layout->height), *out.layout, env);
    return out;
  }
};

TEST_F(BubbleRowTest, WidthCapsInThePaneAndForTables) {
  const QString longText = QString("A long line of words that goes on and on. ").repeated(20);
  const Laid text = lay(bubbleMessage("a", longText));
  EXPECT_LE(text.g().bubble.width(), 480.0);
  EXPECT_GT(text.g().bubble.width(), 400.0);
  MessageBubbleInputs outside;
  outside.inChatPane = false;
  EXPECT_GT(lay(bubbleMessage("a", longText), outside).g().bubble.width(), 700.0);
  const QString table = "| name | value |\n|---|---|\n| " + longText + " | 1 |";
  const Laid wide = lay(bubbleMessage("b", table));
  EXPECT_GT(wide.g().bubble.width(), 480.0);
  EXPECT_LE(wide.g().bubble.width(), 920.0);
  // A short incoming text shrinks to its widest part.
  EXPECT_LT(lay(bubbleMessage("c", "ok")).g().bubble.width(), 120.0);
}

TEST_F(BubbleRowTest, GroupAvatarNameAndOwnerNeverOnOwn) {
  MessageBubbleInputs group;
  group.isGroupChat = true;
  group.showSenderName = true;
  group.senderName = "Dana Wright";
  group.senderIsOwner = true;
  const Laid incoming = lay(bubbleMessage("a", "hello all"), group);
  EXPECT_FALSE(incoming.g().avatar.isEmpty());
  EXPECT_LT(incoming.g().avatar.right(), incoming.g().bubble.left());
  EXPECT_FALSE(incoming.g().senderRow.isEmpty());
  EXPECT_TRUE(incoming.g().ownerLabel);
  EXPECT_EQ(incoming.row->hitAt(incoming.g().avatar.center(), *incoming.layout).part, BubbleHitPart::avatar);

  const Laid own = lay(bubbleMessage("b", "hello all", true), group);
  EXPECT_TRUE(own.g().avatar.isEmpty());
  EXPECT_TRUE(own.g().senderRow.isEmpty());
  EXPECT_FALSE(own.g().ownerLabel);
  EXPECT_DOUBLE_EQ(own.g().bubble.right(), 1000.0);

  group.showSenderName = false;  // only one other participant
  EXPECT_TRUE(lay(bubbleMessage("c", "hi"), group).g().senderRow.isEmpty());
}

TEST_F(BubbleRowTest, MediaBadgeMenuAndCaption) {
  const ChatMessage bare = bubbleMessage("a", "", false, [](auto& f) { f.meta = test::imageMeta(); });
  const Laid picture = lay(bare);
  EXPECT_FALSE(picture.g().mediaBadge.isEmpty());
  EXPECT_FALSE(picture.g().mediaMenu.isEmpty());
  EXPECT_DOUBLE_EQ(picture.g().bubble.width(), 480.0);  // media take the whole width
  EXPECT_EQ(picture.row->hitAt(picture.g().mediaMenu.center(), *picture.layout).part, BubbleHitPart::mediaMenu);

  MessageBubbleInputs downloading;
  downloading.mediaDownloading = true;
  EXPECT_TRUE(lay(bare, downloading).g().mediaMenu.isEmpty());
  MessageBubbleInputs selecting;
  selecting.selectionMode = true;
  EXPECT_TRUE(lay(bare, selecting).g().mediaMenu.isEmpty());

  const Laid captioned = lay(bubbleMessage("b", "At the beach", false, [](auto& f) { f.meta = test::imageMeta(); }));
  EXPECT_TRUE(captioned.g().mediaBadge.isEmpty());
  EXPECT_FALSE(captioned.g().timeRow.isEmpty());
  EXPECT_TRUE(captioned.g().bubble.contains(captioned.g().timeRow));
}

TEST_F(BubbleRowTest, FileTilesSitInTheBubbleAndTakeTheirTaps) {
  // A picture: the tile fills the inset media box (4:3 of its width), taps open it, a right click is its media menu.
  const Laid picture = lay(bubbleMessage("a", "", false, [](auto& f) { f.meta = test::imageMeta(800, 600); }));
  const QRectF tile = picture.g().fileTile;
  ASSERT_FALSE(tile.isEmpty());
  EXPECT_DOUBLE_EQ(tile.width(), picture.g().bubble.width() - 6);
  EXPECT_NEAR(tile.height(), tile.width() * 0.75, 0.01);
  const BubbleHit onPicture = picture.row->hitAt(tile.center(), *picture.layout);
  EXPECT_EQ(onPicture.part, BubbleHitPart::fileTile);
  EXPECT_TRUE(onPicture.tileTap);
  EXPECT_TRUE(onPicture.tileMediaMenu);
  // A PDF: the card replaces the one-line file card; no media menu.
  const Laid card = lay(bubbleMessage("b", "", false, [](auto& f) { f.meta = test::fileMeta(); }));
  const BubbleHit onCard = card.row->hitAt(card.g().fileTile.center(), *card.layout);
  EXPECT_EQ(onCard.part, BubbleHitPart::fileTile);
  EXPECT_FALSE(onCard.tileMediaMenu);
  EXPECT_LE(card.g().fileTile.height(), 44 + 1);
  // In selection mode the tile takes no pointer: the row's handler gets it.
  MessageBubbleInputs selecting;
  selecting.selectionMode = true;
  const Laid selected = lay(bubbleMessage("c", "", false, [](auto& f) { f.meta = test::fileMeta(); }), selecting);
  EXPECT_EQ(selected.row->hitAt(selected.g().fileTile.center(), *selected.layout).part, BubbleHitPart::bubble);
}

TEST_F(BubbleRowTest, ReactionsInsideAboveTheTimeOrUnderTheBubble) {
  const auto withReactions = [](const QString& id, const QString& text, const QString& meta) {
    return bubbleMessage(id, text, false, [&](auto& f) {
      if (!meta.isEmpty()) f.meta = meta;
      f.reactions = {test::reaction("❤️", "u1"), test::reaction("❤️", "me"), test::reaction("😂", "u2")};
    });
  };
  const Laid captioned = lay(withReactions("a", "Sunset", test::imageMeta()));
  EXPECT_TRUE(captioned.g().reactionsInside);
  EXPECT_TRUE(captioned.g().bubble.contains(captioned.g().reactions));
  EXPECT_LE(captioned.g().reactions.bottom(), captioned.g().timeRow.top());
  ASSERT_EQ(captioned.g().chips.size(), 2);  // one chip per symbol
  const QPointF heart = captioned.g().chips[0].second.center();
  const BubbleHit hit = captioned.row->hitAt(heart, *captioned.layout);
  EXPECT_EQ(hit.part, BubbleHitPart::reaction);
  EXPECT_EQ(hit.reactionSymbol, "❤️");

  for (const Laid& under : {lay(withReactions("b", "", test::imageMeta())), lay(withReactions("c", "", test::contactMeta())),
                            lay(withReactions("d", "🎉", {}))}) {
    EXPECT_FALSE(under.g().reactionsInside);
    EXPECT_GE(under.g().reactions.top(), under.g().bubble.bottom() + 2);
    EXPECT_GE(under.layout->height, under.g().reactions.bottom());
  }
}

TEST_F(BubbleRowTest, ChipsByCountThenCodeUnitsWithOwnMarkedAndASingleReactorsAvatar) {
  using test::reaction;
  struct Case {
    const char* name;
    QList<MessageReaction> reactions;
    QString me;
    QStringList chips;  // emoji, count, "mine", "avatar"
  };
  const Case cases[] = {
      // The tie goes to the heart: its first code unit 0x2764 is below the 0xD83D of the thumb.
      {"tie", {reaction("👍", "u1"), reaction("👍", "u2"), reaction("❤️", "u3"), reaction("❤️", "u4"), reaction("😂", "u5")},
       "me", {"❤️ 2", "👍 2", "😂 1 avatar"}},
      {"count first", {reaction("🔥", "u1"), reaction("😮", "u2"), reaction("😮", "u3"), reaction("😮", "u4")}, "me",
       {"😮 3", "🔥 1 avatar"}},
      {"own", {reaction("👍", "me"), reaction("👍", "u1"), reaction("🙏", "me")}, "me", {"👍 2 mine", "🙏 1 mine avatar"}},
      {"no account id", {reaction("👍", "me")}, "", {"👍 1 avatar"}},
      {"empty id stays no one's", {reaction("👍", "u1")}, "u2", {"👍 1 avatar"}},
  };
  for (const Case& c : cases) {
    MessageBubbleInputs in;
    in.reactionUserId = c.me;
    in.reactorAvatar = [](const QString& userId, qreal size) -> std::optional<QPixmap> {
      if (userId.isEmpty()) return std::nullopt;
      return QPixmap(int(size), int(size));
    };
    const Laid laid = lay(bubbleMessage(c.name, "hello", false, [&](auto& f) { f.reactions = c.reactions; }), in);
    ASSERT_NE(laid.row->reactionChips(), nullptr) << c.name;
    QStringList chips, boxes;
    for (const MessageReactionChipsRow::Chip& chip : laid.row->reactionChips()->layout(1000))
      chips << QStringLiteral("%1 %2%3%4").arg(chip.emoji).arg(chip.count).arg(chip.mine ? " mine" : "").arg(chip.avatar ? " avatar" : "");
    EXPECT_EQ(chips, c.chips) << c.name;
    for (const auto& [emoji, box] : laid.g().chips) boxes << emoji;  // the hit boxes in the same order
    EXPECT_EQ(boxes.size(), c.chips.size()) << c.name;
    EXPECT_TRUE(c.chips.first().startsWith(boxes.first())) << c.name;
  }

  // Under an own bubble the chips line up at its right edge; under another's at its left.
  const auto emojiOnly = [](bool own) {
    return bubbleMessage(own ? "own" : "other", "🎉", own, [](auto& f) { f.reactions = {test::reaction("👍", "u1")}; });
  };
  const Laid own = lay(emojiOnly(true)), other = lay(emojiOnly(false));
  EXPECT_DOUBLE_EQ(own.g().chips.first().second.right(), own.g().bubble.right());
  EXPECT_DOUBLE_EQ(other.g().chips.first().second.left(), other.g().bubble.left());
  // A deleted message shows no chips.
  EXPECT_EQ(lay(bubbleMessage("x", "gone", false, [](auto& f) {
              f.status = ChatMessageStatus::deleted;
              f.reactions = {test::reaction("👍", "u1")};
            })).row->reactionChips(),
            nullptr);
}

TEST_F(BubbleRowTest, AChipThatShrankAwayGivesTheRowANewRevisionAndItsSmallerHeight) {
  testing_support::FakeClock clock;
  ReactionChipsRows pieces(clock);
  int removed = 0;
  pieces.onEntryRemoved = [&removed](const QString&) { ++removed; };
  BubbleRowContext context;
  context.texts = texts;
  context.clock = &clock;
  context.reactionChips = &pieces;
  context.reactionUserId = "me";
  // Five chips at 300 px: four on the first line and the gone one alone on a second.
  const QStringList emoji = {"👍", "❤️", "😂", "🔥", "👏"};
  QList<MessageReaction> all;
  for (int i = 0; i < emoji.size(); ++i) all << test::reaction(emoji[i], QStringLiteral("u%1").arg(i));
  const ChatMessage before = bubbleMessage("m", "hello", false, [&](auto& f) { f.reactions = all; });
  const ChatMessage after = before.copyWith({.reactions = all.mid(0, emoji.size() - 1)});
  struct Built : Laid {
    QString revision;  // as the list reads it when the row is built
  };
  const auto build = [&](const ChatMessage& m) {
    Built out;
    out.row = std::make_unique<MessageBubbleRow>(m, bubbleInputsFor(m, context), texts);
    out.revision = out.row->revision();
    env.width = 300;
    out.layout = out.row->computeLayout(env);
    return out;
  };
  const Built first = build(before);
  EXPECT_EQ(first.row->nextFrameInMs(*first.layout), -1);  // shown at once, no grow
  const Built shrinking = build(after);  // the gone chip shrinks in its old place
  EXPECT_NE(shrinking.revision, first.revision);
  EXPECT_EQ(shrinking.layout->height, first.layout->height);
  EXPECT_EQ(shrinking.row->nextFrameInMs(*shrinking.layout), 16);
  EXPECT_EQ(build(after).revision, shrinking.revision);  // a rebuild alone changes nothing
  EXPECT_EQ(removed, 0);

  clock.advance(MessageReactionChipsRow::kGrow + std::chrono::milliseconds(32));
  EXPECT_EQ(removed, 1);
  const Built settled = build(after);
  EXPECT_NE(settled.revision, shrinking.revision);
  // The row takes the height of the remaining chips, as a bubble that never had the gone one.
  MessageBubbleInputs rest;
  const Laid fresh = lay(after, rest, 300);
  EXPECT_EQ(settled.layout->height, fresh.layout->height);
  EXPECT_LT(settled.layout->height, shrinking.layout->height);
  EXPECT_EQ(settled.row->nextFrameInMs(*settled.layout), -1);
}

TEST_F(BubbleRowTest, SelectionFrameTakesTheWholeRowButNotDeleted) {
  MessageBubbleInputs selecting;
  selecting.selectionMode = true;
  const Laid text = lay(bubbleMessage("a", "pick me"), selecting);
  EXPECT_FALSE(text.g().checkSlot.isEmpty());
  EXPECT_GE(text.g().bubble.left(), text.g().checkSlot.right() + 8);
  EXPECT_EQ(text.row->hitAt(text.g().checkSlot.center(), *text.layout).part, BubbleHitPart::bubble);
  EXPECT_EQ(text.row->hitAt(QPointF(900, 10), *text.layout).part, BubbleHitPart::bubble);  // empty space of the row

  const Laid deleted = lay(bubbleMessage("b", "gone", false, [](auto& f) { f.status = ChatMessageStatus::deleted; }), selecting);
  EXPECT_FALSE(deleted.g().checkSlot.isEmpty());  // the empty slot keeps the column
  EXPECT_EQ(deleted.row->hitAt(deleted.g().bubble.center(), *deleted.layout).part, BubbleHitPart::none);
  EXPECT_EQ(deleted.row->hitAt(deleted.g().checkSlot.center(), *deleted.layout).part, BubbleHitPart::none);
  EXPECT_TRUE(deleted.g().timeRow.isEmpty());
}

TEST_F(BubbleRowTest, RevisionFollowsWhatTheBubbleShows) {
  const ChatMessage m = bubbleMessage("a", "hi");
  MessageBubbleInputs in;
  const QString base = MessageBubbleRow(m, in, texts).revision();
  in.isSelected = true;
  in.selectionMode = true;
  EXPECT_NE(MessageBubbleRow(m, in, texts).revision(), base);
  const ChatMessage reacted = m.copyWith({.reactions = QList<MessageReaction>{test::reaction("👍", "u1")}});
  EXPECT_NE(MessageBubbleRow(reacted, {}, texts).revision(), base);
}

TEST_F(BubbleRowTest, ListResolvesSenderOwnerAndReplyName) {
  AppData data;
  data.accountId = "me";
  ChatFields chat;
  chat.id = "c1";
  chat.type = ChatType::privateGroup;
  chat.participantIds = {"me", "u-dana", "u-sam"};
  chat.creator = "u-dana";
  data.chats = {Chat(chat)};
  PelorinContact dana;
  dana.id = "u-dana";
  dana.name = "Dana (work)";
  data.pelorinContacts = {dana};
  const ChatMessage mine = bubbleMessage("m1", "question", true);
  const ChatMessage answer = bubbleMessage("m2", "answer", false, [](auto& f) {
    f.meta = ReplyMessageMeta::buildMetaJson(std::nullopt, "m1");
  });
  const BubbleRowContext c = bubbleRowContextFor(data, "c1", {mine, answer}, {}, texts);
  const MessageBubbleInputs in = bubbleInputsFor(answer, c);
  EXPECT_TRUE(in.isGroupChat);
  EXPECT_TRUE(in.showSenderName);
  EXPECT_TRUE(in.senderIsOwner);
  EXPECT_EQ(in.senderName, "Dana (work)");
  EXPECT_EQ(in.replyToMessageId, "m1");
  ASSERT_TRUE(in.replyTarget.has_value());
  EXPECT_EQ(in.replySenderName, "Me");
  EXPECT_FALSE(lay(answer, in).g().replyQuote.isEmpty());

  // A one-to-one chat never shows sender names, even when its list names the account twice over.
  ChatFields personal = chat;
  personal.type = ChatType::personal;
  personal.participantIds = {"alice-internal-7", "u-dana", "me"};
  data.chats = {Chat(personal)};
  const MessageBubbleInputs direct = bubbleInputsFor(answer, bubbleRowContextFor(data, "c1", {mine, answer}, {}, texts));
  EXPECT_FALSE(direct.showSenderName);
  EXPECT_FALSE(direct.isGroupChat);
}

TEST_F(BubbleRowTest, RowInputsAreTheSameOnlyWhileWhatEveryRowReadsStays) {
  AppData data;
  data.accountId = "me";
  data.accountName = "Me";
  ChatFields chat;
  chat.id = "c1";
  chat.type = ChatType::privateGroup;
  chat.participantIds = {"me", "u-dana", "u-sam"};
  data.chats = {Chat(chat)};
  const ChatMessage m = bubbleMessage("m1", "hello");
  const BubbleRowContext base = bubbleRowContextFor(data, "c1", {m}, {}, texts);
  // Another build of the same data and messages (and one more message) reads the same for every row.
  EXPECT_TRUE(sameRowInputs(base, bubbleRowContextFor(data, "c1", {bubbleMessage("m0", "older"), m}, {}, texts)));
  const std::vector<std::pair<const char*, std::function<void(BubbleRowContext&)>>> changes = {
      {"a selection", [](BubbleRowContext& c) { c.selectedIds = {"m1"}; }},
      {"a pin", [](BubbleRowContext& c) { c.pinnedIds = {"m1"}; }},
      {"a flash", [](BubbleRowContext& c) { c.flashKey = 1; }},
      {"the jump-back target", [](BubbleRowContext& c) { c.jumpBackDepth = 1; }},
      {"an upload", [](BubbleRowContext& c) { c.uploads.insert("m1", {std::nullopt, 1, 2}); }},
      {"the chat's title", [](BubbleRowContext& c) { c.chatTitle = "Team"; }},
      {"the account's name", [](BubbleRowContext& c) { c.ownName = "Myself"; }},
      {"a contact's name", [](BubbleRowContext& c) { c.senders.contactNames.insert("u-dana", "Dana"); }},
      {"an answer about users", [](BubbleRowContext& c) { c.userPillAnswers = 1; }},
  };
  for (const auto& [what, change] : changes) {
    BubbleRowContext changed = bubbleRowContextFor(data, "c1", {m}, {}, texts);
    change(changed);
    EXPECT_FALSE(sameRowInputs(base, changed)) << what;
  }
}

TEST_F(BubbleRowTest, UploadProgressBeforeTheTimeWhileAFileIsSent) {
  testing_support::FakeClock clock;
  const auto sending = [](const QString& meta, const QString& text) {
    return bubbleMessage("f", text, true, [meta](auto& f) {
      f.meta = meta;
      f.localSendStatus = LocalSendStatus::sending;
    });
  };
  MessageBubbleInputs in;
  in.clock = &clock;
  in.upload = BubbleUploadProgress{std::nullopt, 1'258'291, 3'565'158};
  // A file card: the label at the start of the time row, the time at its end.
  const Laid file = lay(sending(test::fileMeta(), ""), in);
  ASSERT_FALSE(file.g().uploadLabel.isEmpty());
  EXPECT_LT(file.g().uploadLabel.right() + 8, file.g().timeRow.left() + 0.5);
  EXPECT_DOUBLE_EQ(file.g().uploadLabel.top(), file.g().timeRow.top());
  EXPECT_TRUE(file.g().bubble.contains(file.g().uploadLabel));
  // A picture without caption: the label on the badge, 6 px before the time.
  const Laid picture = lay(sending(test::imageMeta(), ""), in);
  ASSERT_FALSE(picture.g().mediaBadge.isEmpty());
  EXPECT_TRUE(picture.g().mediaBadge.contains(picture.g().uploadLabel));
  EXPECT_NEAR(picture.g().uploadLabel.right() + 6, picture.g().timeRow.left(), 0.5);
  // No label once sent, on incoming messages, or without a total.
  MessageBubbleInputs empty = in;
  empty.upload = BubbleUploadProgress{};
  EXPECT_TRUE(lay(bubbleMessage("s", "", true, [](auto& f) { f.meta = test::fileMeta(); }), in).g().uploadLabel.isEmpty());
  EXPECT_TRUE(lay(bubbleMessage("i", "", false, [](auto& f) { f.meta = test::fileMeta(); }), in).g().uploadLabel.isEmpty());
  EXPECT_TRUE(lay(sending(test::fileMeta(), ""), empty).g().uploadLabel.isEmpty());
}

TEST_F(BubbleRowTest, RowsAskForFramesOnlyWhileTheyChange) {
  testing_support::FakeClock clock;
  MessageBubbleInputs in;
  in.clock = &clock;
  const ChatMessage plain = bubbleMessage("p", "hello", true);
  const ChatMessage sendingText = bubbleMessage("s", "hello", true, [](auto& f) { f.localSendStatus = LocalSendStatus::sending; });
  EXPECT_EQ(lay(plain, in).row->nextFrameInMs(*lay(plain, in).layout), -1);
  {
    const Laid dots = lay(sendingText, in);  // the sending dots pulse
    EXPECT_EQ(dots.row->nextFrameInMs(*dots.layout), 16);
  }
  {
    // A file being processed counts on while it is sent.
    MessageBubbleInputs up = in;
    up.upload = BubbleUploadProgress{clock.nowMicros() - 300'000, 10, 10};
    const ChatMessage file = bubbleMessage("f", "", true, [](auto& f) {
      f.meta = test::fileMeta();
      f.localSendStatus = LocalSendStatus::failed;
    });
    const ChatMessage sendingFile = bubbleMessage("f", "", true, [](auto& f) {
      f.meta = test::fileMeta();
      f.localSendStatus = LocalSendStatus::sending;
    });
    const Laid failed = lay(file, up);  // no label and no dots once the send failed
    EXPECT_EQ(failed.row->nextFrameInMs(*failed.layout), -1);
    const Laid processing = lay(sendingFile, up);
    EXPECT_EQ(processing.row->nextFrameInMs(*processing.layout), 16);
  }
  {
    // A flash runs for its duration, then stops asking.
    MessageBubbleInputs flash = in;
    flash.flashKey = 1;
    flash.flashStartMs = clock.monotonicMs();
    flash.flashDurationMs = 1200;
    const Laid flashed = lay(plain, flash);
    EXPECT_EQ(flashed.row->nextFrameInMs(*flashed.layout), 16);
    clock.advance(std::chrono::milliseconds(1200));
    EXPECT_EQ(flashed.row->nextFrameInMs(*flashed.layout), -1);
  }
  {
    // The appear animation starts at the first paint and ends 380 ms later.
    MessageBubbleInputs appear = in;
    appear.appear = true;
    appear.appearKey = "a1";
    appear.appearStarts = std::make_shared<QHash<QString, qint64>>();
    const Laid fresh = lay(plain, appear);  // lay() paints once
    ASSERT_TRUE(appear.appearStarts->contains("a1"));
    EXPECT_EQ(fresh.row->nextFrameInMs(*fresh.layout), 16);
    clock.advance(std::chrono::milliseconds(379));
    EXPECT_EQ(fresh.row->nextFrameInMs(*fresh.layout), 16);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(fresh.row->nextFrameInMs(*fresh.layout), -1);
    // A rebuilt row of the same message does not start over.
    EXPECT_EQ(lay(plain, appear).row->nextFrameInMs(*fresh.layout), -1);
  }
}

TEST_F(BubbleRowTest, JumpBackSidecarBesideTheBubbleWithItsDepth) {
  MessageBubbleInputs in;
  in.jumpBack = true;
  in.jumpBackDepth = 1;
  const Laid own = lay(bubbleMessage("o", "mine", true), in);
  EXPECT_NEAR(own.g().jumpBack.right() + 8, own.g().bubble.left(), 0.01);
  EXPECT_NEAR(own.g().jumpBack.center().y(), own.g().bubble.center().y(), 0.01);
  EXPECT_TRUE(own.g().jumpBackBadge.isEmpty());  // depth 1: no badge
  EXPECT_EQ(own.row->hitAt(own.g().jumpBack.center(), *own.layout).part, BubbleHitPart::jumpBack);
  MessageBubbleInputs group = in;
  group.isGroupChat = true;
  group.jumpBackDepth = 3;
  const Laid incoming = lay(bubbleMessage("i", QString("words ").repeated(200)), group);
  EXPECT_NEAR(incoming.g().jumpBack.left(), incoming.g().bubble.right() + 8, 0.01);
  EXPECT_NEAR(incoming.g().jumpBack.top(), incoming.g().bubble.top() + 8, 0.01);
  EXPECT_LE(incoming.g().jumpBack.right(), 1000.0);  // room kept for it at the widest
  ASSERT_FALSE(incoming.g().jumpBackBadge.isEmpty());
  EXPECT_NEAR(incoming.g().jumpBackBadge.top(), incoming.g().jumpBack.top() - 6, 0.01);
  EXPECT_NEAR(incoming.g().jumpBackBadge.right(), incoming.g().jumpBack.right() + 8, 0.01);
  EXPECT_TRUE(lay(bubbleMessage("n", "no jump")).g().jumpBack.isEmpty());
}

TEST_F(BubbleRowTest, AGroupSenderWithoutNameOrAvatarIsLookedUpOnce) {
  testing_support::FakeClock clock;
  QHash<QString, QString> cache;  // the member cache: user id → name (empty: recorded as nobody)
  int lookUps = 0, rebuilds = 0;
  bool finds = false;
  SenderLookups lookups([&](const QString& id) { return cache.contains(id); },
                        [&](QString id) {
                          ++lookUps;
                          return slowLookUp(&clock, &cache, id, finds);
                        });
  lookups.onResolved = [&] { ++rebuilds; };
  BubbleRowContext c;
  c.texts = texts;
  c.isGroupChat = true;
  c.senderLookups = &lookups;
  c.member = [&](const QString& id) -> std::optional<SenderDisplay> {
    if (!cache.contains(id)) return std::nullopt;
    return SenderDisplay{cache.value(id), {}};
  };
  const auto from = [](const QString& user) {
    return bubbleMessage("m-" + user, "hi", false, [user](auto& f) {
      f.senderName.clear();
      f.userId = user;
    });
  };
  bubbleInputsFor(from("u-sam"), c);
  bubbleInputsFor(from("u-sam"), c);  // a second bubble while the look-up runs
  EXPECT_EQ(lookUps, 1);
  clock.advance(std::chrono::milliseconds(50));  // not found: no rebuild, a later build may try again
  EXPECT_EQ(rebuilds, 0);
  finds = true;
  bubbleInputsFor(from("u-sam"), c);
  EXPECT_EQ(lookUps, 2);
  clock.advance(std::chrono::milliseconds(50));
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(bubbleInputsFor(from("u-sam"), c).senderName, "Sam Lee");  // from the cache, no look-up
  cache.insert("u-nobody", "");  // recorded as nobody: never looked up again
  bubbleInputsFor(from("u-nobody"), c);
  bubbleInputsFor(bubbleMessage("named", "hi"), c);  // a sender with a name needs none
  EXPECT_EQ(lookUps, 2);
}
// Right-to-left text, formatted or plain, own or peer, ends every line (the
// wrapped ones too) at the right of the text's room in a bubble that shrinks
// to it; a link on its wrapped last line is hit where it is drawn.
TEST_F(BubbleRowTest, RightToLeftLinesEndAtTheRightOfTheTextInTheBubble) {
  const QString words = QString::fromUtf8("هذه رسالة طويلة تلتف على عدة أسطر داخل الفقاعة ");
  struct Case {
    const char* name;
    QString text;
    QString link;  // the text of a link on the last line, when there is one
  };
  const Case cases[] = {
      {"plain", words.repeated(3) + QString::fromUtf8("نهاية"), {}},
      {"formatted", "**" + words + "**" + words.repeated(2) + "[" + QString::fromUtf8("الرابط") + "](https://x.example/a)",
       QString::fromUtf8("الرابط")},
  };
  for (const Case& c : cases)
    for (const bool own : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (own ? " own" : " peer"));
      const Laid b = lay(bubbleMessage("r", c.text, own));
      const QRectF bubble = b.g().bubble;
      const int length = *b.row->bodyPositionAt(QPointF(0, 1e6), *b.layout);
      const QVector<QRectF> lines = b.row->bodyRangeRects(0, length, *b.layout);
      ASSERT_EQ(lines.size(), 3);
      for (const QRectF& line : lines) EXPECT_NEAR(line.right(), bubble.right() - 12, 1.0);
      EXPECT_GT(lines.back().left(), bubble.left() + 40);  // the short last line keeps to the right
      if (c.link.isEmpty()) continue;
      const QVector<QRectF> link = b.row->bodyRangeRects(length - int(c.link.size()), length, *b.layout);
      ASSERT_EQ(link.size(), 1);
      const BubbleHit hit = b.row->hitAt(link.front().center(), *b.layout);
      EXPECT_EQ(hit.part, BubbleHitPart::link);
      ASSERT_TRUE(hit.link);
      EXPECT_EQ(hit.link->target, "https://x.example/a");
    }
}

}  // namespace

// A formatted text over the bubble's fill is painted from its kept picture
// after its first paints, with the pixels of those paints: own and peer
// bubbles, light and dark, whole and fractional row tops.
TEST_F(BubbleRowTest, AFormattedTextPaintedFromItsKeptPictureKeepsItsPixels) {
  const QString text = QStringLiteral(
      "**Bold** and _italic_ with https://pelorin.example/notes\n- [x] a task\n- a row\n> a quote\n\nMore words.");
  const kit::ThemeData light = kit::ThemeData::light(), dark = kit::ThemeData::dark();
  for (const bool own : {false, true})
    for (const kit::ThemeData* look : {&light, &dark})
      for (const qreal top : {8.0, 3733.596875}) {
        SCOPED_TRACE(testing::Message() << (own ? "own " : "peer ") << (look->isDark() ? "dark " : "light ") << top);
        const TimelineRowEnvironment at{600, 1, look->isDark() ? 1 : 0, look};
        MessageBubbleInputs in;
        in.accountUserId = "me";
        const MessageBubbleRow row(bubbleMessage("f", text, own), in, texts);
        const auto layout = row.computeLayout(at);
        const auto painted = [&] {
          QImage image(600, int(layout->height) + 20, QImage::Format_ARGB32_Premultiplied);
          image.fill(QColor(0xF2F3F5));
          QPainter p(&image);
          p.translate(0, -std::floor(top) + 10);
          row.paint(p, QRectF(0, top, at.width, layout->height), *layout, at);
          return image;
        };
        kit::PaintedTextCache& cache = kit::PaintedTextCache::forThisThread();
        const int hits = cache.hits();
        const QImage first = painted();
        EXPECT_EQ(painted(), first);
        EXPECT_EQ(painted(), first);
        EXPECT_EQ(cache.hits(), hits + 1);
      }
}
