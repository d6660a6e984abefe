// The banner's choices and texts from the edge-case list.

#include <gtest/gtest.h>

#include "ui/chat_detail_screen/composer/composer_banner_model.h"

namespace app::composer {
namespace {

const AppLocalizations& en() {
  static const AppLocalizations l10n = lookupAppLocalizations(AppLocale::fromName(u"en"));
  return l10n;
}

ChatMessage msg(const QString& id, const QString& sender, bool isMe = false, const QString& text = "hello") {
  return ChatMessage(ChatMessageFields{.id = id, .chatId = "c9", .senderName = sender, .text = text, .isMe = isMe});
}

Chat chat(const QString& id, const QString& title) {
  ChatFields f;
  f.id = id;
  f.title = title;
  return Chat(f);
}

TEST(ComposerBannerTest, TheShareOutranksTheReplyAndCancellingItRevealsTheReply) {
  ComposerTargets t;
  t.replyTo = msg("m1", "Ann");
  t.shareSource = ShareSource{.files = {"/a.png", "/b.jpg"}};
  EXPECT_EQ(chooseComposerBanner(t).kind, BannerKind::share);
  EXPECT_EQ(chooseComposerBanner(t).identity, "share-/a.png|/b.jpg");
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
  EXPECT_EQ(attachFileDocLabel(en(), "/tmp/", "audio/mpeg"), "Sending audio") << "no name: the compact label";
}

TEST(ComposerBannerTest, TheAccuracyLineShowsWholeMetresOnlyAboveZero) {
  EXPECT_EQ(locationAccuracyLine(en(), 0), std::nullopt);
  EXPECT_EQ(locationAccuracyLine(en(), 12.6), "±13 m");
  EXPECT_EQ(locationLabel(en(), PickedLocation{.label = QString("  ")}), "Sending location");
  EXPECT_EQ(locationLabel(en(), PickedLocation{.label = QString(" Park ")}), "Park");
}

TEST(ComposerBannerTest, TheForwardTitleCountsMessagesAndNamesTwoSenders) {
  const BannerPorts ports = BannerPorts::plain(nullptr, &en());
  const ForwardBannerText two = forwardBannerText(
      ForwardSource{.messages = {msg("a", "Ann"), msg("b", "Bob"), msg("c", "Ann")}}, ports, en());
  EXPECT_EQ(two.title, "3 forwarded messages");
  EXPECT_EQ(two.subtitle, "Ann, Bob");
  const ForwardBannerText three = forwardBannerText(
      ForwardSource{.messages = {msg("a", "Ann"), msg("b", " "), msg("c", "Bob"), msg("d", "Cy")}}, ports, en());
  EXPECT_EQ(three.subtitle, "Ann, Bob, …");

  // A forwarded forward shows the original's summary and sender.
  ChatMessageFields outer{.id = "f", .chatId = "c9", .type = QString("forward"), .senderName = "Relay", .text = ""};
  outer.forwardedMessage = std::make_shared<const ChatMessage>(msg("o", "Origin", false, "the  original\ntext"));
  const ForwardBannerText one = forwardBannerText(ForwardSource{.messages = {ChatMessage(outer)}}, ports, en());
  EXPECT_EQ(one.title, "Origin");
  EXPECT_EQ(one.subtitle, "the original text");
}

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

TEST(ComposerBannerTest, TheReplyTitleFallsBackToTheChatTitle) {
  AppData data;
  data.pelorinContacts = {PelorinContact{.id = "u5", .name = "Contact Five"}};
  const BannerPorts ports = BannerPorts::plain(&data, &en());
  EXPECT_EQ(replySenderName(msg("m", "Ann", true), ports, en(), "Chat"), "Me");
  ChatMessageFields known{.id = "m", .userId = QString(" u5 "), .senderName = "Five"};
  EXPECT_EQ(replySenderName(ChatMessage(known), ports, en(), "Chat"), "Contact Five");
  EXPECT_EQ(replySenderName(msg("m", ""), ports, en(), " Team "), "Team");
  EXPECT_EQ(replySenderName(msg("m", ""), ports, en(), ""), std::nullopt);
}

}  // namespace
}  // namespace app::composer
