// The banner's choices and texts from the edge-case list.

#include <gtest/gtest.h>

#include "ui/chat_detail_screen/composer/composer_banner_model.h"

namespace app::composer {
namespace {

// One instance that lives until the program ends, so ports built over it in any test never outlast
// it.
const AppLocalizations& en() {
  static const AppLocalizations l10n = lookupAppLocalizations(AppLocale::fromName(u"en"));
  return l10n;
}

// No userId is set, so names in tests that use this helper can come only from senderName, isMe or
// a fallback.
ChatMessage msg(const QString& id, const QString& sender, bool isMe = false, const QString& text = "hello") {
  return ChatMessage(ChatMessageFields{.id = id, .chatId = "c9", .senderName = sender, .text = text, .isMe = isMe});
}

Chat chat(const QString& id, const QString& title) {
  ChatFields f;
  f.id = id;
  f.title = title;
  return Chat(f);
}

// Several targets are set at once and taken away one by one, so each check shows which target is
// next in rank: share before reply, edit before file. The identities carry the file paths joined
// by | or, for a forward, the count and the ids.
TEST(ComposerBannerTest, TheShareOutranksTheReplyAndCancellingItRevealsTheReply) {
  ComposerTargets t;
  t.replyTo = msg("m1", "Ann");
  t.shareSource = ShareSource{.files = {"/a.png", "/b.jpg"}};
  EXPECT_EQ(chooseComposerBanner(t).kind, BannerKind::share);
  EXPECT_EQ(chooseComposerBanner(t).identity, "share-/a.png|/b.jpg");
  // Changes t in place, which is why the reply shows up next. The targets hold no text, so
  // clearsText only tells the caller that the input's text should go too.
  EXPECT_TRUE(cancelComposerTarget(t, ComposerCancel::share).clearsText);
  EXPECT_EQ(chooseComposerBanner(t).identity, "reply-m1");
  t.replyTo.reset();
  EXPECT_EQ(chooseComposerBanner(t).identity, "none");
  t.editingMessageId = "m7";
  t.attachFile = "/x.pdf";
  EXPECT_EQ(chooseComposerBanner(t).identity, "edit-m7");
  t.editingMessageId.reset();
  EXPECT_EQ(chooseComposerBanner(t).identity, "attach-file-/x.pdf");
  t.attachFile.reset();
  t.forwardSource = ForwardSource{.messages = {msg("a", "Ann"), msg("b", "Bob")}};
  EXPECT_EQ(chooseComposerBanner(t).identity, "forward-2-a,b");
}

// The upper-case PNG shows that the suffix is matched without regard to case, and the mp3 that
// audio is no tile although it is media.
TEST(ComposerBannerTest, ImagesAndVideosAreTilesAndOtherFilesShowTheirName) {
  const struct {
    QString path;
    bool tile;
    QString label;
  } cases[] = {
      {"/tmp/photo.PNG", true, "photo.PNG"},
      {"/tmp/clip.mp4", true, "clip.mp4"},
      {"/tmp/report.pdf", false, "report.pdf"},
      {"/tmp/song.mp3", false, "song.mp3"},
      {"/tmp/noext", false, "noext"},
  };
  for (const auto& c : cases) {
    const QString mime = mimeTypeForPath(c.path);
    EXPECT_EQ(showsAsTile(mime), c.tile) << c.path.toStdString() << " " << mime.toStdString();
    EXPECT_EQ(attachFileDocLabel(en(), c.path, mime), c.label);
  }
  EXPECT_EQ(mimeTypeForPath("/tmp/noext"), "application/octet-stream");
  // A path ending in a slash has no file name, so the label is made from the MIME type instead.
  EXPECT_EQ(attachFileDocLabel(en(), "/tmp/", "audio/mpeg"), "Sending audio") << "no name: the compact label";
}

TEST(ComposerBannerTest, TheAccuracyLineShowsWholeMetresOnlyAboveZero) {
  EXPECT_EQ(locationAccuracyLine(en(), 0), std::nullopt);
  // Rounded to the nearest metre: 12.6 becomes 13. Zero gives no line at all rather than "±0 m".
  EXPECT_EQ(locationAccuracyLine(en(), 12.6), "±13 m");
  // A label of blanks counts as none and gives the general text; any other label is trimmed.
  EXPECT_EQ(locationLabel(en(), PickedLocation{.label = QString("  ")}), "Sending location");
  EXPECT_EQ(locationLabel(en(), PickedLocation{.label = QString(" Park ")}), "Park");
}

TEST(ComposerBannerTest, TheForwardTitleCountsMessagesAndNamesTwoSenders) {
  // The empty AppData knows no contacts and no chats, so each name below is the message's own
  // senderName.
  const BannerPorts ports = BannerPorts::over(AppData{}, en());
  // The title counts messages, the subtitle distinct senders in order of appearance: three
  // messages, but Ann is named once.
  const ForwardBannerText two = forwardBannerText(
      ForwardSource{.messages = {msg("a", "Ann"), msg("b", "Bob"), msg("c", "Ann")}}, ports, en());
  EXPECT_EQ(two.title, "3 forwarded messages");
  EXPECT_EQ(two.subtitle, "Ann, Bob");
  // The blank sender is skipped, which leaves Ann, Bob and Cy; from the third name on there is
  // only "…".
  const ForwardBannerText three = forwardBannerText(
      ForwardSource{.messages = {msg("a", "Ann"), msg("b", " "), msg("c", "Bob"), msg("d", "Cy")}}, ports, en());
  EXPECT_EQ(three.subtitle, "Ann, Bob, …");

  // A forwarded forward shows the original's summary and sender.
  ChatMessageFields outer{.id = "f", .chatId = "c9", .type = QString("forward"), .senderName = "Relay", .text = ""};
  // The outer message has no text, so the banner has to read this one. Its double space and line
  // break show the clean-up: blanks are joined into one and the text ends at the line break.
  outer.forwardedMessage = std::make_shared<const ChatMessage>(msg("o", "Origin", false, "the  original\ntext"));
  const ForwardBannerText one = forwardBannerText(ForwardSource{.messages = {ChatMessage(outer)}}, ports, en());
  EXPECT_EQ(one.title, "Origin");
  EXPECT_EQ(one.subtitle, "the original") << "the summary line's first line";
}

// A share with a single recipient gets no pills, while a forward shows even one. A forward without
// recipients gets none.
TEST(ComposerBannerTest, RecipientPillsForForwardsFromOneAndSharesFromTwoRecipients) {
  const QList<Chat> chats = {chat("c1", "Here"), chat("c2", "Two")};
  EXPECT_TRUE(shareRecipientPills(ShareSource{.recipientChatIds = QStringList{"c1"}}, chats).isEmpty());
  EXPECT_EQ(shareRecipientPills(ShareSource{.recipientChatIds = QStringList{"c1", "c2"}}, chats).size(), 2);
  const auto forward = forwardRecipientPills(
      ForwardSource{.messages = {msg("a", "A")}, .recipientChatIds = QStringList{"gone", "c2"}}, chats);
  ASSERT_EQ(forward.size(), 1) << "a chat that is not in the state gets no pill";
  EXPECT_EQ(forward.first().title, "Two");
  EXPECT_TRUE(forwardRecipientPills(ForwardSource{.messages = {msg("a", "A")}}, chats).isEmpty());
}

// Walks the fallbacks in order: "Me" for an own message even though it carries a name, then the
// contact of the trimmed userId, the message's senderName, the trimmed chat title, and nullopt
// when all are empty.
TEST(ComposerBannerTest, TheReplyTitleFallsBackToTheChatTitle) {
  AppData data;
  data.pelorinContacts = {PelorinContact{.id = "u5", .name = "Contact Five"}};
  const BannerPorts ports = BannerPorts::over(data, en());
  EXPECT_EQ(replySenderName(msg("m", "Ann", true), ports, en(), "Chat"), "Me");
  ChatMessageFields known{.id = "m", .userId = QString(" u5 "), .senderName = "Five"};
  EXPECT_EQ(replySenderName(ChatMessage(known), ports, en(), "Chat"), "Contact Five");
  EXPECT_EQ(replySenderName(msg("m", ""), ports, en(), " Team "), "Team");
  EXPECT_EQ(replySenderName(msg("m", ""), ports, en(), ""), std::nullopt);
}

// Ids of 22 characters, as mention tokens carry them.
const QString kAnn = QStringLiteral("AnnAnnAnnAnnAnnAnnAn01");
const QString kUma = QStringLiteral("UmaUmaUmaUmaUmaUmaUm02");

// Ann is known only as a contact and Uma only as the other participant of a personal chat, so each
// test name proves one of the two ways of looking people up. accountQrId tells which participant
// is me.
AppData namedPeople() {
  AppData data;
  data.accountQrId = "me";
  data.pelorinContacts = {PelorinContact{.id = kAnn, .name = "Ann Contact"}};
  ChatFields personal;
  personal.id = "p1";
  personal.type = ChatType::personal;
  personal.title = "Uma Chat";
  personal.participantIds = {"me", kUma};
  data.chats = {Chat(personal)};
  return data;
}

// The reply and forward banners read the shared summary line: a captionless
// photo as the photo text, markdown stripped, mention tokens and card links
// by name.
TEST(ComposerBannerTest, TheSummaryLineReadsPhotosByTheirTextAndTokensByName) {
  const BannerPorts ports = BannerPorts::over(namedPeople(), en());
  // The file name in here must not appear in the summary: a photo without a caption reads "Photo".
  const QString photoMeta = R"({"type":"file","data":{"upload_id":5,"content_type":"image/jpeg","filename":"IMG_0042.jpg"}})";
  // In the last row the id is in neither the contacts nor the chats, so the @ is followed by its
  // last six characters, edZe03.
  const struct {
    const char* name;
    QString text;
    QString meta;
    QString summary;
    bool thumb;
  } cases[] = {
      {"captionless photo", "", photoMeta, "Photo", true},
      {"captioned photo", " at the **beach** ", photoMeta, "at the beach", true},
      {"markdown and mentions", "**Ask** @" + kAnn + " and @" + kUma, "", "Ask @Ann Contact and @Uma Chat", false},
      {"an unknown mention reads as the id's tail", "hi @ZedZedZedZedZedZedZe03", "", "hi @edZe03", false},
  };
  for (const auto& c : cases) {
    ChatMessageFields f{.id = "m", .chatId = "c9", .senderName = "Ann", .text = c.text};
    // Only rows with meta become file messages; the others stay plain text and must have no
    // thumbnail.
    if (!c.meta.isEmpty()) {
      f.type = QString("file");
      f.meta = c.meta;
    }
    const ChatMessage m(f);
    const MessageChipSummary s = ports.summarize(m);
    EXPECT_EQ(s.text, c.summary) << c.name;
    EXPECT_EQ(s.thumb.has_value(), c.thumb) << c.name;
    ComposerTargets t;
    t.forwardSource = ForwardSource{.messages = {m}};
    // A forward of one message shows that same summary as its subtitle, so both ways must agree
    // for each row.
    EXPECT_EQ(forwardBannerText(*t.forwardSource, ports, en()).subtitle, c.summary) << c.name;
  }
}

// The sender is resolved through the one-to-one chats as the summary line
// resolves mentions, not only through the contacts.
TEST(ComposerBannerTest, SendersAreNamedByTheirOneToOneChatAsWellAsByContacts) {
  const BannerPorts ports = BannerPorts::over(namedPeople(), en());
  // The raw name differs from the chat's title on purpose: if it shows up, the lookup was skipped.
  ChatMessageFields uma{.id = "m", .chatId = "c9", .userId = kUma, .senderName = "uma-raw", .text = "hi"};
  EXPECT_EQ(replySenderName(ChatMessage(uma), ports, en(), "Chat"), "Uma Chat");
  EXPECT_EQ(forwardBannerText(ForwardSource{.messages = {ChatMessage(uma)}}, ports, en()).title, "Uma Chat");
  ChatMessageFields ann{.id = "n", .chatId = "c9", .userId = kAnn, .senderName = "ann-raw", .text = "hi"};
  EXPECT_EQ(replySenderName(ChatMessage(ann), ports, en(), "Chat"), "Ann Contact");
  // With several messages the resolved names move to the subtitle, in message order.
  const ForwardBannerText many =
      forwardBannerText(ForwardSource{.messages = {ChatMessage(uma), ChatMessage(ann)}}, ports, en());
  EXPECT_EQ(many.subtitle, "Uma Chat, Ann Contact");
}

}  // namespace
}  // namespace app::composer
