// The gallery's item list from a chat's shown messages: which messages give
// items, in which order, and the sender and caption of each.
#include <gtest/gtest.h>

#include <QMap>

#include "ui/media_gallery/media_gallery_items.h"

namespace app {
namespace {

// The first arg() fills in the id and the second fills both remaining places in one pass, so a
// percent sign in the type or name is not taken for a place marker. Both go into the JSON as they
// are, so pass none that contains a quote or a backslash.
QString fileMetaJson(qint64 uploadId, const QString& contentType, const QString& name) {
  return QStringLiteral(R"({"type":"file","data":{"upload_id":%1,"content_type":"%2","filename":"%3"}})")
      .arg(uploadId)
      .arg(contentType, name);
}

// The tests fill this by position as well as by name, so the order of the fields matters: in
// {"m1", jpg(3), {}, "u-2", false, true} the sixth value is deleted. A field inserted in the
// middle would shift such rows, and the named initializers must follow the declared order too.
struct Msg {
  QString id{};
  std::optional<QString> meta{};
  QString text{};
  QString userId = QStringLiteral("u-2");
  bool isMe = false;
  bool deleted = false;
  QString senderName{};
  std::optional<QString> forwardedMeta{};  // with a forward meta giving this upload id
  // Zero stands for a forward whose copy has no upload id yet, which is the row that expects no
  // item.
  qint64 forwardUploadId = 0;
  QString forwardedText{};
  QString forwardedUserId{};  // the forwarded copy's author
};

// Builds either a plain message or a forward, decided by forwardedMeta alone. In a forward the
// file's meta sits on the inner message and the outer one gets a forward meta, so m.meta is not
// used there.
ChatMessage make(const Msg& m) {
  ChatMessageFields f;
  f.id = m.id;
  f.chatId = QStringLiteral("c-1");
  // An empty user id becomes no user id at all, which is how the "Bot" message is made.
  f.userId = m.userId.isEmpty() ? std::nullopt : std::optional<QString>(m.userId);
  f.text = m.text;
  f.isMe = m.isMe;
  f.senderName = m.senderName;
  f.sentAt = DateTime::utc(1'700'000'000'000'000);
  f.updatedAt = f.sentAt;
  if (m.deleted) f.status = ChatMessageStatus::deleted;
  if (m.forwardedMeta) {
    ChatMessageFields inner;
    // The source gets an id and a chat of its own, so a mix-up between the copy and its source
    // would show.
    inner.id = m.id + QStringLiteral("-src");
    inner.chatId = QStringLiteral("c-0");
    inner.meta = m.forwardedMeta;
    inner.text = m.forwardedText;
    if (!m.forwardedUserId.isEmpty()) inner.userId = m.forwardedUserId;
    inner.type = QStringLiteral("file");
    f.forwardedMessage = std::make_shared<ChatMessage>(inner);
    f.type = QStringLiteral("forward");
    // For m1 with forwardUploadId 14 this gives message_id "m1-src" and upload_id 14, while the
    // inner meta keeps the source's own id, such as 13.
    f.meta = QStringLiteral(R"({"type":"forward","data":{"message_id":"%1","upload_id":%2}})")
                 .arg(inner.id)
                 .arg(m.forwardUploadId);
  } else {
    f.meta = m.meta;
    // A message without meta keeps the default type, as the plain "hello" row needs.
    if (m.meta) f.type = QStringLiteral("file");
  }
  return ChatMessage(f);
}

struct Case {
  const char* name;
  QList<Msg> messages;
  QList<qint64> uploadIds;  // of the items, in order
};

// Compares only the upload ids of the items, since one list of ids shows at once what was skipped,
// what was kept and in which order.
TEST(MediaGalleryItems, WhichMessagesGiveItemsAndInWhichOrder) {
  const auto jpg = [](qint64 id) { return fileMetaJson(id, QStringLiteral("image/jpeg"), QStringLiteral("a.jpg")); };
  const auto mp4 = [](qint64 id) { return fileMetaJson(id, QStringLiteral("video/mp4"), QStringLiteral("b.mp4")); };
  // The ids within a row are out of numeric order where order is the point: 3, 1, 2 must come back
  // as 3, 1, 2, so sorting would fail. The voice.m4a row shows that the content type alone does
  // not make a video, as video/mp4 is skipped under that name. In the forward rows 13 is the
  // source's id and 14 the recipient's, so a result of 13 would mean the wrong meta was read, and
  // a repeat is judged by 14.
  const QList<Case> cases = {
      {"images and videos keep the given order", {{"m1", jpg(3)}, {"m2", mp4(1)}, {"m3", jpg(2)}}, {3, 1, 2}},
      {"search results in their own order", {{"m3", jpg(2)}, {"m1", jpg(3)}}, {2, 3}},
      {"a deleted message is skipped", {{"m1", jpg(3), {}, "u-2", false, true}, {"m2", jpg(4)}}, {4}},
      {"text and non-media files are skipped",
       {{"m1", std::nullopt, "hello"},
        {"m2", fileMetaJson(5, "application/pdf", "x.pdf")},
        {"m3", fileMetaJson(6, "image/png", "p.png")}},
       {6}},
      {"audio typed as video is no video",
       {{"m1", fileMetaJson(7, "video/mp4", "voice.m4a")}, {"m2", fileMetaJson(8, "audio/mpeg", "s.mp3")},
        {"m3", fileMetaJson(9, "video/webm", "clip.webm")}},
       {9}},
      {"a file not uploaded yet is skipped", {{"m1", jpg(0)}, {"m2", jpg(10)}}, {10}},
      {"a repeated upload id: the first wins", {{"m1", jpg(11)}, {"m2", mp4(12)}, {"m3", jpg(11)}}, {11, 12}},
      {"a forwarded copy gives the recipient's upload id",
       {{.id = "m1", .forwardedMeta = jpg(13), .forwardUploadId = 14}}, {14}},
      {"a forward without its copy's upload id is skipped", {{.id = "m1", .forwardedMeta = jpg(13)}}, {}},
      {"a forwarded copy repeating a taken id is skipped",
       {{"m1", jpg(14)}, {.id = "m2", .forwardedMeta = jpg(13), .forwardUploadId = 14}}, {14}},
  };
  for (const Case& c : cases) {
    QList<ChatMessage> messages;
    for (const Msg& m : c.messages) messages.append(make(m));
    QList<qint64> ids;
    // The senders are left empty because names play no part here.
    for (const MediaGalleryItem& item : buildMediaGalleryItems(messages, {})) ids.append(item.meta.uploadId);
    // EXPECT lets the loop go on after a mismatch, so the row's name is needed to tell which one
    // failed.
    EXPECT_EQ(ids, c.uploadIds) << c.name;
  }
}

// The sources overlap on purpose, so that each expected name also proves an order: u-1 has a chat
// title and a contact name, u-2 a contact name and a member name, and u-3 a member name only.
TEST(MediaGalleryItems, SenderNameAndAvatarComeFromTheFirstSourceThatHasOne) {
  MediaGallerySenders senders;
  senders.accountName = QStringLiteral("Ana");
  senders.accountAvatarUrl = QStringLiteral("https://a/me.png");
  const QMap<QString, QString> direct = {{"u-1", "Direct One"}};
  const QMap<QString, QString> contacts = {{"u-1", "Contact One"}, {"u-2", "Contact Two"}};
  const QMap<QString, QString> members = {{"u-2", "Member Two"}, {"u-3", "Member Three"}};
  const QMap<QString, QString> contactAvatars = {{"u-2", "https://a/2.png"}};
  const QMap<QString, QString> memberAvatars = {{"u-2", "https://a/2m.png"}, {"u-3", "https://a/3.png"}};
  // A lookup that finds nothing returns an empty string, which makes the search move on to the
  // next source. The lambdas refer to the maps above, so those must live as long as senders is
  // used.
  senders.directChatTitle = [&](const QString& id) { return direct.value(id); };
  senders.contactName = [&](const QString& id) { return contacts.value(id); };
  senders.memberName = [&](const QString& id) { return members.value(id); };
  senders.contactAvatar = [&](const QString& id) { return contactAvatars.value(id); };
  senders.memberAvatar = [&](const QString& id) { return memberAvatars.value(id); };
  QList<ChatMessage> messages;
  messages << make({.id = "m1", .meta = fileMetaJson(1, "image/jpeg", "a"), .userId = "u-1", .senderName = "Own 1"})
           << make({.id = "m2", .meta = fileMetaJson(2, "image/jpeg", "a"), .userId = "u-2"})
           << make({.id = "m3", .meta = fileMetaJson(3, "image/jpeg", "a"), .userId = "u-3"})
           << make({.id = "m4", .meta = fileMetaJson(4, "image/jpeg", "a"), .userId = "u-4", .senderName = "Stated"})
           << make({.id = "m5", .meta = fileMetaJson(5, "image/jpeg", "a"), .userId = "u-9"})
           << make({.id = "m6", .meta = fileMetaJson(6, "image/jpeg", "a"), .userId = "u-1", .isMe = true})
           << make({.id = "m7", .meta = fileMetaJson(7, "image/jpeg", "a"), .userId = "", .senderName = "Bot"})
           // A forward is shown as shared by the one who forwarded it here, not by its copy's author.
           << make({.id = "m8", .userId = "u-2", .forwardedMeta = fileMetaJson(8, "image/jpeg", "a"),
                    .forwardUploadId = 8, .forwardedUserId = "u-3"});
  const QList<MediaGalleryItem> items = buildMediaGalleryItems(messages, senders);
  // Stops the test on a wrong count, as the checks below index up to 7.
  ASSERT_EQ(items.size(), 8);
  QStringList names;
  for (const MediaGalleryItem& item : items) names.append(item.senderName);
  // "Own 1" loses to the chat title, while "Stated" is used because no source knows u-4. The sixth
  // message is from u-1 too, yet isMe puts the account's name before "Direct One". Nothing at all
  // is known of u-9, so its name is empty and its item is still kept.
  EXPECT_EQ(names, QStringList({"Direct One", "Contact Two", "Member Three", "Stated", "", "Ana", "Bot", "Contact Two"}));
  // Taking the copy's author instead would give u-3 here and "Member Three" above.
  EXPECT_EQ(items[7].senderUserId, "u-2");
  // The member map has 2m.png for the same user, so this shows that the contact's picture comes
  // first.
  EXPECT_EQ(items[1].senderAvatarUrl, "https://a/2.png");
  EXPECT_EQ(items[2].senderAvatarUrl, "https://a/3.png");
  EXPECT_EQ(items[4].senderAvatarUrl, "");
  EXPECT_EQ(items[5].senderAvatarUrl, "https://a/me.png");
  EXPECT_TRUE(items[5].isMe);
  EXPECT_EQ(items[6].senderUserId, "");
  EXPECT_EQ(items[3].messageId, "m4");
}

// The chat screen's sources from the app state: a one-to-one chat's title
// (P2P or personal; a group chat's is no sender name), a contact, then the
// member cache.
TEST(MediaGalleryItems, TheChatScreensSendersReadChatsContactsAndThenTheMemberCache) {
  AppData data;
  data.accountName = QStringLiteral("Ana");
  data.accountAvatarUrl = QStringLiteral("https://a/me.png");
  ChatFields direct;
  direct.id = QStringLiteral("c-direct");
  direct.type = ChatType::p2P;
  direct.title = QStringLiteral("Direct One");
  direct.iconUrl = QStringLiteral("https://a/1.png");
  direct.participantIds = {QStringLiteral("u-me"), QStringLiteral("u-1")};
  // The group starts as a copy of the direct chat and keeps its icon, so using it as a source
  // would show up as "The Group" or 1.png on u-2 or u-3.
  ChatFields group = direct;
  group.id = QStringLiteral("c-group");
  group.type = ChatType::privateGroup;
  group.title = QStringLiteral("The Group");
  group.participantIds = {QStringLiteral("u-me"), QStringLiteral("u-2"), QStringLiteral("u-3")};
  ChatFields personal = direct;
  personal.id = QStringLiteral("c-personal");
  personal.type = ChatType::personal;
  personal.title = QStringLiteral("Personal Five");
  personal.iconUrl = QStringLiteral("https://a/5.png");
  personal.participantIds = {QStringLiteral("u-me"), QStringLiteral("u-5")};
  data.chats = {Chat(group), Chat(direct), Chat(personal)};
  // The contact has a name but no picture, so the two are looked up separately: u-2 gets its name
  // from here and its picture from the member cache.
  PelorinContact contact;
  contact.id = QStringLiteral("u-2");
  contact.name = QStringLiteral("Contact Two");
  data.pelorinContacts = {contact};
  const QMap<QString, MediaGalleryMember> members = {{"u-2", {"Member Two", "https://a/2m.png"}},
                                                     {"u-3", {"Member Three", "https://a/3m.png"}}};
  const MediaGallerySenders senders =
      mediaGallerySendersOf(data, [&members](const QString& id) -> std::optional<MediaGalleryMember> {
        // An unknown member is reported as nullopt, not as a member with empty fields.
        if (!members.contains(id)) return std::nullopt;
        return members.value(id);
      });
  QList<ChatMessage> messages;
  // The upload id is the list's size before the append plus one, giving 1 to 5; equal ids would be
  // dropped as repeats and the count of five would fail. Every message states a name, so "Stated"
  // in the result marks the one user, u-4, whom no source knows.
  for (const char* user : {"u-1", "u-2", "u-3", "u-4", "u-5"})
    messages << make({.id = QStringLiteral("m-%1").arg(user),
                      .meta = fileMetaJson(messages.size() + 1, "image/jpeg", "a"),
                      .userId = user,
                      .senderName = "Stated"});
  const QList<MediaGalleryItem> items = buildMediaGalleryItems(messages, senders);
  ASSERT_EQ(items.size(), 5);
  QStringList names, avatars;
  for (const MediaGalleryItem& item : items) {
    names.append(item.senderName);
    avatars.append(item.senderAvatarUrl);
  }
  EXPECT_EQ(names, QStringList({"Direct One", "Contact Two", "Member Three", "Stated", "Personal Five"}));
  EXPECT_EQ(avatars, QStringList({"https://a/1.png", "https://a/2m.png", "https://a/3m.png", "", "https://a/5.png"}))
      << "a contact without an avatar passes on to the member cache";
  EXPECT_EQ(senders.accountName, "Ana");
  EXPECT_EQ(senders.accountAvatarUrl, "https://a/me.png");
}

TEST(MediaGalleryItems, TheCaptionIsTheTrimmedTextElseTheForwardedText) {
  const QString jpg = fileMetaJson(1, "image/jpeg", "a.jpg");
  // Calls the caption function directly, so these messages need not qualify as gallery items.
  const auto captionOf = [](const Msg& m) { return mediaGalleryCaption(make(m)); };
  EXPECT_EQ(captionOf({.id = "m", .meta = jpg, .text = "  the harbour \n"}), "the harbour");
  EXPECT_EQ(captionOf({.id = "m", .meta = jpg, .text = "   "}), "");
  // Text of only blanks counts as none, so the forwarded text is used, and it keeps its spaces:
  // trimming applies to the message's own text alone.
  EXPECT_EQ(captionOf({.id = "m", .text = " \t", .forwardedMeta = jpg, .forwardUploadId = 2,
                       .forwardedText = "  as stored "}),
            "  as stored ");
  // With both texts present the forwarder's own wins, and the two are not joined.
  EXPECT_EQ(captionOf({.id = "m", .text = "mine", .forwardedMeta = jpg, .forwardUploadId = 2,
                       .forwardedText = "theirs"}),
            "mine");
}

}  // namespace
}  // namespace app
