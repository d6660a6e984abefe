/*
 * Checks how the message meta readers turn JSON texts into typed values, and how the builders
 * write them back. Most tests feed one literal text to a static tryParse and compare the fields,
 * so the expected values spell out which key spellings, nestings and number forms are accepted.
 * Two tests also swap in a Qt message handler that collects log lines through a file-wide pointer;
 * they must put both back before they end. The later tests cover numbers out of range, nesting
 * beyond the depth limit, and helpers that combine a message's type, meta and forwarded source.
 */
#include <gtest/gtest.h>

#include <functional>

#include "deep_json.h"
#include "models/message_meta.h"

using namespace app;

namespace {

// The forwarded message is copied into its own shared object, so one source can be passed to
// several messages and still be used afterwards.
ChatMessage messageWith(std::optional<QString> type, std::optional<QString> meta, bool isMe,
                        std::optional<ChatMessage> forwarded = std::nullopt) {
  ChatMessageFields f;
  f.id = "m1";
  f.chatId = "c1";
  f.type = std::move(type);
  f.meta = std::move(meta);
  f.isMe = isMe;
  if (forwarded) f.forwardedMessage = std::make_shared<const ChatMessage>(*forwarded);
  return ChatMessage(f);
}

}  // namespace

// A row may stop early: the members it leaves out take the defaults below, so it also asserts what
// an absent field reads as. The upload_id "42" row, for example, expects width 0 and duration 0
// without naming them.
TEST(FileMessageMeta, ReaderVariants) {
  struct Case {
    const char* meta;
    std::optional<qint64> uploadId;  // none: no meta
    const char* contentType = "application/octet-stream";
    const char* filename = "";
    qint64 width = 0;
    qint64 durationMs = 0;
  };
  // Fields may sit under "data", under "payload" or at the top level, and numbers may come as
  // texts: "Width":"640" reads as 640. A missing type is accepted when an upload id is there, but
  // a declared "reply" is refused even with one.
  const Case cases[] = {
      {R"({"type":"file","data":{"upload_id":"42","filename":"  a.txt "}})", 42, "application/octet-stream", "a.txt"},
      {R"({"UploadId":7,"Width":"640","ContentType":"image/png"})", 7, "image/png", "", 640},
      {R"({"Type":"FILE","payload":{"uploadId":9}})", 9},
      {R"({"type":"reply","data":{"upload_id":1}})", std::nullopt},
      {R"({"data":{"upload_id":3,"meta":[{"Name":"duration_ms","Value":"1500"}]}})", 3, "application/octet-stream", "",
       0, 1500},
      {R"({"data":{"upload_id":3,"meta":[{"name":"width","value":"320"}]}})", 3, "application/octet-stream", "", 320},
      {R"({"data":{"filename":"x"}})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {"not json", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meta);
    const auto file = FileMessageMeta::tryParse(QString::fromUtf8(c.meta));
    // Stops the test on a mismatch, since the lines below dereference both optionals; past it, an
    // empty file means the row expected none.
    ASSERT_EQ(file.has_value(), c.uploadId.has_value());
    if (!file) continue;
    EXPECT_EQ(file->uploadId, *c.uploadId);
    EXPECT_EQ(file->contentType, c.contentType);
    EXPECT_EQ(file->filename, c.filename);
    EXPECT_EQ(file->width, c.width);
    EXPECT_EQ(file->durationMs, c.durationMs);
  }
  EXPECT_FALSE(FileMessageMeta::tryParse(std::nullopt));
}

namespace {
// A Qt message handler is a plain function and cannot carry a list with it, so the running test
// lends its own through this pointer. Null means nobody is collecting.
QStringList* capturedLines = nullptr;
// Keeps the bare message and drops its level and source position, so the tests compare wording
// alone. Lines are not passed on to the earlier handler while this one is installed.
void captureLine(QtMsgType, const QMessageLogContext&, const QString& line) {
  if (capturedLines) capturedLines->append(line);
}
}  // namespace

// The kind is matched without regard to case, so "Type":"File" is reported as "file" is. A meta of
// another kind, or of none, is refused without a line.
TEST(FileMessageMeta, OnlyAMetaDeclaredAsAFileReportsAMissingUploadId) {
  struct Case {
    const char* meta;
    bool logged;
  };
  const Case cases[] = {
      {R"({"Longitude":37.61,"Latitude":55.75,"Accuracy":12.6,"Name":"Cafe"})", false},  // a location without kind
      {R"({"userId":"u7","name":"Seven"})", false},                                        // a contact without kind
      {R"({"type":"location","data":{"latitude":1,"longitude":2}})", false},
      {R"({"type":"file","data":{"filename":"a.pdf"}})", true},
      {R"({"Type":"File","filename":"b.pdf"})", true},
  };
  QStringList lines;
  capturedLines = &lines;
  const QtMessageHandler previous = qInstallMessageHandler(captureLine);
  for (const Case& c : cases) {
    // Without this a line logged for one row would be counted against the next.
    lines.clear();
    EXPECT_FALSE(FileMessageMeta::tryParse(QString(c.meta))) << c.meta;
    // Comparing whole lists also catches a second line. The count is the length of the entire
    // meta, not of its data: 43 for the "a.pdf" row.
    const QStringList expected =
        c.logged ? QStringList{QStringLiteral("[FileMessageMeta] no upload_id (%1 chars)").arg(QString(c.meta).size())} : QStringList{};
    EXPECT_EQ(lines, expected) << c.meta;
  }
  // The list is a local, so the handler and the pointer must both be released before the test
  // returns. The loop uses EXPECT for this reason: a failing ASSERT would return early and skip
  // these lines.
  qInstallMessageHandler(previous);
  capturedLines = nullptr;
}

// A refused meta is a peer's text of any size: its line gives the kind, the
// reason and the length, never the text (nor the parser's quote of it).
TEST(MessageMeta, RefusedMetaLinesCarryTheLengthNotTheText) {
  const QString secret = QStringLiteral("secret words");
  // 600 brackets pass the limit of 512 before the words are reached, so the depth is the reason
  // reported and not the invalid text inside.
  const QString deep = QString(600, u'[') + secret + QString(600, u']');
  struct Case {
    // The readers return optionals of different types; reducing each to a bool lets one table hold
    // them all.
    std::function<bool(const QString&)> read;
    QString meta;
    QString line;  // before " (N chars)"
  };
  // The first text is 14 characters long and ends inside a string, so the error falls at byte 15,
  // one past its end. The last two rows are valid JSON of the right kind and fail for want of an
  // id.
  const std::vector<Case> cases = {
      {[](const QString& m) { return bool(LocationMessageMeta::tryParse(m)); }, QStringLiteral("{\"secret words") ,
       QStringLiteral("[LocationMessageMeta] not a JSON: a syntax error at byte 15")},
      {[](const QString& m) { return bool(ForwardMessageMeta::tryParse(m)); }, deep,
       QStringLiteral("[ForwardMessageMeta] not a JSON: nested deeper than 512")},
      {[](const QString& m) { return bool(LocationMessageMeta::tryParse(m)); }, QStringLiteral("[\"secret words\"]"),
       QStringLiteral("[LocationMessageMeta] not a JSON object: array")},
      {[](const QString& m) { return bool(ReplyMessageMeta::tryParse(m)); }, QStringLiteral(R"({"type":"reply","text":"secret words"})"),
       QStringLiteral("[ReplyMessageMeta] no message_id")},
      {[](const QString& m) { return bool(ContactMessageMeta::tryParse(m)); }, QStringLiteral(R"({"type":"contact","name":"secret words"})"),
       QStringLiteral("[ContactMessageMeta] no int user_id")},
  };
  QStringList lines;
  capturedLines = &lines;
  const QtMessageHandler previous = qInstallMessageHandler(captureLine);
  for (const Case& c : cases) {
    lines.clear();
    EXPECT_FALSE(c.read(c.meta)) << c.line.toStdString();
    EXPECT_EQ(lines, QStringList{c.line + QStringLiteral(" (%1 chars)").arg(c.meta.size())});
  }
  qInstallMessageHandler(previous);
  capturedLines = nullptr;
}

TEST(FileMessageMeta, PredicatesAndDuration) {
  FileMessageMeta f;
  // The file extension outweighs the content type, in any case of letters: an .MP3 sent as
  // video/mp4 is audio and not video.
  f.filename = "Song.MP3";
  f.contentType = "video/mp4";
  EXPECT_TRUE(f.isAudio());
  EXPECT_FALSE(f.isVideo());
  // A name ending in a dot has no extension to go by, and text/plain does not make it audio.
  EXPECT_FALSE(FileMessageMeta::isAudioContent("text/plain", "name."));
  EXPECT_TRUE(FileMessageMeta::isAudioContent("audio/x", "n"));
  f.durationMs = 1500;
  EXPECT_EQ(f.duration(), std::chrono::milliseconds(1500));
  // Zero stands for an unknown duration and gives none, not a duration of zero length.
  f.durationMs = 0;
  EXPECT_FALSE(f.duration());
  f.localPath = "/tmp/a";
  EXPECT_TRUE(f.isOptimistic());
}

TEST(MessageMetaBuilders, GoldenTexts) {
  // Whole texts are compared, so key order is fixed too. Zero duration, height and width leave
  // their keys out, while upload_id is written even as 0.
  EXPECT_EQ(FileMessageMeta::buildOptimisticMetaJson("image/png", 0, "a.png", 10, 0, "/tmp/a.png", 0),
            R"({"type":"file","data":{"upload_id":0,"local_path":"/tmp/a.png","content_type":"image/png","filename":"a.png","filesize":10}})");
  // Height comes before width in the arguments but after it in the text: 480 and 640 here. The
  // duration goes into the name/value list as a text.
  EXPECT_EQ(FileMessageMeta::buildOptimisticMetaJson("video/mp4", 2500, "v.mp4", 99, 480, "/v.mp4", 640),
            R"({"type":"file","data":{"upload_id":0,"local_path":"/v.mp4","content_type":"video/mp4","filename":"v.mp4","filesize":99,"width":640,"height":480,"meta":[{"name":"duration_ms","value":"2500","tag":0}]}})");
  EXPECT_EQ(ReplyMessageMeta::buildMetaJson(std::nullopt, "m7"), R"({"type":"reply","data":{"message_id":"m7"}})");
  EXPECT_EQ(ReplyMessageMeta::buildMetaJson(DateTime::utc(1'700'000'000'000'000), "m7"),
            R"({"type":"reply","data":{"message_id":"m7","message_date":"2023-11-14T22:13:20.000Z"}})");
  // The arguments run accuracy, latitude, longitude. Whole numbers keep a ".0" because they are
  // doubles, and the name is trimmed.
  EXPECT_EQ(LocationMessageMeta::buildMetaJson(5, 55.75, 37.0, "  Red Square "),
            R"({"type":"location","data":{"latitude":55.75,"longitude":37.0,"accuracy":5.0,"name":"Red Square"}})");
  EXPECT_EQ(ContactMessageMeta::buildMetaJson("Ann"), R"({"type":"contact","data":{"user_id":0,"user_name":"Ann"}})");
}

TEST(FileMessageMeta, InjectLocalPath) {
  const QString server = R"({"type":"file","data":{"upload_id":5,"meta":[{"name":"duration_ms","value":"900","tag":0}]}})";
  // With no path and only zeros there is nothing to add, and the text comes back as it was.
  EXPECT_EQ(FileMessageMeta::injectLocalPathIntoServerMeta(server, "", 0, 0, 0), server);
  // A duration the server already gave wins: 900 stays although 1500 is passed. The zero height is
  // skipped and the width of 10 is added.
  EXPECT_EQ(FileMessageMeta::injectLocalPathIntoServerMeta(server, "/a", 1500, 0, 10),
            R"({"type":"file","data":{"upload_id":5,"meta":[{"name":"duration_ms","value":"900","tag":0}],"local_path":"/a","width":10}})");
  // With no "data" object, the top level holding the upload id is the target, and the name/value
  // list is created there.
  EXPECT_EQ(FileMessageMeta::injectLocalPathIntoServerMeta(R"({"UploadId":5})", "", 700, 0, 0),
            R"({"UploadId":5,"meta":[{"name":"duration_ms","value":"700","tag":0}]})");
  // An upload id under an unknown key marks no target, so the path is dropped and the text is
  // unchanged.
  const QString noTarget = R"({"x":{"upload_id":5}})";
  EXPECT_EQ(FileMessageMeta::injectLocalPathIntoServerMeta(noTarget, "/a", 0, 0, 0), noTarget);
}

TEST(ReplyMessageMeta, ReaderVariants) {
  // Unlike a file meta, a reply must declare its type; a message id alone is not enough.
  EXPECT_FALSE(ReplyMessageMeta::tryParse(R"({"data":{"message_id":"1"}})"));
  // The snapshot is a JSON text inside the JSON and is parsed a second time. It supplies the id
  // and the date, and its "Meta" object is turned back into text.
  const auto fromSnapshot =
      ReplyMessageMeta::tryParse(R"({"type":"reply","data":{"Message":"{\"Id\":\"m9\",\"Created\":1700000000000,\"Meta\":{\"a\":1}}"}})");
  ASSERT_TRUE(fromSnapshot);
  EXPECT_EQ(fromSnapshot->messageId, "m9");
  EXPECT_EQ(fromSnapshot->messageDate, DateTime::utc(1'700'000'000'000'000));
  EXPECT_EQ(fromSnapshot->snapshot->meta, R"({"a":1})");
  const auto flat = ReplyMessageMeta::tryParse(R"({"type":"Reply","message_id":12,"message_date":"2026-01-01T10:00:00+02:00"})");
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->messageId, "12");
  EXPECT_EQ(flat->messageDate->toIso8601(), "2026-01-01T08:00:00.000Z");
  // An unreadable snapshot leaves no id from any source, so the whole reply is refused.
  EXPECT_FALSE(ReplyMessageMeta::tryParse(R"({"type":"reply","data":{"message":"{bad"}})"));
}

TEST(LocationMessageMeta, ReaderVariantsAndMapLink) {
  // A latitude must lie within 90 degrees, also when given as a text.
  EXPECT_FALSE(LocationMessageMeta::tryParse(R"({"lat":"91","lon":10})"));
  const auto loc = LocationMessageMeta::tryParse(R"({"lat":"55.5","lon":37,"acc":-5})");
  // A negative accuracy becomes 0 and does not cost the location.
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->accuracy, 0);
  EXPECT_FALSE(loc->name);
  EXPECT_EQ(loc->webMapsUri().toString(), "https://www.openstreetmap.org/?mlat=55.5&mlon=37.0#map=16/55.5/37.0");
  EXPECT_FALSE(LocationMessageMeta::tryParse(R"({"type":"location","data":{"name":"x"}})"));
  EXPECT_FALSE(LocationMessageMeta::tryParse(R"({"type":"file","lat":1,"lon":1})"));
}

TEST(ContactForwardSystemMeta, ReaderVariants) {
  // A text must be a whole number to serve as an id, while a JSON number is cut to one: "12.5" is
  // refused, 12.7 gives 12.
  EXPECT_FALSE(ContactMessageMeta::tryParse(R"({"type":"contact","data":{"user_id":"12.5"}})"));
  EXPECT_EQ(ContactMessageMeta::tryParse(R"({"type":"contact","data":{"user_id":12.7,"name":"Bo"}})")->userId, 12);
  EXPECT_EQ(ContactMessageMeta::tryParse(R"({"Id":"5"})")->userId, 5);

  EXPECT_FALSE(ForwardMessageMeta::tryParse(R"({"data":{"message_id":"1"}})"));
  const auto fwd = ForwardMessageMeta::tryParse(R"({"type":"forward","data":{"MessageId":"1","UploadId":"33"}})");
  ASSERT_TRUE(fwd);
  EXPECT_EQ(fwd->uploadId, 33);
  EXPECT_EQ(fwd->sourceChatId, "");

  // At the top level only the type is taken; reason and name count when they are inside "data", as
  // the next case shows.
  const auto topLevel = SystemMessageMeta::tryParse(R"({"type":"Missed_Call","reason":"busy","name":"x"})");
  ASSERT_TRUE(topLevel);
  EXPECT_TRUE(topLevel->isMissedCall());
  EXPECT_FALSE(topLevel->reason);
  EXPECT_FALSE(topLevel->name);
  const auto nested = SystemMessageMeta::tryParse(R"({"type":"missed_call","data":{"Reason":"BUSY","media":"Video","userid":"4"}})");
  EXPECT_TRUE(nested->isBusy());
  EXPECT_TRUE(nested->isVideo());
  EXPECT_EQ(nested->userId, 4);
}

// A peer's numbers that no integer or date of the records can hold are
// unusable values: the next key variant, the default, or no meta at all.
TEST(MessageMetaNumbers, OutOfRangeNumbersAreUnusable) {
  const auto file = [](const char* data) {
    return FileMessageMeta::tryParse(QStringLiteral(R"({"type":"file","data":%1})").arg(QString::fromUtf8(data)));
  };
  EXPECT_FALSE(file(R"({"upload_id":1e300})"));
  EXPECT_FALSE(file(R"({"upload_id":-1e300})"));
  EXPECT_FALSE(file(R"({"upload_id":18446744073709551615})"));  // beyond qint64
  // This is 2^63, one more than the largest qint64. That largest value itself rounds to 2^63 as a
  // double, so a range check made in doubles has to exclude the bound.
  EXPECT_FALSE(file(R"({"upload_id":9223372036854775808.0})"));
  EXPECT_EQ(file(R"({"upload_id":1e300,"UploadId":4})").value().uploadId, 4);  // the next variant
  EXPECT_EQ(file(R"({"upload_id":9223372036854775807})").value().uploadId, INT64_MAX);
  EXPECT_EQ(file(R"({"upload_id":-9.2e18})").value().uploadId, qint64(-9.2e18));
  const auto sized = file(R"({"upload_id":1,"filesize":1e300,"width":1e300,"height":-1e300,)"
                          R"("meta":[{"name":"height","value":"480"}]})");
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->filesize, 0);
  EXPECT_EQ(sized->width, 0);
  EXPECT_EQ(sized->height, 480);  // the name/value item
  // A name/value number beyond qint64 is no integer (it read as -1).
  EXPECT_EQ(file(R"({"upload_id":1,"meta":[{"name":"width","value":18446744073709551615}]})").value().width, 0);
  // What an unusable id costs depends on the kind: a contact cannot do without its user id, while
  // a forward or a system notice is still read with the field empty.
  EXPECT_FALSE(ContactMessageMeta::tryParse(R"({"type":"contact","data":{"user_id":1e300}})"));
  EXPECT_FALSE(ForwardMessageMeta::tryParse(R"({"type":"forward","data":{"message_id":"1","upload_id":1e300}})").value().uploadId);
  EXPECT_FALSE(SystemMessageMeta::tryParse(R"({"type":"x","data":{"user_id":1e300}})").value().userId);
  // A number's text form keeps an unsigned value as it is.
  EXPECT_EQ(ForwardMessageMeta::tryParse(R"({"type":"forward","message_id":18446744073709551615})").value().messageId,
            "18446744073709551615");

  // "message_date" in milliseconds: sixteen digits (beyond year 32767, and
  // beyond qint64 once in microseconds) or 1e300 give no date; the
  // snapshot's creation time is the next candidate.
  for (const char* date : {"9999999999999999", "-9999999999999999", "1e300", "\"9999999999999999\""}) {
    SCOPED_TRACE(date);
    const auto reply = ReplyMessageMeta::tryParse(
        QStringLiteral(R"({"type":"reply","data":{"message_id":"m","message_date":%1}})").arg(QString::fromUtf8(date)));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->messageDate);
    const auto withSnapshot = ReplyMessageMeta::tryParse(QStringLiteral(
        R"({"type":"reply","data":{"message_date":%1,"Message":{"Id":"m","Created":1700000000000}}})")
                                                             .arg(QString::fromUtf8(date)));
    ASSERT_TRUE(withSnapshot);
    EXPECT_EQ(withSnapshot->messageDate, DateTime::utc(1'700'000'000'000'000));
  }
  // The fraction of a millisecond is dropped, not rounded up.
  EXPECT_EQ(ReplyMessageMeta::tryParse(R"({"type":"reply","data":{"message_id":"m","message_date":1700000000000.9}})")
                .value()
                .messageDate,
            DateTime::utc(1'700'000'000'000'000));
}

// Meta is read with a depth limit, so nothing deep reaches the recursive
// writer: a snapshot's "Meta" object is written back to text, and the local
// path injection writes the whole meta.
TEST(MessageMetaDepth, MetaDeeperThanTheLimitIsUnreadable) {
  const auto reply = [](const std::string& snapshotMeta) {
    return ReplyMessageMeta::tryParse(QString::fromStdString(
        R"({"type":"reply","data":{"message_id":"m","Message":{"Id":"m","Meta":)" + snapshotMeta + "}}}"));
  };
  // Three objects hold the snapshot's "Meta".
  const auto deepest = reply(test::nestedObjects(kMaxJsonDepth - 3));
  ASSERT_TRUE(deepest && deepest->snapshot);
  EXPECT_EQ(deepest->snapshot->meta.toStdString(), test::nestedObjects(kMaxJsonDepth - 3));
  // One level more makes the entire text unreadable, so the reply is lost although its own
  // message_id lies near the top.
  EXPECT_FALSE(reply(test::nestedObjects(kMaxJsonDepth - 2)));
  EXPECT_FALSE(reply(test::nestedObjects(100'000)));  // about 600 KB

  // A snapshot carried as a text is read with the same limit.
  const std::string deepText = Json(R"({"Id":"m","Meta":)" + test::nestedObjects(100'000) + "}").dump();
  // Json made from a std::string is a string value, and its dump is quoted and escaped. The outer
  // text is therefore shallow and still gives its id; just the snapshot is lost.
  const auto fromText =
      ReplyMessageMeta::tryParse(QString::fromStdString(R"({"type":"reply","data":{"message_id":"r","Message":)" + deepText + "}}"));
  ASSERT_TRUE(fromText);
  EXPECT_EQ(fromText->messageId, "r");
  EXPECT_FALSE(fromText->snapshot);

  const QString deepFile =
      QString::fromStdString(R"({"type":"file","data":{"upload_id":1,"x":)" + test::nestedArrays(100'000) + "}}");
  EXPECT_EQ(FileMessageMeta::injectLocalPathIntoServerMeta(deepFile, "/tmp/a.png", 0, 10, 10), deepFile);
  EXPECT_FALSE(FileMessageMeta::tryParse(deepFile));
  EXPECT_FALSE(readDeclaredMetaType(deepFile));
  EXPECT_FALSE(isNonTextMessageContent(deepFile, std::nullopt));
  // Brackets inside texts do not count.
  const QString bracketsInText = QString::fromStdString(R"({"type":"file","data":{"upload_id":2,"filename":")" +
                                                        std::string(2000, '[') + R"(\"{"}})");
  // The name also holds an escaped quote followed by a brace: a depth count that took that quote
  // for the end of the text would go wrong from there.
  const auto withBrackets = FileMessageMeta::tryParse(bracketsInText);
  ASSERT_TRUE(withBrackets);
  EXPECT_EQ(withBrackets->uploadId, 2);
}

TEST(MessageMetaHelpers, EffectiveFileMetaAndContentKind) {
  const QString fileMeta = R"({"type":"file","data":{"upload_id":5,"filename":"a.pdf"}})";
  const ChatMessage source = messageWith(QString("file"), fileMeta, false);
  const ChatMessage incoming = messageWith(QString("forward"), R"({"type":"forward","data":{"message_id":"1"}})", false, source);
  // An incoming forward without an upload id of its own has no file, even though the forwarded
  // source carries one with id 5.
  EXPECT_FALSE(effectiveFileMeta(incoming));
  const ChatMessage incomingWithUpload =
      messageWith(QString("forward"), R"({"type":"forward","data":{"message_id":"1","upload_id":77}})", false, source);
  EXPECT_EQ(effectiveFileMeta(incomingWithUpload)->uploadId, 77);
  // For the user's own message the source's file meta is used as it is, with no forward meta
  // needed.
  const ChatMessage own = messageWith(QString("forward"), std::nullopt, true, source);
  EXPECT_EQ(effectiveFileMeta(own)->uploadId, 5);
  EXPECT_EQ(effectiveFileMeta(source)->filename, "a.pdf");

  // A blank value is passed over, a key with a leading space is no match, and the value found is
  // lowercased.
  EXPECT_EQ(readDeclaredMetaType(R"({"type":" "," Type":"x","Type":"Reply"})"), QString("reply"));
  EXPECT_FALSE(readDeclaredMetaType(R"({"a":1})"));
  EXPECT_TRUE(isNonTextMessageContent(std::nullopt, QString("Location")));
  EXPECT_FALSE(isNonTextMessageContent(QString(""), std::nullopt));
  EXPECT_TRUE(isNonTextMessageContent(R"({"type":"missed_call"})", QString("system")));
  // The message type matters as well as the meta: the same file meta counts as non-text when no
  // type is given, but not under "system".
  EXPECT_FALSE(isNonTextMessageContent(fileMeta, QString("system")));
  EXPECT_TRUE(isNonTextMessageContent(fileMeta, std::nullopt));
  EXPECT_FALSE(isNonTextMessageContent(R"({"type":"reply","data":{"message_id":"1"}})", QString("reply")));
}
