// AppController: sending files. An optimistic "file" message shows at once;
// the file is uploaded in the background (its progress published per local
// id for the bubble) and then announced with SendChatFile under the local id.
// Also the probe of the server's upload size limit.

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QMimeDatabase>
#include <qcorofuture.h>

#include "app_log_kit/app_log.h"
#include "app_core_kit/fire_and_forget.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/file_uploader.h"
#include "data/file_transfer/transfer_support.h"
#include "domain/hv/hv_helpers.h"
#include "errors/api_error.h"
#include "models/message_meta.h"
#include "state/app_controller/app_controller_internal.h"

namespace app {

namespace {

// Sending splits into a foreground half, sendChatFile, and a background half,
// dispatchSendChatFile. The first encrypts or measures the file and inserts the local message; the
// second uploads, announces the upload, then settles that message or marks it failed. The local id
// ties together the message, its entry in the progress map and the server request. Coroutines hold
// a QPointer to the controller and test it after a wait before touching state again. The upload
// limit is kept by the uploader, and concurrent callers of ensureUploadMaxBytes share one running
// probe.
const QString kBadUploadId = QStringLiteral("Сервер вернул некорректный идентификатор загрузки");

// A text for the log and, prefixed, for the console.
void sendNote(const QString& text) {
  appLog(LogLabel::app, text);
  console(QStringLiteral("[AppCtl/Send] ") + text);
}

// Name and leading bytes are weighed together first. Qt's default type means undecided, so the
// extension alone gets a second try before the octet-stream fallback. An unreadable file goes by
// its extension straight away.
QString detectContentType(const QString& path, qint64 size) {
  QMimeDatabase db;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    console(QStringLiteral("[AppCtl/Send] mime detect failed for %1: %2").arg(path, file.errorString()));
    const QMimeType byName = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return byName.isDefault() ? kOctetStreamType : byName.name();
  }
  // A 40-byte file yields 40 bytes and a large one 256; size 0, which the caller passes for a
  // missing file, reads nothing.
  const QByteArray head = file.read(std::min<qint64>(size, 256));
  QMimeType type = db.mimeTypeForFileNameAndData(path, head);
  if (type.isDefault()) type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  return type.isDefault() ? kOctetStreamType : type.name();
}

// Metadata values travel as decimal text, so 1500 becomes "1500".
vcapp::NameAndValue entry(const QString& name, qint64 value) {
  return vcapp::NameAndValue{.name = name, .value = QString::number(value), .tag = 0};
}

// Tells a file send's caller once that the send has ended (false unless told otherwise).
class SendEndReport {
 public:
  // Holding the callback in a move-only object ties the report to a coroutine's frame, so an early
  // return or an exception still reports.
  explicit SendEndReport(std::function<void(bool)> tell) : _tell(std::move(tell)) {}
  // The source is emptied explicitly, because a moved-from std::function has an unspecified state
  // and the source's destructor would otherwise be able to report as well.
  SendEndReport(SendEndReport&& other) noexcept : _tell(std::exchange(other._tell, {})) {}
  SendEndReport(const SendEndReport&) = delete;
  SendEndReport& operator=(const SendEndReport&) = delete;
  ~SendEndReport() { report(false); }
  void report(bool sent) {
    // The callback is taken out before it is called. After report(true) the destructor finds
    // nothing left, so no false follows the true.
    if (auto tell = std::exchange(_tell, {})) tell(sent);
  }

 private:
  std::function<void(bool)> _tell;
};

// Both arguments live in this coroutine's frame. If the send throws, the report line is skipped
// and the destructor of ended says false.
QCoro::Task<> reportSendEnd(QCoro::Task<bool> sending, SendEndReport ended) {
  const bool sent = co_await std::move(sending);
  ended.report(sent);
}

// The text an encryption failure leaves: the message of an upload, link or
// server error, else none.
std::optional<QString> encryptErrorText(std::exception_ptr error) {
  // Rethrowing is how an exception_ptr is sorted by type. With nullopt, sendChatFile returns no
  // text, while the dispatch turns it into an empty failure text.
  try {
    std::rethrow_exception(error);
  } catch (const FileTransferException& e) {
    return e.message();
  } catch (const HvIpcError& e) {
    return e.message();
  } catch (const BusinessApiError& e) {
    return e.message();
  } catch (...) {
    return std::nullopt;
  }
}

// Seeds the downloaded-files state of a sent file from its local copy, so the
// sender never downloads it; a failure only logs. A picture held in memory
// from then on is told to the picture layer, whose tiles draw it from the
// upload now.
QCoro::Task<> seedSentFile(QPointer<AppController> controller, DownloadedFilesController* files, qint64 uploadId,
                           QString path, QString contentType, std::optional<int> width, std::optional<int> height,
                           QString uploadName) {
  try {
    QCoro::Task<std::optional<QByteArray>> seeding =
        files->seedFromLocalFile(uploadId, path, contentType, width, height, uploadName);
    const std::optional<QByteArray> held = co_await std::move(seeding);
    // The controller may have gone during the seeding, hence the QPointer test. Without bytes in
    // hand, or for other content types, no signal is sent.
    if (controller && held && contentType.startsWith(QLatin1String("image/")))
      emit controller->sentPictureSeeded(uploadId, path);
  } catch (...) {
    console(QStringLiteral("[AppCtl/Send] seed downloads cache failed uploadId=%1: %2")
                .arg(uploadId)
                .arg(errorTextForm(std::current_exception())));
  }
}

}  // namespace

// The returned text covers failures before the message exists; later ones are put on the message
// itself. An empty result therefore doesn't mean the file was sent, since it also comes back when
// signed out. The outcome of the send is told through onSendEnded.
QCoro::Task<ErrorText> AppController::sendChatFile(QString chatId, QString path, std::optional<QString> text,
                                                   std::optional<QString> contentTypeOverride, bool preEncrypted,
                                                   std::function<void(bool sent)> onSendEnded) {
  SendEndReport ended(std::move(onSendEnded));  // false on every way out before the dispatch
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  QPointer<AppController> self(this);
  const QString caption = prepareOutboundText(text.value_or(QString()));
  const QString recipient = hvEncryptRecipientForChat(chatId);
  const bool secret = _state.data().hvEncryptedChatIds.contains(chatId);
  // A chat in secret mode without a recipient address is refused here, before a bubble appears,
  // rather than falling through to the plain path below.
  if (secret && recipient.isEmpty()) {
    sendNote(QStringLiteral("HV file ABORT (pre-bubble): lock on but no recipient chatId=%1 (missing peer hvAddress?)")
                 .arg(chatId));
    co_return QStringLiteral("Hushvane: адрес получателя неизвестен");
  }
  // The path already names a container, so encryption is skipped and just the content type is
  // forced.
  if (!recipient.isEmpty() && preEncrypted) {
    appLog(LogLabel::app, QStringLiteral("HV file pre-encrypted (outgoing_file) chatId=%1 container=%2")
                              .arg(chatId, QFileInfo(path).fileName()));
    contentTypeOverride = kOctetStreamType;
  } else if (!recipient.isEmpty()) {
    // With a recipient known, a missing encryption service ends the send; going on would upload
    // the plain file.
    if (!_deps.hv) co_return QStringLiteral("Hushvane unavailable");
    const QString plainName = QFileInfo(path).fileName();
    try {
      QCoro::Task<HvEncryptedFile> encrypting =
          _deps.hv->encryptFile(plainName, unlessEmpty(caption), path, recipient);
      const HvEncryptedFile container = co_await std::move(encrypting);
      if (!self) co_return std::nullopt;
      sendNote(QStringLiteral("HV encryptFile OK (pre-bubble) chatId=%1 plain=%2 container=%3")
                   .arg(chatId, plainName, container.uploadName));
      // From here on the path means the container, so the name, size and local metadata below
      // describe it and not the plain file. The octet-stream type also keeps the image probe away
      // from it.
      path = container.path;
      contentTypeOverride = kOctetStreamType;
    } catch (...) {
      sendNote(QStringLiteral("HV encryptFile failed (pre-bubble) chatId=%1 err=%2")
                   .arg(chatId, errorTextForm(std::current_exception())));
      // No message has been inserted yet, so the failure goes back to the caller as text instead
      // of being marked on a bubble.
      co_return encryptErrorText(std::current_exception());
    }
  }
  const QFileInfo info(path);
  const QString name = info.fileName();
  const qint64 size = info.exists() ? info.size() : 0;
  // A detected type serves the local message and the probes below. The dispatch is handed
  // contentTypeOverride instead, so without an override the uploader receives no type.
  const QString contentType = contentTypeOverride ? *contentTypeOverride : detectContentType(path, size);
  qint64 width = 0;
  qint64 height = 0;
  if (contentType.startsWith(QLatin1String("image/"))) {
    QImageReader reader(path);
    // QImageReader asks for the size without decoding the whole picture. A failed probe leaves
    // both sides at 0, which later code treats as unknown, and the send goes on.
    const QSize dims = reader.size();
    if (dims.isValid()) {
      width = dims.width();
      height = dims.height();
    } else {
      console(QStringLiteral("[AppCtl/Send] image size probe failed for %1: %2").arg(path, reader.errorString()));
    }
  }
  qint64 durationMs = 0;
  if (FileMessageMeta::isAudioContent(contentType, name) && _deps.measureAudioMicros) {
    QCoro::Task<std::optional<qint64>> measuring = _deps.measureAudioMicros(path);
    const std::optional<qint64> micros = co_await std::move(measuring);
    if (!self) co_return std::nullopt;
    // Whole milliseconds are kept: 1234567 microseconds give 1234. Anything below 1000
    // microseconds gives 0 and counts as no duration.
    if (micros && *micros / 1000 > 0) durationMs = *micros / 1000;
  }
  // One generated id serves as message id, client token and progress key, and it goes out with the
  // request, so the server's copy can be matched to this bubble.
  const QString localId = generateClientMessageId();
  console(QStringLiteral("[AppCtl/Send] file optimistic chatId=%1 localId=%2 name=%3 size=%4 ct=%5 %6%7path=%8")
              .arg(chatId, localId, name)
              .arg(size)
              .arg(contentType,
                   width > 0 ? QStringLiteral("dims=%1x%2 ").arg(width).arg(height) : QString(),
                   durationMs > 0 ? QStringLiteral("dur=%1ms ").arg(durationMs) : QString(), path));
  ChatMessageFields f;
  f.id = localId;
  f.clientToken = localId;
  f.chatId = chatId;
  f.type = QStringLiteral("file");
  // The three numbers are not adjacent here: height comes first, then the path, then width.
  // Swapping the two sides would compile without complaint.
  f.meta = FileMessageMeta::buildOptimisticMetaJson(contentType, durationMs, name, size, height, path, width);
  f.text = caption;
  f.sentAt = DateTime::local(_deps.clock->nowMicros());
  f.updatedAt = f.sentAt;
  f.isMe = true;
  f.state = ChatMessageState::created;
  f.localSendStatus = LocalSendStatus::sending;
  QCoro::Task<> inserting = insertLocalMessage(ChatMessage(std::move(f)));
  // The insertion is awaited before the dispatch starts, so there is a local message for the
  // dispatch to settle or mark as failed.
  co_await std::move(inserting);
  if (!self) co_return std::nullopt;
  // The upload isn't awaited, so the caller gets its answer as soon as the bubble is in place.
  // Ownership of the report moves along, and from here the dispatch's result decides what it says.
  startBackground(reportSendEnd(dispatchSendChatFile(chatId, contentTypeOverride, path, localId, caption, durationMs,
                                                     width, height),
                                std::move(ended)),
                  QStringLiteral("file send"));
  co_return std::nullopt;
}

// Yields true just when the server accepted the file and the local message was settled. Arguments
// are taken by value because the coroutine runs on after its starter has returned.
QCoro::Task<bool> AppController::dispatchSendChatFile(QString chatId, std::optional<QString> contentType, QString path,
                                                      QString localId, QString caption, qint64 durationMs,
                                                      qint64 width, qint64 height) {
  QPointer<AppController> self(this);
  QElapsedTimer total;
  total.start();
  // The lock and the recipient are read again instead of being passed in, since the chat may have
  // entered secret mode after the bubble was made.
  const bool secret = _state.data().hvEncryptedChatIds.contains(chatId);
  const QString recipient = hvEncryptRecipientForChat(chatId);
  const bool hv = !recipient.isEmpty();
  QString name = QFileInfo(path).fileName();
  // The file name tells whether the file is a container already. This keeps a file encrypted in
  // sendChatFile from being encrypted a second time.
  const bool container = hvLooksHvfFilename(name);
  sendNote(QStringLiteral("HV file gate chatId=%1 localId=%2 lockOn=%3 recipient=%4 container=%5 name=%6 bytes=%7")
               .arg(chatId, localId, boolText(secret), hv ? recipient : QStringLiteral("(empty)"), boolText(container),
                    name)
               .arg(QFileInfo(path).size()));
  // An engaged value means the send has failed, even when the text in it is empty. The upload
  // below is gated on this and not on the text.
  std::optional<QString> failure;
  bool sent = false;
  qint64 uploadId = 0;
  if (secret && !hv) {
    sendNote(QStringLiteral("HV file ABORT: lock on but no recipient chatId=%1 (missing peer hvAddress?)").arg(chatId));
    failure = QStringLiteral("Hushvane: peer address unknown");
  } else if (hv && !container && !_deps.hv) {
    failure = QStringLiteral("Hushvane unavailable");
  } else if (hv && !container) {
    // A retry of a file whose bubble was made before the chat went into secret mode.
    try {
      QCoro::Task<HvEncryptedFile> encrypting =
          _deps.hv->encryptFile(name, unlessEmpty(caption), path, recipient);
      const HvEncryptedFile made = co_await std::move(encrypting);
      if (!self) co_return false;
      // Both path and name must follow the container: the path is what gets uploaded, and the name
      // is compared with the server's name later.
      path = made.path;
      name = QFileInfo(path).fileName();
      sendNote(QStringLiteral("HV encryptFile OK (retry path) chatId=%1 localId=%2 uploadName=%3")
                   .arg(chatId, localId, name));
    } catch (...) {
      const QString error = errorTextForm(std::current_exception());
      console(QStringLiteral("[AppCtl/Send] HV encryptFile failed chatId=%1 localId=%2 err=%3").arg(chatId, localId, error));
      appLog(LogLabel::app, QStringLiteral("HV encryptFile failed chatId=%1 localId=%2 err=%3").arg(chatId, localId, error));
      // The fallback to an empty string matters. Left at nullopt, failure would let the upload
      // below run with path still pointing at the plain file.
      failure = encryptErrorText(std::current_exception()).value_or(QString());
    }
    if (!self) co_return false;
  }
  // Replaces whatever type the caller gave, so the upload request doesn't reveal what kind of file
  // the container holds.
  if (hv) contentType = kOctetStreamType;
  if (!failure) try {
    sendNote(QStringLiteral("file upload start chatId=%1 localId=%2 name=%3 ct=%4 hv=%5")
                 .arg(chatId, localId, name, contentType.value_or(QStringLiteral("(auto)")), boolText(hv)));
    // Throwing sends this case through the same logging and failure text as a real upload error.
    if (!_deps.uploader) throw FileTransferException(-1, QStringLiteral("Upload service unavailable"));
    QElapsedTimer step;
    step.start();
    // The local id is bound in front, so the uploader reports just sent and total, and the numbers
    // land on the right bubble.
    FileUploader::Progress progress = std::bind_front(&AppController::setFileUploadProgress, this, localId);
    QCoro::Task<UploadedFile> uploading = _deps.uploader->uploadFile(path, chatId, contentType, progress);
    const UploadedFile uploaded = co_await std::move(uploading);
    if (!self) co_return false;
    sendNote(QStringLiteral("file upload done chatId=%1 localId=%2 serverName=%3 uploadId=%4 bytes=%5 upload_ms=%6 "
                            "send_ms=%7 post_ms=%8")
                 .arg(chatId, localId, uploaded.fileName, uploaded.uploadId)
                 .arg(uploaded.byteSize)
                 .arg(step.elapsed())
                 .arg(uploaded.sendMs)
                 .arg(uploaded.postProcessMs));
    // The announcement needs a numeric id. Anything else ends as a failure with a fixed text,
    // although the upload itself has finished.
    const std::optional<qint64> id = uploaded.uploadIdAsInt();
    if (!id) {
      console(QStringLiteral("[AppCtl/Send] file dispatch: non-numeric uploadId, chatId=%1 localId=%2").arg(chatId, localId));
      failure = kBadUploadId;
    } else {
      uploadId = *id;
      // In secret mode the container keeps its local name whatever the server made of it.
      QString uploadName = uploaded.fileName;
      if (hv && name != uploaded.fileName) {
        const QString line = QStringLiteral("HV upload name override server=%1 → %2").arg(uploaded.fileName, name);
        console(QStringLiteral("[AppCtl/Send] ") + line);
        appLog(LogLabel::app, line);
        uploadName = name;
      }
      vcapp::UploadInfo upload;
      upload.id = uploadId;
      upload.url = unlessEmpty(uploaded.url);
      upload.name = uploadName;
      upload.type = uploaded.contentType;
      upload.size = uploaded.byteSize;
      vcapp::NameAndValueList meta;
      // Duration and dimensions describe the plain content, so they are withheld in secret mode.
      // The two timings below are sent in both modes.
      if (!hv) {
        if (durationMs > 0) meta.append(entry(QStringLiteral("duration_ms"), durationMs));
        if (width > 0) meta.append(entry(QStringLiteral("width"), width));
        if (height > 0) meta.append(entry(QStringLiteral("height"), height));
      }
      meta.append(entry(QStringLiteral("file_send_ms"), uploaded.sendMs));
      meta.append(entry(QStringLiteral("post_process_ms"), uploaded.postProcessMs));
      upload.meta = meta;
      if (_deps.downloadedFiles) {
        // Turns unknown or withheld numbers into nullopt: 1280 stays 1280 in a plain chat, while
        // 0, or any value in secret mode, becomes nothing.
        const auto positive = [hv](qint64 v) { return !hv && v > 0 ? std::optional<int>(int(v)) : std::nullopt; };
        // Started before the announcement and not awaited, so a slow or failed seeding doesn't
        // hold up the send. The path is the uploaded file, which in secret mode is the container.
        fireAndForget(seedSentFile(QPointer<AppController>(this), _deps.downloadedFiles, uploadId, path,
                                   uploaded.contentType, positive(width), positive(height), uploadName),
                      QStringLiteral("file send seed"));
      }
      QElapsedTimer api;
      api.start();
      // In secret mode the caption is left out of the request, which would otherwise carry it in
      // readable form beside the container.
      const std::optional<QString> text = hv ? std::nullopt : unlessEmpty(caption);
      QCoro::Task<vcapp::SendChatFileResponse> call = _deps.api->sendChatFile(chatId, text, upload, localId);
      const vcapp::SendChatFileResponse reply = co_await std::move(call);
      if (!self) co_return false;
      if (reply.result != 0) {
        console(QStringLiteral("[AppCtl/Send] file dispatch ERROR result=%1 chatId=%2 localId=%3")
                    .arg(reply.result)
                    .arg(chatId, localId));
        appLog(LogLabel::app, QStringLiteral("send SendChatFile ERROR result=%1 chatId=%2 localId=%3 uploadId=%4 "
                                             "api_ms=%5 total_ms=%6")
                                  .arg(reply.result)
                                  .arg(chatId, localId)
                                  .arg(uploadId)
                                  .arg(api.elapsed())
                                  .arg(total.elapsed()));
        // A non-zero result is a refusal by the server and raises no exception, so its text is
        // looked up here.
        QCoro::Task<QString> lookUp = errorTextFor(reply.result);
        failure = co_await std::move(lookUp);
      } else {
        appLog(LogLabel::app, QStringLiteral("send SendChatFile ok chatId=%1 localId=%2 uploadId=%3 api_ms=%4 "
                                             "total_ms=%5 echo=%6")
                                  .arg(chatId, localId)
                                  .arg(uploadId)
                                  .arg(api.elapsed())
                                  .arg(total.elapsed())
                                  .arg(reply.message ? reply.message->id.value_or(QString()) : QStringLiteral("none")));
        QCoro::Task<> settling = settleSentMessage(chatId, localId, reply.message);
        co_await std::move(settling);
        // Set after the settling has finished. If settling throws, the handlers below fill failure
        // and the message is marked as failed.
        sent = true;
      }
    }
  } catch (const FileTransferException& error) {
    console(QStringLiteral("[AppCtl/Send] file dispatch UPLOAD-FAIL chatId=%1 localId=%2 err=%3")
                .arg(chatId, localId, error.message()));
    appLog(LogLabel::app, QStringLiteral("send file UPLOAD-FAIL chatId=%1 localId=%2 total_ms=%3 err=%4")
                              .arg(chatId, localId)
                              .arg(total.elapsed())
                              .arg(error.message()));
    failure = error.message();
  } catch (...) {
    const QString text = errorTextForm(std::current_exception());
    console(QStringLiteral("[AppCtl/Send] file dispatch EXCEPTION chatId=%1 localId=%2 err=%3").arg(chatId, localId, text));
    appLog(LogLabel::app, QStringLiteral("send file EXCEPTION chatId=%1 localId=%2 total_ms=%3 err=%4")
                              .arg(chatId, localId)
                              .arg(total.elapsed())
                              .arg(text));
    // The handlers just record the text. A co_await isn't allowed inside a catch block, so the
    // marking waits until after it.
    failure = sendErrorText(std::current_exception());
  }
  // Success, early aborts and caught errors meet here. The progress entry is dropped for all of
  // them, so a finished or failed bubble keeps no stale bar.
  if (!self) co_return false;
  clearFileUploadProgress(localId);
  if (sent) co_return true;
  QCoro::Task<> marking = markLocalMessageFailed(chatId, localId, failure.value_or(QString()));
  co_await std::move(marking);
  co_return false;
}

// Each change replaces the whole map in the observable value. Repeats that would look the same are
// dropped, so frequent upload callbacks don't cause as many updates.
void AppController::setFileUploadProgress(const QString& localId, qint64 sent, qint64 total) {
  // An unknown total would also divide by zero in the percentage below.
  if (total <= 0) return;
  const FileUploadProgressMap& current = _fileUploadProgress.value();
  const auto at = current.constFind(localId);
  FileUploadProgress next;
  if (sent < total) {
    // Compares whole percents. With a total of 1000, going from 251 to 259 stays at 25 and is
    // skipped, while 260 gives 26 and is published.
    if (at != current.cend() && at->total > 0 && at->sent * 100 / at->total == sent * 100 / total) return;
    next = FileUploadProgress{.processingSince = std::nullopt, .sent = sent, .total = total};
  } else {
    // The first report with all bytes sent stamps the start of processing. Later ones return here,
    // so the time isn't pushed forward.
    if (at != current.cend() && at->processingSince) return;
    next = FileUploadProgress{.processingSince = DateTime::local(_deps.clock->nowMicros()), .sent = total, .total = total};
  }
  FileUploadProgressMap copy = current;
  copy.insert(localId, next);
  _fileUploadProgress.set(std::move(copy));
}

void AppController::clearFileUploadProgress(const QString& localId) {
  // Sends that ended before any progress came have no entry; returning spares a needless update of
  // the value.
  if (!_fileUploadProgress.value().contains(localId)) return;
  FileUploadProgressMap copy = _fileUploadProgress.value();
  copy.remove(localId);
  _fileUploadProgress.set(std::move(copy));
}

// Returns the known limit, even when signed out, or asks the server once for it. Nullopt means the
// limit is still unknown, and a later call may probe again.
QCoro::Task<std::optional<qint64>> AppController::ensureUploadMaxBytes() {
  if (!_deps.uploader) co_return std::nullopt;
  if (const auto known = _deps.uploader->maxBytes()) co_return *known;
  if (!_state.data().isLoggedIn) co_return std::nullopt;
  QPointer<AppController> self(this);
  // A probe is already under way, so this caller waits for it and reads its result from the
  // uploader instead of requesting another ticket.
  if (_uploadLimitProbe) {
    QFuture<void> running = _uploadLimitProbe->done.future();
    co_await running;
    if (!self) co_return std::nullopt;
    const std::optional<qint64> limit = _deps.uploader->maxBytes();
    co_return limit;
  }
  // The local shared pointer keeps the probe alive across the wait, so it can be finished even if
  // the controller has been destroyed.
  auto probe = std::make_shared<PendingRun>();
  _uploadLimitProbe = probe;
  try {
    // The limit comes as part of an upload ticket, so one is requested for a nominal file of 1
    // byte; nothing is uploaded for it here.
    QCoro::Task<vcapp::CreateUploadTicketResponse> call =
        _deps.api->createUploadTicket(QStringLiteral("maxbytes-probe"), kOctetStreamType, 1, std::nullopt);
    const vcapp::CreateUploadTicketResponse reply = co_await std::move(call);
    if (self && reply.result == 0 && reply.ticket) _deps.uploader->noteMaxBytes(reply.ticket->maxBytes);
  } catch (...) {
    console(QStringLiteral("[AppController] ensureUploadMaxBytes failed: ") + errorTextForm(std::current_exception()));
  }
  // Finished ahead of the check on self and after a caught error too; otherwise callers waiting on
  // the future would hang.
  probe->done.finish();
  if (!self) co_return std::nullopt;
  // Clearing the member lets a later call start afresh if this probe brought no limit.
  _uploadLimitProbe.reset();
  const std::optional<qint64> limit = _deps.uploader->maxBytes();
  co_return limit;
}

}  // namespace app
