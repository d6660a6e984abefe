// The bubble's decisions: form, width, delivery mark, where reactions go, the
// shrink rule, the avatar address rule, the system chip's texts and the
// upload amounts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/bubbles/bubble_facts.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

// Runs each row's message through deriveBubbleFacts and bubbleFormOf. The jumbo size falls with
// the number of emoji: one gives 56, two 44, three 36, and a fourth makes the bubble regular.
// Blanks between or around them don't count. An emoji sent as a reply, or one edited later, also
// loses the jumbo form, so the text alone doesn't decide it.
TEST(BubbleFacts, FormsAndJumboSizes) {
  struct Case {
    const char* name;
    ChatMessage message;
    BubbleForm form;
    int jumboPx;
  };
  // Built before the table because the "emoji reply" row captures it by reference, and
  // bubbleMessage runs that tweak at once.
  const QString reply = ReplyMessageMeta::buildMetaJson(std::nullopt, "m0");
  const Case cases[] = {
      {"deleted", bubbleMessage("a", "hi", false, [](auto& f) { f.status = ChatMessageStatus::deleted; }), BubbleForm::deleted, 0},
      {"one emoji", bubbleMessage("b", "👍"), BubbleForm::jumbo, 56},
      {"family is one cluster", bubbleMessage("c", "👨‍👩‍👧"), BubbleForm::jumbo, 56},
      {"two with blanks", bubbleMessage("d", " 🇩🇪  🎉 "), BubbleForm::jumbo, 44},
      {"three", bubbleMessage("e", "🎉❤️😀"), BubbleForm::jumbo, 36},
      {"a keycap is text", bubbleMessage("k", "1️⃣"), BubbleForm::regular, 0},
      {"four", bubbleMessage("f", "😀😀😀😀"), BubbleForm::regular, 0},
      {"emoji and a letter", bubbleMessage("g", "😀a"), BubbleForm::regular, 0},
      {"a digit", bubbleMessage("h", "7"), BubbleForm::regular, 0},
      {"edited emoji", bubbleMessage("i", "👍", false, [](auto& f) { f.status = ChatMessageStatus::updated; }), BubbleForm::regular, 0},
      {"emoji reply", bubbleMessage("j", "👍", false, [&](auto& f) { f.meta = reply; }), BubbleForm::regular, 0},
      {"picture", bubbleMessage("k", "", false, [](auto& f) { f.meta = test::imageMeta(); }), BubbleForm::media, 0},
      {"location", bubbleMessage("l", "", false, [](auto& f) { f.meta = test::locationMeta(); }), BubbleForm::media, 0},
      {"file", bubbleMessage("m", "", false, [](auto& f) { f.meta = test::fileMeta(); }), BubbleForm::regular, 0},
      {"contact", bubbleMessage("n", "", false, [](auto& f) { f.meta = test::contactMeta(); }), BubbleForm::regular, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageBubbleFacts facts = deriveBubbleFacts(c.message, false);
    EXPECT_EQ(bubbleFormOf(c.message, facts), c.form);
    // A size of 0 marks a row that isn't jumbo. jumboFontSize isn't asked about such a text, so
    // its answer there is left open by this test.
    if (c.jumboPx) {
      EXPECT_EQ(jumboFontSize(c.message->text), c.jumboPx);
    }
  }
}

// A range is a start and a length in UTF-16 units, not in visible characters.
TEST(BubbleFacts, EmojiRangesOfABodyText) {
  using Ranges = QVector<QPair<int, int>>;
  // "hi " fills units 0 to 2, so the thumb, a surrogate pair, is {3, 2}. " there " takes units 5
  // to 11, so the family starts at 12. It is three surrogate pairs and two zero-width joiners, 8
  // units in one range.
  EXPECT_EQ(emojiRanges("hi 👍 there 👨‍👩‍👧!"), (Ranges{{3, 2}, {12, 8}}));
  // Unicode gives plain digits the Emoji property, so testing that property alone would wrongly
  // report the 7 here.
  EXPECT_EQ(emojiRanges("صباح الخير 7"), Ranges{});
}

// Meta that can't be parsed must not lose the message: it's treated as plain text and the body is
// shown as it stands.
TEST(BubbleFacts, UnreadableMetaIsPlainTextAndUnknownTypeIsShown) {
  const ChatMessage broken = bubbleMessage("a", "hello", false, [](auto& f) { f.meta = "{not json"; });
  const MessageBubbleFacts b = deriveBubbleFacts(broken, false);
  EXPECT_TRUE(b.plain);
  EXPECT_FALSE(b.media);
  EXPECT_EQ(b.shownText, "hello");
  // The body is two blanks, which count as no text, so the type name "poll" stands in for it and
  // the bubble isn't empty.
  const ChatMessage poll = bubbleMessage("b", "  ", false, [](auto& f) { f.meta = R"({"type":"poll","data":{}})"; });
  EXPECT_EQ(deriveBubbleFacts(poll, false).shownText, "poll");
  // File meta carries no "type" key, so nothing stands in for the missing text and the shown text
  // stays empty.
  const ChatMessage file = bubbleMessage("c", "", false, [](auto& f) { f.meta = test::fileMeta(); });
  EXPECT_EQ(deriveBubbleFacts(file, false).shownText, "");
}

// The width is three quarters of the room, and the second argument adds a ceiling of 480: 1000
// gives 750, cut to 480, while 400 gives 300 and stays below it. With the third argument set the
// ceiling no longer holds, and 1000 gives 920.
TEST(BubbleFacts, MaxWidth) {
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(1000, true), 480);
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(400, true), 300);
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(1000, false), 750);
  EXPECT_DOUBLE_EQ(bubbleMaxWidth(1000, true, true), 920);
}

// The local send status is weighed before the server's state: a failed send stays failed even if
// the state says read. Without a local status, an own message that is neither read nor delivered
// counts as sent, also when its state is undefined. Somebody else's message gets no mark, whatever
// its state.
TEST(BubbleFacts, DeliveryMarks) {
  struct Case {
    bool own;
    LocalSendStatus send;
    ChatMessageState state;
    DeliveryMark mark;
  };
  const Case cases[] = {
      {true, LocalSendStatus::failed, ChatMessageState::read, DeliveryMark::failed},
      {true, LocalSendStatus::sending, ChatMessageState::undefined, DeliveryMark::sending},
      {true, LocalSendStatus::none, ChatMessageState::read, DeliveryMark::read},
      {true, LocalSendStatus::none, ChatMessageState::delivered, DeliveryMark::delivered},
      {true, LocalSendStatus::none, ChatMessageState::created, DeliveryMark::sent},
      {true, LocalSendStatus::none, ChatMessageState::undefined, DeliveryMark::sent},
      {false, LocalSendStatus::none, ChatMessageState::read, DeliveryMark::none},
  };
  for (const Case& c : cases) {
    // The tweak replaces the delivered state that bubbleMessage fills in, so the row's own state
    // is what gets tested.
    const ChatMessage m = bubbleMessage("a", "x", c.own, [&](auto& f) {
      f.localSendStatus = c.send;
      f.state = c.state;
    });
    // The rows have no names, so the two numbers in the failure text tell which row it was.
    EXPECT_EQ(deliveryMarkOf(m), c.mark) << int(c.send) << " " << int(c.state);
  }
}

// Reactions go inside when the bubble has words to sit below: a body, a caption or the name of a
// place. The location row has an empty text, but its meta names the place, so it counts as inside.
// A bare picture or contact gets them underneath.
TEST(BubbleFacts, ReactionsInsideOrUnder) {
  struct Case {
    const char* name;
    ChatMessage message;
    bool inside;
  };
  const Case cases[] = {
      {"plain text", bubbleMessage("a", "hi"), true},
      {"captioned picture", bubbleMessage("b", "look", false, [](auto& f) { f.meta = test::imageMeta(); }), true},
      {"bare picture", bubbleMessage("c", "", false, [](auto& f) { f.meta = test::imageMeta(); }), false},
      {"named location", bubbleMessage("d", "", false, [](auto& f) { f.meta = test::locationMeta(); }), true},
      {"contact without text", bubbleMessage("e", "", false, [](auto& f) { f.meta = test::contactMeta(); }), false},
      {"file with text", bubbleMessage("f", "the report", false, [](auto& f) { f.meta = test::fileMeta(); }), true},
      {"jumbo", bubbleMessage("g", "🎉"), false},
  };
  for (const Case& c : cases) {
    const MessageBubbleFacts facts = deriveBubbleFacts(c.message, false);
    // Both arguments matter: the jumbo row has text as the plain one does, and it's the form that
    // sends its reactions under the bubble.
    EXPECT_EQ(reactionsInside(bubbleFormOf(c.message, facts), facts), c.inside) << c.name;
  }
}

// Another person's plain text shrinks to its widest part. An own one does so only with the last
// argument set or with an attached file. Markdown lists and tables don't shrink even in another
// person's bubble.
TEST(BubbleFacts, ShrinkToWidest) {
  // The facts are derived afresh from the same message, so the two arguments of shrinksToWidest
  // can't disagree.
  const auto shrinks = [](const ChatMessage& m, bool owner = false) {
    return shrinksToWidest(m, deriveBubbleFacts(m, false), owner);
  };
  EXPECT_TRUE(shrinks(bubbleMessage("a", "hi")));
  EXPECT_FALSE(shrinks(bubbleMessage("b", "hi", true)));  // own plain text keeps its parts' widths
  EXPECT_TRUE(shrinks(bubbleMessage("c", "hi", true), true));
  EXPECT_TRUE(shrinks(bubbleMessage("d", "see file", true, [](auto& f) { f.meta = test::fileMeta(); })));
  EXPECT_FALSE(shrinks(bubbleMessage("e", "- one\n- two")));
  EXPECT_FALSE(shrinks(bubbleMessage("f", "| a | b |\n|---|---|")));
}

// A local picture must exist and, once ".." and links are resolved, lie in one of the given
// folders. The files are real ones on disk because a check on the path's text alone couldn't tell
// the link row from the good ones.
TEST(BubbleFacts, AvatarAddressOnlyHttpOrOwnFolders) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString data = root.filePath("data"), cache = root.filePath("cache"), other = root.filePath("other");
  for (const QString& d : {data, cache, other}) QDir().mkpath(d);
  // True only if the file could be opened and its one byte was written, so a failed setup stops
  // the test before the table is reached.
  const auto touch = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
  };
  // The comparison binds tighter than &&, so the first file must be written and the second must
  // fail: QFile doesn't create the missing "avatars" folder. The next line makes it, and the same
  // write is then expected to work.
  ASSERT_TRUE(touch(data + "/a.png") && touch(cache + "/avatars/b.png") == false);
  QDir().mkpath(cache + "/avatars");
  ASSERT_TRUE(touch(cache + "/avatars/b.png") && touch(other + "/c.png"));
  // The link's own path is inside the data folder but its target is not, which is why its row
  // below expects false.
  ASSERT_TRUE(QFile::link(other + "/c.png", data + "/link.png"));
  const QStringList own = {data, cache};
  struct Case {
    QString address;
    bool usable;
  };
  // The web scheme is matched without regard to case, and a file URL is as good as the plain path
  // it names. Network shares are refused in all three spellings, with backslashes, with slashes
  // and as a file URL with a host. A relative path is refused although a file of that name exists
  // under the cache folder.
  const Case cases[] = {
      {"https://cdn.example.org/a.png", true},
      {"HTTP://cdn.example.org/a.png", true},
      {data + "/a.png", true},
      {cache + "/avatars/b.png", true},
      {QUrl::fromLocalFile(data + "/a.png").toString(), true},
      {other + "/c.png", false},
      {data + "/../other/c.png", false},
      {data + "/link.png", false},  // a link out of the folder
      {data + "/missing.png", false},
      {"\\\\fileserver\\share\\a.png", false},
      {"//fileserver/share/a.png", false},
      {"file://fileserver/share/a.png", false},
      {"avatars/b.png", false},
      {"ftp://example.org/a.png", false},
      {"data:image/png;base64,AAAA", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(avatarAddressUsable(c.address, own), c.usable) << c.address.toStdString();
  // The double blank must not count as an empty word between the two names, and the letters are
  // upper-cased. An empty name still yields something to draw.
  EXPECT_EQ(avatarInitials("dana  wright"), "DW");
  EXPECT_EQ(avatarInitials(""), "?");
}

TEST(SystemChip, TextOrder) {
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  // Knows user 5 alone and gives an empty name for anyone else, which stands for an unknown user.
  // The blanks around "Dana" check that names are trimmed before they go into a sentence.
  const UserNameLookup lookup = [](qint64 id) { return id == 5 ? QStringLiteral(" Dana ") : QString(); };
  struct Case {
    const char* name;
    QString meta;
    QString text;
    bool own;
    QString expected;
  };
  // For a join the name comes from the look-up, then from the meta's "name", then the message's
  // own text is used, and last the general sentence. For a type the chip doesn't know, the text
  // comes first, then the type's name, then "system". A missed call reads as outgoing when the
  // message is own, with the reason after the dot.
  const Case cases[] = {
      {"joined, known", R"({"type":"joined_chat","data":{"user_id":5}})", "", false, "Dana joined the chat"},
      {"joined, meta name", R"({"type":"joined_chat","data":{"user_id":9,"name":"Sam"}})", "", false, "Sam joined the chat"},
      {"joined, unknown", R"({"type":"joined_chat","data":{"user_id":9}})", "", false, "A new member joined the chat"},
      {"joined, unknown with text", R"({"type":"joined_chat","data":{}})", " Someone came ", false, "Someone came"},
      {"pinned with text", R"({"type":"message_pinned","data":{"user_id":5,"text":" Lunch? "}})", "", false,
       "Dana pinned \"Lunch?\""},
      {"pinned without text", R"({"type":"message_pinned","data":{"user_id":5}})", "", false, "Dana pinned a message"},
      {"pinned, no actor", R"({"type":"message_pinned","data":{}})", "", false, "Pinned message"},
      {"missed call, own busy", R"({"type":"missed_call","data":{"reason":"BUSY"}})", "", true, "Outgoing call · Busy"},
      {"missed call, own", R"({"type":"missed_call","data":{}})", "", true, "Outgoing call · No answer"},
      {"missed video call", R"({"type":"missed_call","data":{"media":"video"}})", "", false, "Missed video call"},
      {"unknown type with text", R"({"type":"chat_renamed","data":{}})", "Renamed", false, "Renamed"},
      {"unknown type", R"({"type":"chat_renamed","data":{}})", "", false, "chat_renamed"},
      {"no type", R"({"data":{}})", "", false, "system"},
      {"no meta", "", "", false, "system"},
  };
  for (const Case& c : cases) {
    const ChatMessage m = bubbleMessage("s", c.text, c.own, [&](auto& f) {
      f.type = "system";
      // The "no meta" row leaves the field as bubbleMessage made it, so it tests a message without
      // meta and not one with an empty string.
      if (!c.meta.isEmpty()) f.meta = c.meta;
    });
    EXPECT_EQ(systemChipText(m, SystemMessageMeta::tryParse(m->meta), en, lookup), c.expected) << c.name;
  }
}

// The total picks the unit for both amounts: 512 of 2048 is written "0.5 / 2.0 KB", not in bytes.
TEST(BubbleCompanions, SentOfTotalAndSendingDots) {
  EXPECT_EQ(formatSentOfTotal(1'258'291, 3'565'158), "1.2 / 3.4 MB");
  EXPECT_EQ(formatSentOfTotal(300, 900), "300 / 900 B");
  // The decimals are chosen for each amount by itself: 75.0 keeps one, 150 has none.
  EXPECT_EQ(formatSentOfTotal(78'643'200, 157'286'400), "75.0 / 150 MB");
  EXPECT_EQ(formatSentOfTotal(512, 2048), "0.5 / 2.0 KB");
  // The light runs across: at each third of the cycle a different dot is brightest.
  for (int i = 0; i < 3; ++i) {
    // Dot i peaks half a cycle after its own start, which lies i thirds into the cycle. For i = 2
    // the time is about 1.17, so this also runs past the end of a cycle.
    const qreal t = 0.5 + i / 3.0;
    EXPECT_NEAR(sendingDotOpacity(t, i), 1.0, 1e-9);
    // The next dot is a third of a cycle behind, at phase 1/6, a third of the way up from 0.3 to
    // 1: 0.3 + 0.7 / 3, about 0.53.
    EXPECT_NEAR(sendingDotOpacity(t, (i + 1) % 3), 0.3 + 0.7 / 3, 1e-9);
    EXPECT_NEAR(sendingDotOpacity(t + 1, i), sendingDotOpacity(t, i), 1e-9);
  }
}

TEST(BubbleCompanions, UploadLabelAndProcessingTime) {
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  // A fixed clock in microseconds, handed to uploadProgressText, so the times below don't depend
  // on when the test runs.
  const qint64 now = 1'767'000'000'000'000LL;
  struct Case {
    BubbleUploadProgress progress;
    bool showBytes;
    const char* text;
  };
  // A start time in the first field switches the label to "processing", whatever the byte setting.
  // Without one, 1'258'291 of 3'565'158 is 35.29 %, shown as 35%. A total of 0 or -1 gives no text
  // at all, since no share can be worked out. Time is cut to whole seconds, so 61.5 s reads 01:01,
  // and minutes run on past an hour: 125:00.
  const Case cases[] = {
      {{std::nullopt, 1'258'291, 3'565'158}, true, "uploaded 1.2 / 3.4 MB"},
      {{std::nullopt, 1'258'291, 3'565'158}, false, "uploaded 35%"},
      {{std::nullopt, 300, 900}, true, "uploaded 300 / 900 B"},
      {{std::nullopt, 78'643'200, 157'286'400}, true, "uploaded 75.0 / 150 MB"},
      {{std::nullopt, 0, 0}, true, ""},
      {{std::nullopt, 10, -1}, false, ""},
      {{now, 900, 900}, true, "processing 00:00"},
      {{now - 61'500'000, 900, 900}, false, "processing 01:01"},
      {{now - 125LL * 60 * 1'000'000, 900, 900}, true, "processing 125:00"},
      {{now + 5'000'000, 900, 900}, true, "processing 00:00"},  // a start ahead of the clock counts as now
  };
  for (const Case& c : cases) EXPECT_EQ(uploadProgressText(c.progress, c.showBytes, now, en), QString(c.text)) << c.text;
}

TEST(BubbleCompanions, AppearAndFlashCurves) {
  // Appear: transparent, 16 px low and at 40 % at the start; at rest at the end.
  const BubbleAppear start = bubbleAppearAt(0), end = bubbleAppearAt(1);
  EXPECT_DOUBLE_EQ(start.opacity, 0);
  EXPECT_DOUBLE_EQ(start.shiftDown, 16);
  EXPECT_DOUBLE_EQ(start.scale, 0.4);
  EXPECT_DOUBLE_EQ(end.opacity, 1);
  // Compared with a tolerance because the eased value may miss its end by a rounding error.
  EXPECT_NEAR(end.shiftDown, 0, 1e-9);
  EXPECT_NEAR(end.scale, 1, 1e-9);
  EXPECT_DOUBLE_EQ(bubbleAppearAt(0.6).opacity, 1);  // fully opaque from 60 %
  EXPECT_GT(bubbleAppearAt(0.8).scale, 1);             // the back ease overshoots
  // Flash: 18 % at its start, fading out over its duration.
  EXPECT_DOUBLE_EQ(anchorFlashOpacity(0, 1200), 0.18);
  EXPECT_LT(anchorFlashOpacity(600, 1200), 0.18);
  EXPECT_GT(anchorFlashOpacity(600, 1200), 0);
  // The flash is fully gone at the very moment its duration is reached, not one step later.
  EXPECT_EQ(anchorFlashOpacity(1200, 1200), 0);
  // A duration of zero counts as a flash already over, so there is no division by it to worry
  // about in the result.
  EXPECT_EQ(anchorFlashOpacity(5, 0), 0);
}

}  // namespace
