// FileUploaderService against the devserver's file store: the request the
// ticket shapes, the retries, the stall watchdog, the size limits and the
// answers the store sends.
#include <QElapsedTimer>

#include "file_transfer_devserver_fixture.h"
#include "resident_memory.h"

namespace app::test {
namespace {

using Json = QJsonObject;

// Uploads, noting the last progress report and the failure.
QCoro::Task<> uploadNoting(FileUploaderService& service, QString path, qint64* lastSent,
                           std::optional<FileTransferException>* failure, bool* done) {
  // The lambda copies the pointer, not the number, so the caller's lastSent must outlive the
  // upload. The callers declare their locals before the task, so the task is destroyed first.
  FileUploader::Progress progress = [lastSent](qint64 sent, qint64) { *lastSent = sent; };
  try {
    QCoro::Task<UploadedFile> uploading = service.uploadFile(path, std::nullopt, std::nullopt, progress);
    co_await std::move(uploading);
  } catch (const FileTransferException& e) {
    *failure = e;
  }
  *done = true;
}

// Null method and fieldName on the ticket leave the uploader to its defaults, POST and "file". The
// fields a=1, b=2, a=3 have a repeated name on purpose, to see how it is folded into the form.
TEST_F(FileStoreTest, TicketFieldsComeFirstAndItsDefaultsArePostAndFile) {
  script(Json{{"operation", "CreateUploadTicket"},
              {"ticket", Json{{"method", QJsonValue::Null}, {"fieldName", QJsonValue::Null},
                              {"fields", QJsonArray{Json{{"name", "a"}, {"value", "1"}}, Json{{"name", "b"}, {"value", "2"}},
                                                    Json{{"name", "a"}, {"value", "3"}}}}}}});
  const QString path = makeFile("notes.txt", "hello file store");
  QList<QPair<qint64, qint64>> reports;
  const UploadedFile file = await(uploader.uploadFile(path, std::nullopt, std::nullopt,
                                                      [&reports](qint64 sent, qint64 total) { reports.append({sent, total}); }));
  EXPECT_TRUE(file.uploadIdAsInt());
  // "hello file store" is 16 bytes. The progress total is larger than that, because the reports
  // count the form around the file as well.
  EXPECT_EQ(file.byteSize, 16);
  EXPECT_EQ(file.fileName, QString("notes.txt"));
  EXPECT_EQ(file.contentType, QString("text/plain"));
  EXPECT_TRUE(file.url.startsWith("https://"));
  // The whole form, fields and part headers included, reported as sent.
  EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const auto& r) { return r.second > 16 && r.first == r.second; }));
  EXPECT_EQ(uploader.maxBytes(), 104857600);

  const QList<Json> uploads = calls("FileUpload");
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0]["method"].toString(), QString("POST"));
  // The repeated name keeps its first place and takes its last value: a=1, b=2, a=3 arrives as
  // a=3, b=2.
  EXPECT_EQ(uploads[0]["fields"].toArray(), (QJsonArray{QJsonArray{"a", "3"}, QJsonArray{"b", "2"}}));
  const QJsonObject part = uploads[0]["parts"].toArray().at(0).toObject();
  EXPECT_EQ(part["field"].toString(), QString("file"));
  EXPECT_EQ(part["fileName"].toString(), QString("notes.txt"));
  // Two fields are left after the fold, and the file part came after both. A store that reads the
  // form as a stream then knows the fields before the file's bytes arrive.
  EXPECT_EQ(part["afterFields"].toInt(), 2);
  EXPECT_EQ(uploads[0]["bytes"].toInt(), 16);
}

// The first 401 leads to a new ticket and a second try, and the second 401 is final. With the two
// scripted answers used up, a third try would be accepted, and uploadFailure would then fail the
// test.
TEST_F(FileStoreTest, A401IsRetriedOnceWithAFreshTicket) {
  const QString path = makeFile("a.bin", "12345");
  script(Json{{"operation", "FileUpload"}, {"times", 2}, {"status", 401}, {"body", "token expired"}});
  const FileTransferException e = uploadFailure(uploader, path);
  EXPECT_EQ(e.code(), 401);
  EXPECT_EQ(e.message(), QString("Upload failed: HTTP 401 Unauthorized token expired"));
  EXPECT_EQ(calls("CreateUploadTicket").size(), 2);
  EXPECT_EQ(calls("FileUpload").size(), 2);
}

// The rules are used up in the order they are scripted, one upload each here: the 401 meets the
// first attempt, the lost connection the second, and the third gets the store's normal answer. The
// two kinds of retry are counted apart, so one does not use up the other.
TEST_F(FileStoreTest, A401ThenAConnectionLostAfterTheBodyGiveThreeAttemptsTheThirdAfterTwoSeconds) {
  const QString path = makeFile("a.bin", "12345");
  script(Json{{"operation", "FileUpload"}, {"status", 401}});
  script(Json{{"operation", "FileUpload"}, {"closeAfterBody", true}});
  QElapsedTimer timer;
  timer.start();
  const UploadedFile file = await(uploader.uploadFile(path, std::nullopt, std::nullopt, {}));
  // This is real time, since the fixture's uploader does not run on a fake clock. It is a lower
  // bound for all three attempts together, so a slow machine cannot break it.
  EXPECT_GE(timer.elapsed(), 2000);
  EXPECT_TRUE(file.uploadIdAsInt());
  // Every attempt asks for a ticket of its own, the one after the lost connection too.
  EXPECT_EQ(calls("CreateUploadTicket").size(), 3);
  EXPECT_EQ(calls("FileUpload").size(), 3);
}

// Without a 401 in between, a lost connection is retried once, so two losses end the upload. The
// flag tells this failure from the timeouts below, which also have the code -1 but leave it false.
TEST_F(FileStoreTest, AConnectionLostAfterTheBodyTwiceFailsWithTheNoResponseFlag) {
  const QString path = makeFile("a.bin", "12345");
  script(Json{{"operation", "FileUpload"}, {"times", 2}, {"closeAfterBody", true}});
  const FileTransferException e = uploadFailure(uploader, path);
  EXPECT_EQ(e.code(), -1);
  EXPECT_TRUE(e.noResponseAfterBody());
  EXPECT_TRUE(e.message().startsWith("Upload network error: ")) << e.message().toStdString();
  EXPECT_EQ(calls("FileUpload").size(), 2);
}

// Here the ticket operation itself answers 401, so no attempt reaches the file store. The retry
// rule is the same as for a 401 from the store: two calls, then the failure.
TEST_F(FileStoreTest, ATicketCallAnswering401IsRetriedToo) {
  const QString path = makeFile("a.bin", "12345");
  script(Json{{"operation", "CreateUploadTicket"}, {"times", 2}, {"result", 401}});
  const FileTransferException e = uploadFailure(uploader, path);
  EXPECT_EQ(e.code(), 401);
  EXPECT_EQ(e.message(), QString("CreateUploadTicket failed: 401"));
  EXPECT_EQ(calls("CreateUploadTicket").size(), 2);
  EXPECT_TRUE(calls("FileUpload").isEmpty());
}

TEST_F(FileStoreTest, ThirtySecondsWithoutProgressEndTheUploadWithoutRetry) {
  testing_support::FakeClock fake;
  FileUploaderService stalling(api, fake, ssl);
  // The server stops reading, so the body must be larger than what the socket buffers on both
  // sides can take. Otherwise all of it would leave and the stall watchdog would have nothing to
  // catch.
  const qint64 size = 64 * 1024 * 1024;
  const QString path = makeSized("big.bin", size);
  script(Json{{"operation", "FileUpload"}, {"stopReading", true}});
  qint64 lastSent = -1;
  std::optional<FileTransferException> failure;
  bool done = false;
  // A QCoro task starts at once and runs to its first suspension, so the upload is already under
  // way here while the test goes on to drive the clock.
  QCoro::Task<> task = uploadNoting(stalling, path, &lastSent, &failure, &done);
  // Wait until the server's buffers are full and nothing moves any more.
  qint64 seen = -2;
  // This timer measures real time, because the fake clock stands still until it is advanced. The
  // start values -2 and -1 differ, so the first pass restarts the timer.
  QElapsedTimer still;
  still.start();
  devtest::spinUntil([&] {
    if (lastSent != seen) {
      seen = lastSent;
      still.restart();
    }
    return lastSent > 0 && still.elapsed() > 700;
  });
  // The clock may move only once the bytes have stopped, since later progress would put off the
  // deadline. 29 s must leave the upload running, and one more second reaches the limit of 30 s
  // exactly.
  fake.advance(std::chrono::milliseconds(29000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(done);
  fake.advance(std::chrono::milliseconds(1000));
  devtest::spinUntil([&done] { return done; });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), -1);
  // Part of the body was never sent, so the failure must not claim that the server had received it
  // all.
  EXPECT_FALSE(failure->noResponseAfterBody());
  EXPECT_EQ(failure->message(),
            QString("Upload network error: stalled: no progress for 30s (sent %1 of %2)").arg(lastSent).arg(size));
  EXPECT_GT(lastSent, 0);
  EXPECT_LT(lastSent, size);
  // A single ticket call shows that a stall is not tried again.
  EXPECT_EQ(calls("CreateUploadTicket").size(), 1);
}

TEST_F(FileStoreTest, NoAnswerWithin120SecondsAfterTheBodyEndsTheUploadWithoutRetry) {
  testing_support::FakeClock fake;
  FileUploaderService waiting(api, fake, ssl);
  const QString path = makeFile("a.bin", QByteArray(100000, 'x'));
  script(Json{{"operation", "FileUpload"}, {"holdAfterBody", true}});
  qint64 lastSent = -1;
  std::optional<FileTransferException> failure;
  bool done = false;
  QCoro::Task<> task = uploadNoting(waiting, path, &lastSent, &failure, &done);
  devtest::spinUntil([&] { return lastSent > 100000; });  // the whole form went out
  // The event loop gets 300 ms of real time to finish the sending side before the fake clock
  // jumps, so that the wait for the answer has begun by then.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // 119 s is far beyond the 30 s of the stall rule but one second short of the answer limit, so
  // the two limits are told apart. The next second makes it 120.
  fake.advance(std::chrono::milliseconds(119000));
  QCoreApplication::processEvents();
  EXPECT_FALSE(done);  // the stall watchdog ended with the body
  fake.advance(std::chrono::milliseconds(1000));
  devtest::spinUntil([&done] { return done; });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), -1);
  // The whole body went out, yet the flag stays false: it stands for a connection lost after the
  // body, not for an answer that is late.
  EXPECT_FALSE(failure->noResponseAfterBody());
  EXPECT_EQ(failure->message(), QString("Upload network error: receiveTimeout: no answer within 120s"));
  EXPECT_EQ(calls("FileUpload").size(), 1);
}

// The uploader does not follow the redirect. The message joins status, reason, location and body
// in that order, and the single call shows that a 302 is not retried.
TEST_F(FileStoreTest, ARedirectIsAFailureThatNamesItsLocation) {
  const QString path = makeFile("a.bin", "12345");
  script(Json{{"operation", "FileUpload"}, {"status", 302}, {"location", "https://elsewhere.example/up"}, {"body", "moved"}});
  const FileTransferException e = uploadFailure(uploader, path);
  EXPECT_EQ(e.code(), 302);
  EXPECT_EQ(e.message(), QString::fromUtf8("Upload failed: HTTP 302 Found \u2192 https://elsewhere.example/up moved"));
  EXPECT_EQ(calls("FileUpload").size(), 1);
}

TEST_F(FileStoreTest, TheTicketsLimitIsCheckedBeforeSendingAndTheServersAfter) {
  // The rule covers two tickets, one for each of the next two uploads. Five bytes against a limit
  // of 4 fail locally with 413 and send nothing, while four bytes pass.
  script(Json{{"operation", "CreateUploadTicket"}, {"times", 2}, {"ticket", Json{{"maxBytes", 4}}}});
  const FileTransferException local = uploadFailure(uploader, makeFile("five.bin", "12345"));
  EXPECT_EQ(local.code(), 413);
  EXPECT_TRUE(local.message().endsWith("4 B")) << local.message().toStdString();
  EXPECT_TRUE(calls("FileUpload").isEmpty());
  // The limit is remembered from the ticket even though that upload was refused.
  EXPECT_EQ(uploader.maxBytes(), 4);
  // Exactly the limit is sent.
  EXPECT_TRUE(await(uploader.uploadFile(makeFile("four.bin", "1234"), std::nullopt, std::nullopt, {})).uploadIdAsInt());

  // No limit on the ticket: the server's 413.
  script(Json{{"operation", "CreateUploadTicket"}, {"ticket", Json{{"maxBytes", 0}}}});
  script(Json{{"operation", "FileUpload"}, {"status", 413}});
  const FileTransferException server = uploadFailure(uploader, makeFile("five.bin", "12345"));
  EXPECT_EQ(server.code(), 413);
  // The scripted 413 has no body, so the size in the message is that of the local file.
  EXPECT_TRUE(server.message().contains("too large (5 B)")) << server.message().toStdString();
  EXPECT_EQ(uploader.maxBytes(), 4);  // 0 is not a limit
}

// The size is checked first, so an empty file costs no call to the server.
TEST_F(FileStoreTest, AnEmptyFileFailsBeforeAnyTicket) {
  const FileTransferException e = uploadFailure(uploader, makeFile("empty.bin", ""));
  EXPECT_EQ(e.code(), -1);
  EXPECT_EQ(e.message(), QString::fromUtf8("Файл пустой или недоступен — отправка невозможна (0 байт)"));
  EXPECT_TRUE(calls("CreateUploadTicket").isEmpty());
}

TEST_F(FileStoreTest, TheStoresAnswersInAnEnvelopeAndScriptedAnswers) {
  const QString path = makeFile("a.bin", "12345");
  // The store's own answer, wrapped in an envelope beside another member.
  script(Json{{"operation", "CreateUploadTicket"}, {"ticket", Json{{"envelope", "result"}}}});
  EXPECT_TRUE(await(uploader.uploadFile(path, std::nullopt, std::nullopt, {})).uploadIdAsInt());

  // A case sets either uploadId, for an answer that is read, or failure, for one that is refused;
  // the other is null.
  struct Case {
    QJsonValue answer;
    const char* uploadId;
    qint64 byteSize;
    const char* failure;
  };
  // With two objects side by side, neither is taken as the envelope. A byte_size given as digits
  // in a string is read, and one that is no number falls back to the local size, 5.
  const std::vector<Case> cases = {
      {Json{{"data", Json{{"file_id", "f"}, {"upload_id", 12}}}}, "12", 5, nullptr},
      {Json{{"a", Json{{"file_id", "f"}}}, {"b", Json{{"upload_id", 1}}}}, nullptr, 0, "Upload response is missing fileId"},
      {Json{{"file_id", "f"}, {"upload_id", 3}, {"byte_size", "2048"}}, "3", 2048, nullptr},
      {Json{{"file_id", "f"}, {"upload_id", 3}, {"byte_size", "abc"}}, "3", 5, nullptr},
      {"not json", nullptr, 0, "Upload response is not valid JSON"},
  };
  for (const Case& c : cases) {
    // A JSON document holds an object or an array, and one answer is a bare string, so the answer
    // is wrapped to be printed.
    SCOPED_TRACE(QJsonDocument(Json{{"a", c.answer}}).toJson().toStdString());
    // Both rules serve one upload and are scripted anew on each pass. The null mapping makes the
    // uploader read the default names, such as file_id.
    script(Json{{"operation", "CreateUploadTicket"}, {"ticket", Json{{"mapping", QJsonValue::Null}}}});
    script(Json{{"operation", "FileUpload"}, {"answer", c.answer}});
    try {
      const UploadedFile file = await(uploader.uploadFile(path, std::nullopt, std::nullopt, {}));
      // Stops the test when an answer that should be refused was read, before the null text is
      // compared.
      ASSERT_TRUE(c.uploadId);
      EXPECT_EQ(file.uploadId, QString(c.uploadId));
      EXPECT_EQ(file.byteSize, c.byteSize);
    } catch (const FileTransferException& e) {
      ASSERT_TRUE(c.failure) << e.message().toStdString();
      EXPECT_EQ(e.message(), QString(c.failure));
    }
  }
}

TEST_F(FileStoreTest, AFileOfExactlyTheStoresLimitIsStreamedWithFlatMemory) {
  const qint64 size = 100 * 1024 * 1024;
  const QString path = makeSized("limit.bin", size);
  // The peak is reset before the baseline is read, or memory used by earlier tests would count as
  // this upload's.
  resetPeakResident();
  const qint64 before = residentKb("VmRSS:");
  const UploadedFile file = await(uploader.uploadFile(path, std::nullopt, std::nullopt, {}));
  const qint64 peak = residentKb("VmHWM:");
  EXPECT_EQ(file.byteSize, size);
  EXPECT_EQ(calls("FileUpload").value(0)["bytes"].toInteger(), size);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's quarantine keeps freed buffers resident, so the bound holds
  // only in the plain tree.
  (void)peak;
  (void)before;
#else
  // Both values are in kB, so the bound is 32 MB. Holding the file of 100 MB in memory would go
  // well past it.
  EXPECT_LT(peak - before, 32 * 1024) << "peak " << peak << " kB, before " << before << " kB";
#endif
}

}  // namespace
}  // namespace app::test
