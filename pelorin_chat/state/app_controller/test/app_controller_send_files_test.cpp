// Files, locations and forwards of the outbox: the optimistic message, the
// upload with its progress, the announcement under the local id, the
// failures that stay on the message and their retries; the upload limit
// probe, the recent forward targets and the group avatar.

#include <QFile>

#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/file_downloader_service.h"
#include "data/file_transfer/file_uploader.h"
#include "data/file_transfer/media_persistent_cache.h"
#include <QImage>
#include "models/message_meta.h"
#include "app_controller_fixture.h"
#include "fake_uploader.h"
#include "hv_link_fake.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// Sends files, locations and forwards through AppController with a scripted uploader, recorded API
// calls and real files in a temporary directory. A file send adds a local message, hands the file
// to the uploader, turns the result into an UploadInfo and announces it under the local id; the
// server's copy then replaces the local message, or the failure stays on it for a retry.
// SendFilesTest holds the shared parts, and two fixtures derived from it add the face photo report
// and the secret mode. They fill their part of `deps` before calling the base SetUp(), because
// that is where the controller starts.
UploadedFile uploaded(const QString& id, const QString& name = "note.mp3") {
  return UploadedFile{.sendMs = 5, .postProcessMs = 7, .uploadId = id, .url = {}, .contentType = "audio/mpeg",
                      .byteSize = 1000, .fileName = name};
}

// Flattens the entries to "name=value" in their order, so one comparison checks names, values and
// order together. A missing list gives an empty result.
QStringList metaEntries(const vcapp::UploadInfo& info) {
  QStringList entries;
  for (const vcapp::NameAndValue& e : info.meta.value_or(vcapp::NameAndValueList{})) {
    entries << e.name.value_or(QString()) + "=" + e.value.value_or(QString());
  }
  return entries;
}

class SendFilesTest : public AppControllerTest {
 protected:
  // Runs account() through the virtual call, so a derived fixture can start the same setup with
  // another account.
  void SetUp() override {
    deps.uploader = &uploader;
    deps.downloadedFiles = &files;
    // 3,700,999 microseconds must become 3700 ms in the meta: the rest is cut off, as rounding
    // would give 3701.
    deps.measureAudioMicros = [](QString) -> QCoro::Task<std::optional<qint64>> { co_return 3'700'999; };
    start(account());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}), chatInfo("c2", ChatType::p2P, {"me", "u2"})});
    path = dir.filePath("note.mp3");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // 1000 bytes on disk, the same number as the byteSize in uploaded() and the total the progress
    // calls use.
    file.write(QByteArray(1000, 'a'));
    uploader.answer = [](const QString&, const FileUploader::Progress&) { return uploaded("42"); };
    api.SendChatFile.answer = [this](const QString&, const std::optional<QString>&, const vcapp::UploadInfo&,
                                     const QString&) {
      return vcapp::SendChatFileResponse{.message = apiMessage("s1", "", "me", clock->nowMicros())};
    };
  }
  virtual AppData account() const { return signedIn(); }
  // The chat's only message still under a local id.
  std::optional<ChatMessage> localMessage(const QString& chatId = "c1") const {
    // An empty result after a send means that the server's copy has taken over, so tests also use
    // this to see that a send is through.
    for (const ChatMessage& m : controller->chatMessagesInTimeline(chatId)) {
      if (m.isLocal()) return m;
    }
    return std::nullopt;
  }
  // Gives back whether the wait succeeded, so a test can assert on it before it reads the message.
  bool settledFailed(const QString& chatId = "c1") {
    return settleUntil([&] {
      const auto m = localMessage(chatId);
      return m && (*m)->localSendStatus == LocalSendStatus::failed;
    });
  }
  FakeUploader uploader;
  // The order of these three matters: `files` is built from `cache` and `downloader`, and members
  // are built in the order they are declared.
  MediaPersistentCache cache{dir.filePath("media-cache")};
  FileDownloaderService downloader{api, *clock, QSslConfiguration()};
  DownloadedFilesController files{cache, downloader};
  QString path;
};

// The sender never downloads its own attachment: once uploaded, the file's
// state is ready from the local file and the media cache has a copy.
TEST_F(SendFilesTest, ASentPictureSeedsItsDownloadedStateFromTheLocalFile) {
  const QString picture = dir.filePath("pic.png");
  // The pixels are not filled in, as their content does not matter: the expected bytes are read
  // back from the saved file.
  QImage(20, 10, QImage::Format_RGB32).save(picture, "PNG");
  QFile read(picture);
  read.open(QIODevice::ReadOnly);
  const QByteArray bytes = read.readAll();
  uploader.answer = [](const QString&, const FileUploader::Progress&) {
    UploadedFile file = uploaded("42", "pic.png");
    // uploaded() says audio/mpeg, so the type is set here to make the upload count as a picture.
    file.contentType = "image/png";
    return file;
  };
  // The picture layer is told once the picture is held, so its bubble keeps what it showed.
  QStringList told;
  QObject::connect(controller.get(), &AppController::sentPictureSeeded,
                   [&](qint64 uploadId, const QString& local) { told << QStringLiteral("%1 %2").arg(uploadId).arg(local); });
  EXPECT_EQ(runTask(controller->sendChatFile("c1", picture)), std::nullopt);
  // Waits for both places, the state in memory and the copy in the media cache, since the test
  // reads both below.
  ASSERT_TRUE(settleUntil([&] { return files.stateOf(42).has_value() && cache.read(42).has_value(); }));
  // std::get throws when the state is of another kind, so a download still running or failed would
  // end the test here.
  const DownloadedFileReady ready = std::get<DownloadedFileReady>(*files.stateOf(42));
  EXPECT_EQ(ready.bytes, bytes);
  EXPECT_EQ(ready.width, 20);
  EXPECT_EQ(ready.height, 10);
  // The cached name is made from the upload id, 42, and the picture's extension, not from the
  // local name pic.png.
  EXPECT_EQ(cache.read(42)->file, dir.filePath("media-cache/m-42.png"));
  ASSERT_TRUE(settleUntil([&] { return !told.isEmpty(); }));
  EXPECT_EQ(told, QStringList{"42 " + picture});
  // Other files are not pictures to keep.
  uploader.answer = [](const QString&, const FileUploader::Progress&) { return uploaded("43"); };
  EXPECT_EQ(runTask(controller->sendChatFile("c1", path)), std::nullopt);
  ASSERT_TRUE(settleUntil([&] { return api.SendChatFile.calls.size() == 2; }));
  // Gives a wrong late signal for the audio file time to arrive before the count is checked.
  settle();
  EXPECT_EQ(told.size(), 1);
}

TEST_F(SendFilesTest, AFileShowsAtOnceUploadsWithProgressAndIsAnnouncedUnderItsLocalId) {
  QList<FileUploadProgressMap> published;
  controller->fileUploadProgress().listen([&](const FileUploadProgressMap& map) { published << map; });
  QString localId;
  // The checks sit inside the upload, the one moment when the message must already exist and the
  // upload is not over. A check after the send would see the server's copy instead.
  uploader.answer = [&](const QString&, const FileUploader::Progress& progress) {
    // The bubble is there before the upload ends, with the file's facts in its meta.
    const auto m = localMessage();
    EXPECT_TRUE(m && (*m)->type == QStringLiteral("file") && (*m)->localSendStatus == LocalSendStatus::sending);
    const auto meta = FileMessageMeta::tryParse((*m)->meta);
    EXPECT_TRUE(meta && meta->isOptimistic() && meta->durationMs == 3700 && meta->filesize == 1000) << (*m)->meta->toStdString();
    EXPECT_EQ(meta->contentType, QStringLiteral("audio/mpeg"));
    localId = (*m)->id;
    // Of 1000 bytes, 10 is 1 % and is published, 12 is still 1 % and is not, 20 is 2 % and is. The
    // first 1000 starts the processing phase and the repeated one adds nothing. With the removal
    // at the end that makes four.
    for (qint64 sent : {10, 12, 20, 1000, 1000}) progress(sent, 1000);
    return uploaded("42");
  };
  EXPECT_EQ(runTask(controller->sendChatFile("c1", path, QStringLiteral(" caption "))), std::nullopt);
  // Two things have to be over: the swap of the local message and the removal of its progress
  // entry.
  ASSERT_TRUE(settleUntil([&] { return !localMessage() && controller->fileUploadProgress().value().isEmpty(); }));
  // Published at 1 %, 2 % and once for the processing phase; the entry is gone at the end.
  ASSERT_EQ(published.size(), 4);
  EXPECT_EQ(published.at(0).value(localId).sent, 10);
  EXPECT_EQ(published.at(1).value(localId).sent, 20);
  EXPECT_TRUE(published.at(2).value(localId).processingSince.has_value());
  EXPECT_TRUE(published.at(3).isEmpty());
  ASSERT_EQ(api.SendChatFile.calls.size(), 1u);
  const auto& [chat, text, info, uid] = api.SendChatFile.calls.front();
  EXPECT_EQ(text, QStringLiteral("caption"));
  // The local id doubles as the uid of the request, which links the server's message to the one
  // already on screen.
  EXPECT_EQ(uid, localId);
  EXPECT_EQ(info.id, 42);
  // The upload gave an empty url, which is left out rather than sent as an empty string.
  EXPECT_EQ(info.url, std::nullopt);
  EXPECT_EQ(info.name, QStringLiteral("note.mp3"));
  // The duration comes from the measured audio; the 5 and 7 are the times from uploaded().
  EXPECT_EQ(metaEntries(info), (QStringList{"duration_ms=3700", "file_send_ms=5", "post_process_ms=7"}));
  EXPECT_EQ(messageIds("c1"), QStringList{"s1"});
}

TEST_F(SendFilesTest, AFailedUploadOrAnnouncementStaysOnTheMessage) {
  struct Case {
    const char* name;
    std::function<UploadedFile()> upload;
    qint64 sendResult;
    QString error;
    size_t announcements;
  };
  const QString empty = QStringLiteral("Файл пустой или недоступен — отправка невозможна (0 байт)");
  const Case cases[] = {
      {"upload refused", [&]() -> UploadedFile { throw FileTransferException(-1, empty); }, 0, empty, 0},
      {"upload id not a number", [] { return uploaded("x42"); }, 0,
       QStringLiteral("Сервер вернул некорректный идентификатор загрузки"), 0},
      {"announcement refused", [] { return uploaded("42"); }, 9, QStringLiteral("API error [code=9]"), 1},
  };
  for (const Case& c : cases) {
    // A chat of its own for each case, so localMessage() cannot find the failed message of the
    // case before.
    const QString chat = QStringLiteral("f-") + c.name;
    uploader.answer = [&](const QString&, const FileUploader::Progress& progress) {
      // Creates a progress entry before the failure; otherwise the check that the map is empty
      // would prove nothing.
      progress(10, 1000);
      return c.upload();
    };
    api.SendChatFile.calls.clear();
    api.SendChatFile.answer = [&](const QString&, const std::optional<QString>&, const vcapp::UploadInfo&,
                                  const QString&) { return vcapp::SendChatFileResponse{.result = c.sendResult}; };
    runTask(controller->sendChatFile(chat, path));
    ASSERT_TRUE(settledFailed(chat)) << c.name;
    EXPECT_EQ(localMessage(chat).value()->localSendError, c.error) << c.name;
    // A failed upload or an id that is not a number ends the send before the announcement; only
    // the last case gets as far as the server.
    EXPECT_EQ(api.SendChatFile.calls.size(), c.announcements) << c.name;
    EXPECT_TRUE(controller->fileUploadProgress().value().isEmpty()) << c.name;
  }
}

TEST_F(SendFilesTest, AFailedFileIsUploadedAgainAnnouncedAgainOrFailedWhenItsFileIsGone) {
  uploader.answer = [](const QString&, const FileUploader::Progress&) -> UploadedFile {
    throw FileTransferException(-1, QStringLiteral("offline"));
  };
  runTask(controller->sendChatFile("c1", path));
  ASSERT_TRUE(settledFailed());
  const QString localId = localMessage().value()->id;
  // Uploaded again under the same uid, without the bubble's duration.
  uploader.answer = [](const QString&, const FileUploader::Progress&) { return uploaded("43"); };
  // The announcement is refused from here on, so the message stays local and failed and the same
  // one can be retried three times.
  api.SendChatFile.answer = [](const QString&, const std::optional<QString>&, const vcapp::UploadInfo&,
                               const QString&) { return vcapp::SendChatFileResponse{.result = 9}; };
  EXPECT_FALSE(runTask(controller->retrySendMessage("c1", localId)));
  ASSERT_EQ(api.SendChatFile.calls.size(), 1u);
  EXPECT_EQ(std::get<3>(api.SendChatFile.calls.at(0)), localId);
  // Just the times of the new upload are sent: the retry does not carry over the duration the
  // first attempt had measured.
  EXPECT_EQ(metaEntries(std::get<2>(api.SendChatFile.calls.at(0))), (QStringList{"file_send_ms=5", "post_process_ms=7"}));
  // One path from the first attempt and one from the retry.
  EXPECT_EQ(uploader.paths.size(), 2);
  // A message whose meta holds an upload id is announced again without uploading.
  const QString uploadedMeta = QStringLiteral(
      R"({"type":"file","data":{"upload_id":77,"content_type":"image/png","filename":"p.png","filesize":5,"width":3,"height":2}})");
  // Swapping the meta turns the same message into one whose upload had succeeded and whose
  // announcement had not.
  runTask(controller->updateMessagesLocal("c1", {localId}, [&](const ChatMessage& m) {
    return m.copyWith({.meta = uploadedMeta});
  }));
  EXPECT_FALSE(runTask(controller->retrySendMessage("c1", localId)));
  ASSERT_EQ(api.SendChatFile.calls.size(), 2u);
  const vcapp::UploadInfo& again = std::get<2>(api.SendChatFile.calls.at(1));
  EXPECT_EQ(again.id, 77);
  EXPECT_EQ(again.name, QStringLiteral("p.png"));
  // Width and height come from the stored meta. There are no times, as nothing was uploaded in
  // this attempt.
  EXPECT_EQ(metaEntries(again), (QStringList{"width=3", "height=2"}));
  EXPECT_EQ(uploader.paths.size(), 2);
  // The local file gone: failed at once, nothing sent.
  runTask(controller->updateMessagesLocal("c1", {localId}, [&](const ChatMessage& m) {
    return m.copyWith({.meta = FileMessageMeta::buildOptimisticMetaJson("audio/mpeg", 0, "gone.mp3", 5, 0,
                                                                        dir.filePath("gone.mp3"), 0)});
  }));
  EXPECT_FALSE(runTask(controller->retrySendMessage("c1", localId)));
  EXPECT_EQ(api.SendChatFile.calls.size(), 2u);
  // The message is kept, failed, rather than removed, although its file no longer exists.
  EXPECT_EQ(localMessage().value()->localSendStatus, LocalSendStatus::failed);
}

TEST_F(SendFilesTest, ALocationIsSentUnderItsLocalIdAndAFailedOneAgainWithTheSameFacts) {
  api.SendChatLocationInfo.answer = [](const QString&, const std::optional<QString>&, const vcapp::LocationInfo&,
                                       const QString&) { return vcapp::SendChatLocationInfoResponse{.result = 3}; };
  runTask(controller->sendChatLocation("c1", QStringLiteral("  "), QString(), 55.75, 37.61, 12));
  ASSERT_TRUE(settledFailed());
  // Copied before the retry, which replaces the message in the timeline; the id is compared
  // afterwards.
  const ChatMessage failed = localMessage().value();
  // Result 3 leaves an empty error on the message, unlike a refused file, where the text names the
  // code.
  EXPECT_EQ(failed->localSendError, QString());
  api.SendChatLocationInfo.answer = [this](const QString&, const std::optional<QString>&, const vcapp::LocationInfo&,
                                           const QString&) {
    return vcapp::SendChatLocationInfoResponse{.message = apiMessage("s9", "", "me", clock->nowMicros())};
  };
  EXPECT_TRUE(runTask(controller->retrySendMessage("c1", failed->id)));
  ASSERT_EQ(api.SendChatLocationInfo.calls.size(), 2u);
  // Goes through the first attempt and the retry with the same expectations, so a fact lost
  // between them would show.
  for (const auto& [chat, text, info, uid] : api.SendChatLocationInfo.calls) {
    EXPECT_EQ(uid, failed->id);
    EXPECT_EQ(text, std::nullopt);
    EXPECT_EQ(info.name, std::nullopt);  // a blank place name is left out
    EXPECT_EQ(info.latitude, 55.75);
    EXPECT_EQ(info.longitude, 37.61);
    EXPECT_EQ(info.accuracy, 12);
  }
  EXPECT_EQ(messageIds("c1"), QStringList{"s9"});
}

TEST_F(SendFilesTest, AForwardOfAnUnsentOwnMessageFailsAtOnceAndItsRetryUsesTheSourcesServerId) {
  // Held, the source stays unsent under its local id. sendMessage() still returns, as it does not
  // wait for the server's answer.
  api.SendChatMessage.hold();
  api.SendChatMessage.answer = [this](const QString&, const QString& text, const QString&) {
    return vcapp::SendChatMessageResponse{.message = apiMessage("src", text, "me", clock->nowMicros())};
  };
  runTask(controller->sendMessage("c1", QStringLiteral("hello")));
  const ChatMessage source = localMessage("c1").value();
  runTask(controller->forwardChatMessage("c1", source, source->id, "c2", QStringLiteral("look")));
  ASSERT_TRUE(settledFailed("c2"));
  const ChatMessage forward = localMessage("c2").value();
  // The text says that the source is still being sent and asks to try again in a few seconds. It
  // is put on the forward, which exists in the target chat.
  EXPECT_EQ(forward->localSendError, QStringLiteral("Исходное сообщение ещё отправляется — повторите через несколько секунд."));
  ASSERT_TRUE(forward.forwarded());
  // The forward remembers the source by its local id, the only one known so far; the retry has to
  // translate it.
  EXPECT_EQ((*forward.forwarded())->id, source->id);
  EXPECT_TRUE(api.ForwardChatMessage.calls.empty());
  api.SendChatMessage.release();
  // The retry needs the source to have its server id, so the test waits until "src" has replaced
  // the local message.
  ASSERT_TRUE(settleUntil([&] { return messageIds("c1") == QStringList{"src"}; }));
  api.ForwardChatMessage.answer = [this](const QString&, const QString&, const QString&, const std::optional<QString>&,
                                         const QString&) {
    return vcapp::ForwardChatMessageResponse{.message = apiMessage("fwd", "look", "me", clock->nowMicros())};
  };
  EXPECT_TRUE(runTask(controller->retrySendMessage("c2", forward->id)));
  ASSERT_EQ(api.ForwardChatMessage.calls.size(), 1u);
  const auto& [sourceChat, sourceId, target, text, uid] = api.ForwardChatMessage.calls.front();
  EXPECT_EQ(sourceChat, QStringLiteral("c1"));
  // The forward still held the local id, and the request carries the id the source got from the
  // server in the meantime.
  EXPECT_EQ(sourceId, QStringLiteral("src"));
  EXPECT_EQ(target, QStringLiteral("c2"));
  EXPECT_EQ(text, QStringLiteral("look"));
  EXPECT_EQ(uid, forward->id);
  EXPECT_EQ(messageIds("c2"), QStringList{"fwd"});
}

TEST_F(SendFilesTest, RecentForwardTargetsPutTheNewOnesFirstAndKeepSeven) {
  AppData d = data();
  d.recentForwardChatIds = {"c1", "c2", "c3", "c4", "c5", "c6", "c7"};
  start(d);
  // "c9" counts once, the empty id is skipped and "c2" moves up from its old place. That gives c9,
  // c2, c1, c3, c4, c5, c6, and "c7" falls off the end of the seven.
  runTask(controller->markChatsForwardedTo({"c9", "c2", "c9", ""}));
  EXPECT_EQ(data().recentForwardChatIds, (QList<QString>{"c9", "c2", "c1", "c3", "c4", "c5", "c6"}));
  EXPECT_EQ(savedDocument().recentForwardChatIds, data().recentForwardChatIds);
}

TEST_F(SendFilesTest, TwoAsksForTheUploadLimitShareOneProbe) {
  // Keeps the first probe unanswered, so the second ask arrives while it is still running.
  api.CreateUploadTicket.hold();
  api.CreateUploadTicket.answer = [](const QString&, const QString&, qint64, const std::optional<QString>&) {
    return vcapp::CreateUploadTicketResponse{.ticket = vcapp::FileUploadTicket{.maxBytes = 4096}};
  };
  std::optional<qint64> first;
  std::optional<qint64> second;
  // Captures nothing and takes pointers as parameters. Parameters are copied into the coroutine,
  // whereas captures would live in the lambda object.
  auto ask = [](AppController* c, std::optional<qint64>* out) -> QCoro::Task<> {
    QCoro::Task<std::optional<qint64>> asking = c->ensureUploadMaxBytes();
    const std::optional<qint64> limit = co_await std::move(asking);
    *out = limit;
  };
  // A QCoro task starts at once and runs to its first wait, so both asks are under way before the
  // answer is released.
  QCoro::Task<> a = ask(controller.get(), &first);
  QCoro::Task<> b = ask(controller.get(), &second);
  api.CreateUploadTicket.release();
  settleUntil([&] { return first && second; });
  EXPECT_EQ(first, 4096);
  EXPECT_EQ(second, 4096);
  // Both callers got the limit from a single request.
  ASSERT_EQ(api.CreateUploadTicket.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(api.CreateUploadTicket.calls.front()), QStringLiteral("maxbytes-probe"));
  EXPECT_EQ(runTask(controller->ensureUploadMaxBytes()), 4096);  // known now: no probe
  EXPECT_EQ(api.CreateUploadTicket.calls.size(), 1u);
}

TEST_F(SendFilesTest, AGroupAvatarIsUploadedAndSetOrTheFailureIsGiven) {
  struct Case {
    const char* name;
    std::function<UploadedFile()> upload;
    qint64 result;
    std::optional<QString> url;
    ErrorText error;
    QString icon;
  };
  const Case cases[] = {
      {"set", [] { return uploaded("42"); }, 0, QStringLiteral(" https://a/x.png "), std::nullopt, "https://a/x.png"},
      {"no url", [] { return uploaded("42"); }, 0, std::nullopt, std::nullopt, ""},
      {"refused", [] { return uploaded("42"); }, 6, std::nullopt, QStringLiteral("API error [code=6]"), ""},
      {"non-numeric id", [] { return uploaded("u-1"); }, 0, std::nullopt,
       QStringLiteral("Upload returned non-numeric uploadId"), ""},
      {"upload failed", []() -> UploadedFile { throw FileTransferException(413, QStringLiteral("too big")); }, 0,
       std::nullopt, QStringLiteral("too big"), ""},
  };
  for (const Case& c : cases) {
    // Loading the chat again clears the icon that the first case has set; the later cases expect
    // an empty one.
    loadChats({chatInfo("g1", ChatType::privateGroup, {"me", "u1"})});
    uploader.answer = [&](const QString&, const FileUploader::Progress&) { return c.upload(); };
    api.SetChatAvatar.answer = [&](const QString&, qint64) {
      // A result of 0 without a url is still a success, as the "no url" case shows: no error and
      // no icon.
      return vcapp::SetChatAvatarResponse{.result = c.result, .url = c.url};
    };
    // Here a failure is returned to the caller, as there is no message that could carry it. The
    // url is trimmed before it becomes the icon.
    EXPECT_EQ(runTask(controller->setChatAvatar("g1", path)), c.error) << c.name;
    EXPECT_EQ(controller->findChatByIdLocal("g1").value()->iconUrl, c.icon) << c.name;
  }
}


// ---- the face sign-in photo report ----

TEST(FaceAuthReport, TheTableNamesTheDeviceTheApplicationAndThePhoto) {
  FaceAuthPhoto photo;
  // The format is told from the first bytes, FF D8 for JPEG. 183,500 bytes divided by 1024 is
  // about 179.2, shown as 179 КБ.
  photo.bytes = QByteArray("\xFF\xD8", 2) + QByteArray(183'500 - 2, 'j');
  photo.meanLuma = 131;
  photo.sourceFacts = QStringLiteral("720x960 crop 0.83");
  FaceAuthReportFacts facts;
  facts.osVersion = "10.0.22631";
  facts.appName = "Pelorin Chat";
  facts.appVersion = "1.2.94";
  facts.appBuild = "94";
  facts.userId = "me";
  facts.deviceId = "dev-1";
  facts.width = 600;
  facts.height = 800;
  // No glare is set, so the table has no row for it; the optional rows are left out, not shown
  // empty.
  EXPECT_EQ(faceAuthReportText(photo, facts),
            QStringLiteral("Face auth\n\n| Параметр | Значение |\n| --- | --- |\n"
                           "| ОС | windows 10.0.22631 |\n| Приложение | Pelorin Chat 1.2.94 (94) |\n"
                           "| User-id | me |\n| Device-id | dev-1 |\n| Разрешение | 600×800 |\n"
                           "| Источник | 720x960 crop 0.83 |\n| Яркость | 131/255 |\n| Формат | JPEG |\n| Файл | 179 КБ |"));
  // A dry run with report lines, a mismatch, a PNG over a megabyte, no luma, glare and no size.
  photo.bytes = QByteArray("\x89PNG", 4) + QByteArray(2 * 1'048'576, 'p');
  // A negative value means that no brightness was measured, and the row disappears.
  photo.meanLuma = -1;
  photo.sourceFacts.reset();
  photo.glare = QStringLiteral("screen 3% over 1%");
  facts.dryRun = true;
  // The height is still set: one missing side is enough for the size to be shown as "?".
  facts.width.reset();
  // The text before the first ": " becomes the name, so "fxid: 123: x" gives "fxid" and "123: x".
  // A line without a separator, or with nothing before it, goes whole into the value with a dash
  // as its name.
  facts.reportLines = {"fxid: 123: x", "no separator", ": leading"};
  facts.mismatch = QStringLiteral("fxid differs");
  const QString text = faceAuthReportText(photo, facts);
  EXPECT_TRUE(text.startsWith("Face auth · диагностика\n\n"));
  // A missing size or source shows "?", while the missing brightness leaves no row between the
  // glare and the format.
  EXPECT_TRUE(text.contains("| Разрешение | ? |\n| Источник | ? |\n| Блик | screen 3% over 1% |\n| Формат | PNG |\n"));
  EXPECT_FALSE(text.contains("Яркость"));
  EXPECT_TRUE(text.endsWith("| Файл | 2.00 МБ |\n| fxid | 123: x |\n| — | no separator |\n| — | : leading |\n\n**fxid differs**"))
      << text.toStdString();
}

class FaceAuthReportTest : public SendFilesTest {
 protected:
  // The three answers have to be in `deps` before the base SetUp() starts the controller. The
  // chats are loaded after it, since the base loads a list without a notes chat.
  void SetUp() override {
    deps.appTempDir = [this]() -> QCoro::Task<QString> { co_return dir.path(); };
    deps.packageFacts = [] { return FaceAuthPackageFacts{"10.0", "Pelorin Chat", "1.2.94", "94"}; };
    deps.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); };
    SendFilesTest::SetUp();
    loadChats({chatInfo("notes", ChatType::personal, {"me"}), chatInfo("c1", ChatType::p2P, {"me", "u1"})});
    FaceAuthPhotoSlot::last = FaceAuthPhoto{.bytes = QByteArray("\xFF\xD8", 2) + QByteArray(2000, 'j'), .meanLuma = 90};
  }
  // The slot is static and would carry its photo into the next test.
  void TearDown() override { FaceAuthPhotoSlot::last.reset(); }
  AppData account() const override {
    AppData d = signedIn();
    // The role is what makes the controller send the report; the plain account of the base fixture
    // does not have it.
    d.accountRoles = {QStringLiteral("face-auth-tester")};
    return d;
  }
  QStringList reportFiles() const { return QDir(dir.path()).entryList({"face-auth-*.jpg"}, QDir::Files); }
};

TEST_F(FaceAuthReportTest, ThePhotoGoesToTheNotesChatAndItsFileIsRemovedWhenTheSendEnds) {
  struct Case {
    const char* name;
    bool uploads;
  };
  for (const Case& c : {Case{"sent", true}, Case{"upload failed", false}}) {
    // The call takes the photo out of the slot, so the second pass needs a new one.
    FaceAuthPhotoSlot::last = FaceAuthPhoto{.bytes = QByteArray("\xFF\xD8", 2) + QByteArray(2000, 'j'), .meanLuma = 90};
    bool fileThereDuringUpload = false;
    // Looks at the file while the upload runs: it must still be there at that point and gone once
    // the send has ended.
    uploader.answer = [&](const QString& path, const FileUploader::Progress&) -> UploadedFile {
      fileThereDuringUpload = QFile::exists(path) && QFileInfo(path).fileName().startsWith("face-auth-");
      if (!c.uploads) throw FileTransferException(-1, QStringLiteral("offline"));
      return uploaded("42");
    };
    api.SendChatFile.calls.clear();
    runTask(controller->maybeSendFaceAuthPhotoToNotes());
    EXPECT_FALSE(FaceAuthPhotoSlot::last.has_value()) << c.name;
    // The file may go after the call has returned, as the send runs on, so the test waits. This
    // holds for the failed upload too, which must not leave the photo on disk.
    ASSERT_TRUE(settleUntil([&] { return reportFiles().isEmpty(); })) << c.name << " " << reportFiles().join(",").toStdString();
    EXPECT_TRUE(fileThereDuringUpload) << c.name;
    if (c.uploads) {
      ASSERT_EQ(api.SendChatFile.calls.size(), 1u) << c.name;
      const auto& [chat, text, info, uid] = api.SendChatFile.calls.front();
      EXPECT_EQ(chat, QStringLiteral("notes"));
      EXPECT_TRUE(text.value_or("").contains("| User-id | me |\n| Device-id | dev-1 |")) << text.value_or("").toStdString();
      EXPECT_TRUE(text.value_or("").contains("| Яркость | 90/255 |"));
    } else {
      // The message stays in the notes chat as failed, even though the file it was made from has
      // been removed.
      EXPECT_TRUE(settledFailed("notes")) << c.name;
    }
  }
}

TEST_F(FaceAuthReportTest, WithoutASelfChatTheListIsLoadedOnceMoreAndThePhotoDropped) {
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});  // the server has no notes chat either
  // Loading the chats has made requests of its own, so the test compares against the count from
  // here.
  const size_t lists = api.GetChatList.calls.size();
  runTask(controller->maybeSendFaceAuthPhotoToNotes());
  EXPECT_EQ(api.GetChatList.calls.size(), lists + 1);
  // The photo is given up when the second list has no notes chat either; it does not wait in the
  // slot for a later call.
  EXPECT_FALSE(FaceAuthPhotoSlot::last.has_value());
  settle();
  EXPECT_TRUE(uploader.paths.isEmpty());
  EXPECT_TRUE(reportFiles().isEmpty());
}

TEST_F(SendFilesTest, AFaceAuthPhotoOfANonTesterIsOnlyTakenOutOfItsSlot) {
  loadChats({chatInfo("notes", ChatType::personal, {"me"})});
  const size_t lists = api.GetChatList.calls.size();
  FaceAuthPhotoSlot::last = FaceAuthPhoto{.bytes = QByteArray("\xFF\xD8", 2)};
  runTask(controller->maybeSendFaceAuthPhotoToNotes());
  EXPECT_FALSE(FaceAuthPhotoSlot::last.has_value());
  settle();
  // Without the role the controller does not even look for the notes chat, although this account
  // has one.
  EXPECT_EQ(api.GetChatList.calls.size(), lists);
  EXPECT_TRUE(uploader.paths.isEmpty());
  EXPECT_TRUE(api.SendChatFile.calls.empty());
}

TEST_F(SendFilesTest, TheCallerIsToldWhenTheFileSendEnds) {
  QList<bool> ended;
  auto tell = [&](bool sent) { ended << sent; };
  runTask(controller->sendChatFile("c1", path, std::nullopt, std::nullopt, false, tell));
  ASSERT_TRUE(settleUntil([&] { return !ended.isEmpty(); }));
  EXPECT_EQ(ended, QList<bool>{true});
  // The callback comes after the swap, so a caller that reacts to it already finds the server's
  // message.
  EXPECT_FALSE(localMessage().has_value());  // already swapped for the server's copy
  uploader.answer = [](const QString&, const FileUploader::Progress&) -> UploadedFile {
    throw FileTransferException(-1, QStringLiteral("offline"));
  };
  runTask(controller->sendChatFile("c1", path, std::nullopt, std::nullopt, false, tell));
  ASSERT_TRUE(settleUntil([&] { return ended.size() == 2; }));
  // A failed upload reports false, once; the message itself stays in the chat for a retry.
  EXPECT_EQ(ended.last(), false);
  EXPECT_EQ(localMessage().value()->localSendStatus, LocalSendStatus::failed);
}

// Files in secret mode: encrypted into a container before the bubble, sent
// without text and with only the timing entries, under the container's name.
class SecretFilesTest : public SendFilesTest {
 protected:
  void SetUp() override {
    deps.hv = &hv;
    // Records the chat for which the step after a send was called, so that a test can wait for it.
    deps.donateAfterSend = [this](QString chatId, QString) -> QCoro::Task<> {
      donations << chatId;
      co_return;
    };
    SendFilesTest::SetUp();
    // Set after the base SetUp(), as it is used when a file is encrypted. It writes a container
    // next to the plain file: note.mp3 becomes note.mp3.hvf.
    hv.encryptAnswer = [this](const QString& plain) {
      const QString container = plain + ".hvf";
      QFile file(container);
      file.open(QIODevice::WriteOnly);
      file.write("HVF1sealed");
      return HvEncryptedFile{.uploadName = QFileInfo(container).fileName(), .path = container};
    };
    // A name that differs from the container's shows which of the two is announced.
    uploader.answer = [](const QString&, const FileUploader::Progress&) { return uploaded("42", "renamed.bin"); };
  }
  void TearDown() override {
    // Lets work that is still running finish while both the controller and the link exist.
    settle();
    controller.reset();  // before the link it uses
  }
  // The peer of "c1" has a companion address and the peer of "c2" has none, so one chat can
  // encrypt and the other must refuse.
  AppData account() const override {
    AppData d = signedIn();
    d.accountHvAddress = QStringLiteral("addr-me");
    PelorinContact peer;
    peer.id = QStringLiteral("u1");
    peer.hvAddress = QStringLiteral("addr-1");
    d.pelorinContacts = {peer};
    return d;
  }
  FakeHvLink hv;
  QStringList donations;
};

TEST_F(SecretFilesTest, ARefusedEncryptionLeavesNoBubble) {
  runTask(controller->setChatHvEncryption("c1", true));
  runTask(controller->setChatHvEncryption("c2", true));
  struct Case {
    const char* name;
    QString chatId;
    bool encrypts;
    ErrorText result;
  };
  const Case cases[] = {
      {"the peer has no companion address", "c2", false, QStringLiteral("Hushvane: адрес получателя неизвестен")},
      {"the companion fails to encrypt", "c1", false, QStringLiteral("companion not running")},
  };
  // Without an answer the fake reports the failure that the second case expects.
  hv.encryptAnswer = nullptr;
  for (const Case& c : cases) {
    EXPECT_EQ(runTask(controller->sendChatFile(c.chatId, path, QStringLiteral("hi"))), c.result) << c.name;
    settle();
    // Encryption comes before the message is added, so a refusal is returned to the caller and
    // leaves nothing in the chat to retry.
    EXPECT_TRUE(controller->chatMessagesInTimeline(c.chatId).isEmpty()) << c.name;
  }
  EXPECT_EQ(hv.encrypts.size(), 1);  // only where an address is known
  EXPECT_TRUE(uploader.paths.isEmpty());
}

TEST_F(SecretFilesTest, AFileIsSentAsAContainerWithoutTextUnderItsOwnName) {
  runTask(controller->setChatHvEncryption("c1", true));
  QString bubbleName;
  uploader.answer = [&](const QString&, const FileUploader::Progress&) {
    // Read during the upload, while the local message still exists; afterwards the server's copy
    // has replaced it.
    const auto meta = FileMessageMeta::tryParse(localMessage().value()->meta.value_or(QString()));
    bubbleName = meta ? meta->filename : QString();
    return uploaded("42", "renamed.bin");
  };
  EXPECT_EQ(runTask(controller->sendChatFile("c1", path, QStringLiteral("hi"))), std::nullopt);
  ASSERT_TRUE(settleUntil([&] { return api.SendChatFile.calls.size() == 1; }));
  // The recorded entry is name, caption, path and the peer's address. The caption goes to the
  // companion here and is missing from the announcement.
  EXPECT_EQ(hv.encrypts, QStringList{"note.mp3|hi|" + path + "|addr-1"});
  EXPECT_EQ(uploader.paths, QStringList{path + ".hvf"});
  EXPECT_EQ(bubbleName, QStringLiteral("note.mp3.hvf"));
  const auto& [chatId, text, info, uid] = api.SendChatFile.calls.front();
  EXPECT_EQ(text, std::nullopt);  // the caption travelled inside the container
  // The announced name is that of the container, not "renamed.bin" from the upload result.
  EXPECT_EQ(info.name, QStringLiteral("note.mp3.hvf"));
  // The duration is left out although the fixture could measure one, so the server gets nothing
  // about the sealed content.
  EXPECT_EQ(metaEntries(info), (QStringList{"file_send_ms=5", "post_process_ms=7"}));
  ASSERT_TRUE(settleUntil([&] { return !donations.isEmpty(); }));
  EXPECT_EQ(donations, QStringList{"c1"});

  // The companion's own container is not encrypted again.
  EXPECT_EQ(runTask(controller->sendChatFile("c1", path + ".hvf", std::nullopt, QStringLiteral("application/octet-stream"),
                                             true)),
            std::nullopt);
  ASSERT_TRUE(settleUntil([&] { return api.SendChatFile.calls.size() == 2; }));
  // The call above marks its file as a container, so it is uploaded as it is and the count stays
  // at one.
  EXPECT_EQ(hv.encrypts.size(), 1);
}

TEST_F(SecretFilesTest, ARetryInSecretModeEncryptsAPlainFileOrFailsWithoutAnAddress) {
  uploader.answer = [](const QString&, const FileUploader::Progress&) -> UploadedFile {
    throw FileTransferException(-1, QStringLiteral("offline"));
  };
  // Both sends fail while secret mode is off, so the messages hold the path of a plain file when
  // the mode is switched on.
  runTask(controller->sendChatFile("c1", path));
  runTask(controller->sendChatFile("c2", path));
  ASSERT_TRUE(settledFailed("c1") && settledFailed("c2"));
  runTask(controller->setChatHvEncryption("c1", true));
  runTask(controller->setChatHvEncryption("c2", true));
  uploader.answer = [](const QString&, const FileUploader::Progress&) { return uploaded("43", "x.bin"); };
  runTask(controller->retrySendMessage("c1", localMessage("c1").value()->id));
  ASSERT_EQ(api.SendChatFile.calls.size(), 1u);
  // The retry follows the mode the chat has now, not the one it had at the first attempt, so the
  // plain file is encrypted before it is uploaded.
  EXPECT_EQ(uploader.paths.last(), path + ".hvf");
  EXPECT_EQ(std::get<2>(api.SendChatFile.calls.front()).name, QStringLiteral("note.mp3.hvf"));
  runTask(controller->retrySendMessage("c2", localMessage("c2").value()->id));
  // No new announcement: without an address the retry fails rather than sending the plain file.
  EXPECT_EQ(api.SendChatFile.calls.size(), 1u);
  EXPECT_EQ(localMessage("c2").value()->localSendStatus, LocalSendStatus::failed);
  // On a retry the reason goes onto the existing message, where a first send returns it to the
  // caller with a different text.
  EXPECT_EQ(localMessage("c2").value()->localSendError, QStringLiteral("Hushvane: peer address unknown"));
}

}  // namespace
