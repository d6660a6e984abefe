// The summary line of every content kind, call lines by sender, reply targets
// (snapshot first, deleted and missing), and the typing label with its "#" tails.
#include <gtest/gtest.h>

#include "ui/message_lines/message_chip_summary.h"
#include "ui/message_lines/typing_label.h"
#include "testing/mention_ids.h"

using namespace app;
using Glyph = MessageChipGlyph;
using Thumb = MessageChipThumbSpec::Kind;

namespace {

using testing_support::kAnnUserId;
using testing_support::kUnknownUserId;
AppLocalizations en() { return lookupAppLocalizations(AppLocale::fromName(u"en")); }

// The two-argument arg() fills both places in one pass, so a "%1" inside a file name would not be
// replaced again. Nothing is escaped for JSON, so the names must not hold quotes or backslashes.
QString fileMeta(const char* contentType, const char* name) {
  return QStringLiteral(R"({"type":"file","data":{"upload_id":5,"content_type":"%1","filename":"%2"}})")
      .arg(QLatin1String(contentType), QString::fromUtf8(name));
}

// Stands in for a name resolver. An empty result means that the id is not known.
QString names(const QString& id) { return id == kAnnUserId ? QStringLiteral("Ann") : QString(); }

// Passes empty resolvers, so ids in the text stay as they are. NamesComeFromTheResolvers covers
// the case with names.
MessageChipSummary summarize(const std::optional<QString>& meta, const QString& text, const std::optional<QString>& type,
                             bool isMe = false) {
  return summarizeMessageContent(en(), meta, {}, {}, text, type, isMe);
}
}  // namespace

TEST(MessageChipSummary, EveryKind) {
  // Rows that look alike differ in the rule they pin. An image content type wins over the name
  // "song.mp3", but "voice.m4a" turns video/mp4 into audio. The type is matched without regard to
  // case ("File", "LOCATION"). Coordinates may be a string or a number. A blank contact name falls
  // back to "#42". Plain text gives its first line that is not blank, without markup and with runs
  // of spaces joined, so "**Bold**   words" reads "Bold words".
  struct Case {
    std::optional<QString> meta;
    QString text;
    std::optional<QString> type;
    const char* withEmoji;
    std::optional<Glyph> glyph;
    std::optional<Thumb> thumb;
    // Left out in rows whose thumb is a picture, a video or a map, and in rows without a thumb.
    // The check below then skips the icon.
    std::optional<Glyph> thumbGlyph = std::nullopt;
  } cases[] = {
      {fileMeta("image/jpeg", "a.jpg"), "", "file", "📷 Photo", Glyph::photo, Thumb::image},
      {fileMeta("image/jpeg", "a.jpg"), "  at the beach ", "file", "📷 at the beach", Glyph::photo, Thumb::image},
      {fileMeta("image/png", "song.mp3"), "", "file", "📷 Photo", Glyph::photo, Thumb::image},
      {fileMeta("video/mp4", "v.mp4"), "", "file", "🎬 Video", Glyph::movie, Thumb::video},
      {fileMeta("video/mp4", "voice.m4a"), "", "file", "🎧 Audio", Glyph::playArrow, Thumb::icon, Glyph::playArrow},
      {fileMeta("audio/ogg", "v.ogg"), "", "file", "🎧 Audio", Glyph::playArrow, Thumb::icon, Glyph::playArrow},
      {fileMeta("application/pdf", "  report.pdf "), "", "file", "📎 report.pdf", Glyph::file, Thumb::icon, Glyph::pdf},
      {fileMeta("application/zip", ""), "", "file", "📎 File", Glyph::file, Thumb::icon, Glyph::file},
      {fileMeta("text/plain", "n.txt"), "", "file", "📎 n.txt", Glyph::file, Thumb::icon, Glyph::textDocument},
      {std::nullopt, "", "File", "📎 File", Glyph::file, Thumb::icon, Glyph::file},
      {std::nullopt, "", "LOCATION", "📍 Location", Glyph::place, Thumb::icon, Glyph::place},
      {R"({"lat":"55.5","lon":37})", "", "location", "📍 Location", Glyph::place, Thumb::location},
      {R"({"type":"contact","data":{"user_id":42,"user_name":"  "}})", "ignored", "contact", "👤 #42", Glyph::person,
       Thumb::icon, Glyph::person},
      {R"({"type":"contact","data":{"user_id":42,"user_name":"Bo"}})", "", "contact", "👤 Bo", Glyph::person,
       Thumb::icon, Glyph::person},
      {std::nullopt, "\n  \n**Bold**   words\nsecond", std::nullopt, "Bold words", std::nullopt, std::nullopt},
      {std::nullopt, "   ", std::nullopt, "Original message unavailable", std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt, "Original message unavailable", std::nullopt, std::nullopt},
      {R"({"type":"joined_chat"})", "Ann joined\nmore", "system", "Ann joined", std::nullopt, std::nullopt},
      {R"({"type":"missed_call","data":{"media":"video"}})", "x", "system", "📞 Missed video call", Glyph::missedCall,
       std::nullopt},
  };
  for (const Case& c : cases) {
    const MessageChipSummary s = summarize(c.meta, c.text, c.type);
    // Names the row in a failure message, since the same expectations run for the whole table.
    SCOPED_TRACE(c.withEmoji);
    EXPECT_EQ(s.textWithEmoji(), QString::fromUtf8(c.withEmoji));
    EXPECT_EQ(s.icon, c.glyph);
    // An absent thumb is turned into nullopt before comparing, so a row that expects none and a
    // row that expects a kind go through the same check.
    EXPECT_EQ(s.thumb ? std::optional<Thumb>(s.thumb->kind) : std::nullopt, c.thumb);
    if (c.thumbGlyph) {
      EXPECT_EQ(s.thumb->icon, *c.thumbGlyph);
    }
  }
}

// The same record reads differently for the two sides. The caller's own line tells the reason and
// leaves out the media, while the other side's line tells the media and leaves out the reason.
TEST(MessageChipSummary, CallLinesBySender) {
  const auto t = en();
  const auto meta = [](const char* data) { return SystemMessageMeta::tryParse(QString::fromUtf8(data)); };
  EXPECT_EQ(missedCallSystemText(t, meta(R"({"type":"missed_call","data":{"media":"video","reason":"busy"}})"), true),
            "Outgoing call · Busy");
  EXPECT_EQ(missedCallSystemText(t, meta(R"({"type":"missed_call","data":{"media":"video","reason":"busy"}})"), false),
            "Missed video call");
  // Without a data object the own line falls back to "No answer", and the other side's line drops
  // the word "video".
  EXPECT_EQ(missedCallSystemText(t, meta(R"({"type":"missed_call"})"), true), "Outgoing call · No answer");
  EXPECT_EQ(missedCallSystemText(t, meta(R"({"type":"missed_call"})"), false), "Missed call");
  // A system message of another type gives no call line, and neither does a missing record. The
  // caller must then find its text elsewhere.
  EXPECT_EQ(missedCallSystemText(t, meta(R"({"type":"joined_chat"})"), false), std::nullopt);
  EXPECT_EQ(missedCallSystemText(t, std::nullopt, false), std::nullopt);
}

TEST(MessageChipSummary, NamesComeFromTheResolvers) {
  // The id follows an "@" here. The sign stays and the id alone is replaced, which gives "hi
  // @Ann".
  const QString caption = "hi @" + kAnnUserId;
  const auto image = fileMeta("image/jpeg", "a.jpg");
  EXPECT_EQ(summarizeMessageContent(en(), image, names, names, caption, "file").text, "hi @Ann");
  // With no resolvers the caption comes back unchanged, raw id included.
  EXPECT_EQ(summarizeMessageContent(en(), image, {}, {}, caption, "file").text, caption);
  // An id without "@" is replaced as well, and the first of the two resolvers is enough for that.
  EXPECT_EQ(summarizeMessageContent(en(), std::nullopt, names, {}, "ping " + kAnnUserId, std::nullopt).text, "ping Ann");
}

TEST(MessageChipSummary, ReplyTargets) {
  const auto t = en();
  ChatMessageFields f;
  f.id = "m1";
  f.text = "from the store";
  f.type = "system";
  f.meta = R"({"type":"missed_call","data":{"reason":"busy"}})";
  f.isMe = true;
  // The message keeps the fields as they are at this point. Setting the status afterwards affects
  // the second message and not this one.
  const ChatMessage stored(f);
  f.status = ChatMessageStatus::deleted;
  const ChatMessage deleted(f);
  ReplyMessageSnapshot snap;
  snap.text = "from the snapshot";

  // With neither a stored message nor a snapshot there is nothing to sum up, so the unavailable
  // text appears.
  EXPECT_EQ(summarizeMessageForChip(t, nullptr, std::nullopt).textWithEmoji(), "Original message unavailable");
  // Deletion wins over the snapshot, so the quoted text does not come back once the stored message
  // is marked as deleted.
  EXPECT_EQ(summarizeMessageForChip(t, &deleted, snap).textWithEmoji(), "Message deleted");
  // A call target always reads as the other side's missed call.
  EXPECT_EQ(summarizeMessageForChip(t, &stored, std::nullopt).textWithEmoji(), "📞 Missed call");
  // The snapshot's text and its (empty) type win over the stored message's.
  EXPECT_EQ(summarizeMessageForChip(t, &stored, snap).textWithEmoji(), "from the snapshot");
  // The snapshot now has no text and no meta of its own. The call line must come from the stored
  // message's meta, which shows that the two sources are combined field by field.
  snap.text.clear();
  snap.type = "system";
  EXPECT_EQ(summarizeMessageForChip(t, &stored, snap).textWithEmoji(), "📞 Missed call");
  // With its own meta and type the snapshot is enough, even when no message is stored.
  snap.meta = fileMeta("video/mp4", "v.mp4");
  snap.type = "file";
  EXPECT_EQ(summarizeMessageForChip(t, nullptr, snap).textWithEmoji(), "🎬 Video");
}

TEST(TypingLabel, NamesAndTails) {
  const auto t = en();
  // The spaces around "Ann" are deliberate input: the labels below must show the name trimmed.
  QHash<qint64, QString> known{{17, " Ann "}, {18, "Bob"}};
  QList<qint64> asked;
  // Records each look-up, so the test can also tell which ids were never asked for. An unknown id
  // gives an empty name.
  const TypingNameSource source{[&](qint64 id) {
    asked.append(id);
    return known.value(id);
  }};
  // Blank ids do not count as typers. With "18", "17" and "99" the first is named and the count is
  // 3 - 1 = 2. "user-abcdef" is not numeric and ends up as its last four characters, "#cdef".
  struct Case {
    QStringList ids;
    std::optional<QString> label;
  } cases[] = {
      {{}, std::nullopt},
      {{" ", ""}, std::nullopt},
      {{"17"}, "Ann is typing…"},
      {{" 17 ", "18"}, "Ann and Bob are typing…"},
      {{"18", "17", "99"}, "Bob and 2 more are typing…"},
      {{"user-abcdef"}, "#cdef is typing…"},
      {{" bob ", "17"}, "#bob and Ann are typing…"},  // a public id is never looked up, numeric ones are
      {{"1002", "bob"}, "#1002 and #bob are typing…"},
      {{"abc"}, "#abc is typing…"},
      {{"123456"}, "#3456 is typing…"},  // numeric, not loaded yet
      {{"0"}, "#0 is typing…"},
      {{"-5"}, "#-5 is typing…"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatTypingLabel(t, source, c.ids), c.label) << c.ids.join(',').toStdString();
  // 0 and -5 look like integers but are not positive, so they must go straight to the "#" form
  // without a look-up.
  EXPECT_FALSE(asked.contains(0));
  EXPECT_FALSE(asked.contains(-5));
  // Once the name arrives, the same ids read with it.
  known.insert(123456, "Cy");
  // The formatter keeps no result of the earlier failed look-up, so a redraw is enough to show the
  // new name.
  EXPECT_EQ(formatTypingLabel(t, source, {"123456"}), "Cy is typing…");
  EXPECT_EQ(typingFallbackTail("  "), "#?");
}

TEST(TypingLabel, LocalNamesBeforeTheServers) {
  AppData data;
  // The first contact has a blank name and must not end the search for u1. The second one must win
  // over the server's name.
  data.pelorinContacts = {PelorinContact{"u1", "  "}, PelorinContact{"u2", "Contact Two"}};
  ChatFields group;
  group.id = "g";
  group.type = ChatType::privateGroup;
  group.title = "Group";
  // u1 is in this group too, and the group comes before the direct chat in the list. If groups
  // could name a user, u1 would read "Group".
  group.participantIds = {"u1", "u3"};
  ChatFields direct;
  direct.id = "p";
  direct.type = ChatType::p2P;
  direct.title = "Chat With One";
  // The spaces around u1 check that participant ids are trimmed before they are compared.
  direct.participantIds = {"me", " u1 "};
  data.chats = {Chat(group), Chat(direct)};
  const auto info = [](const char* id, const char* name) {
    vcapp::UserInfo u;
    u.id = QString::fromUtf8(id);
    u.name = QString::fromUtf8(name);
    return u;
  };
  EXPECT_EQ(resolveDisplayNameForUserInfo(data, info("u2", "Server")), "Contact Two");
  EXPECT_EQ(resolveDisplayNameForUserInfo(data, info("u1", "Server")), "Chat With One");  // blank contact skipped
  EXPECT_EQ(resolveDisplayNameForUserInfo(data, info("u3", " Server ")), "Server");     // groups do not name
  // A blank id skips the contacts and chats, so it cannot match an entry whose own id is blank.
  EXPECT_EQ(resolveDisplayNameForUserInfo(data, info("", "Nameless")), "Nameless");
}
