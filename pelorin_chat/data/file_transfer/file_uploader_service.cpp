/*
 * Sends one local file to the address an upload ticket names and turns the JSON answer into an
 * UploadedFile. Control runs from uploadFile, which records the file's facts once, through the
 * loop in runWithRetries to attempt, which asks for a new ticket on every pass, and on to
 * executeUpload, which sends the form and waits under timers. Failures come back up as
 * FileTransferException, and its code and noResponseAfterBody flag decide whether the loop goes
 * round again. The coroutines check a QPointer to the service after a wait before they use its
 * members, because it can be destroyed meanwhile. The size limit from the latest ticket that had
 * one is the state kept between uploads.
 */
#include "data/file_transfer/file_uploader_service.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkReply>
#include <QPointer>
#include <nlohmann/json.hpp>

#include "app_core_kit/limited_json.h"
#include "app_log_kit/app_log.h"
#include "errors/api_error.h"
#include "data/file_transfer/transfer_support.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

using Json = nlohmann::ordered_json;

const QString kEmptyFile = QStringLiteral("Файл пустой или недоступен — отправка невозможна (0 байт)");

void uploadLog(const QString& line) { appLog(LogLabel::app, line); }

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Reads at most the first 1024 bytes. An unopenable file gives an empty array, which
// detectedContentType takes as the sign to ask about the path instead.
QByteArray headerBytes(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(std::min<qint64>(size, 1024));
}

// With a head, the name and the content are weighed together. Qt's default type means nothing was
// recognised, so it is treated like an invalid one.
QString detectedContentType(const QString& path, const QByteArray& head) {
  static const QMimeDatabase db;
  const QMimeType type = head.isEmpty() ? db.mimeTypeForFile(path) : db.mimeTypeForFileNameAndData(path, head);
  return type.isValid() && !type.isDefault() ? type.name() : kOctetStreamType;
}

// Goes by the extension alone and does not open the file. The result labels the multipart part, so
// it can differ from the type announced to the ticket, which may be sniffed or given by the
// caller.
QString partContentType(const QString& name) {
  static const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  return type.isValid() && !type.isDefault() ? type.name() : kOctetStreamType;
}

// A form-data name or file name inside its quotes.
QByteArray quotedParam(const QString& value) {
  // Backslashes are doubled first; done later, that step would also double the backslash put
  // before a quote. The name a"b becomes "a\"b". Line breaks turn into spaces, since one inside
  // the value would end the part's header line early.
  QByteArray bytes = value.toUtf8();
  bytes.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
  return '"' + bytes + '"';
}

// Used when the ticket's limit rules the file out before sending. The English text stands in when
// no localisation is loaded.
QString tooLargeBody(qint64 limit) {
  const QString size = formatBytes(limit);
  if (const auto l10n = globalL10n()) return l10n->fileTooLargeBody(size);
  return QStringLiteral("Maximum file size is ") + size;
}

// Used when the upload host itself answers 413; it names the file's size, not a limit.
QString rejectedTooLarge(qint64 size) {
  const QString text = formatBytes(size);
  if (const auto l10n = globalL10n()) return l10n->fileTooLargeRejected(text);
  return QStringLiteral("Server rejected the upload: file is too large (%1)").arg(text);
}

// The kinds that mean the connection went away without an answer.
bool isConnectionLoss(QNetworkReply::NetworkError error) {
  // The answer matters only once the body is fully sent, so a connection refused at the start is
  // not retried although its kind is listed. An abort by one of the timers reports a cancelled
  // operation and falls to the default.
  switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ContentReSendError:
      return true;
    default:
      return false;
  }
}

// A value of the answer as text: strings as they are, numbers in decimals.
std::optional<QString> textOf(const Json& object, const std::string& key) {
  // A missing key and a null value both count as absent. Values that are neither strings nor whole
  // numbers come back as their JSON text, so true becomes "true".
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (it->is_number_integer()) return QString::number(it->get<qint64>());
  if (it->is_number_unsigned()) return QString::number(it->get<quint64>());
  return QString::fromStdString(it->dump());
}

// An empty mapped name counts as no mapping, so the fallback key is used for it as well.
std::string keyOf(const std::optional<QString>& mapped, const char* fallback) {
  if (mapped && !mapped->isEmpty()) return mapped->toStdString();
  return fallback;
}

// The file part's device, readable once from its start. Qt sends a request
// again when its connection closed before the answer and the body can be
// rewound; this body cannot, so such a close fails the attempt (the retry
// policy decides) and the store sees one request per attempt.
class OneShotFile : public QFile {
 public:
  using QFile::QFile;
  // At position 0 nothing has been read yet, so a rewind there is harmless and allowed. After the
  // first read it reports failure, which is what keeps Qt from sending the body again.
  bool reset() override { return pos() == 0 && QFile::reset(); }
};

}  // namespace

// The facts of one upload, fixed before the first try. The tries share it through a pointer to
// const, so a retry announces the same name, size and type, and it lives as long as a suspended
// coroutine holds it.
struct FileUploaderService::Upload {
  QString path;
  QString name;
  qint64 size = 0;
  QString contentType;
  std::optional<QString> chatId;
  Progress onProgress;
};

// The api and the clock are held by reference and must outlive the service.
FileUploaderService::FileUploaderService(vcapp::VcAppApi& api, Clock& clock, QSslConfiguration ssl, QObject* parent)
    : QObject(parent), _api(api), _clock(clock), _ssl(std::move(ssl)), _network(this) {
  // Every status is an answer: redirects are not followed.
  _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void FileUploaderService::noteMaxBytes(qint64 bytes) {
  // A ticket without a positive limit leaves the one learned earlier in place.
  if (bytes > 0) _maxUploadBytes = bytes;
}

QCoro::Task<UploadedFile> FileUploaderService::uploadFile(QString path, std::optional<QString> chatId,
                                                          std::optional<QString> contentTypeOverride,
                                                          Progress onProgress) {
  const QFileInfo info(path);
  if (!info.exists()) throw TextError(QStringLiteral("Cannot read the file's size: no such file: ") + path);
  auto upload = std::make_shared<Upload>();
  upload->path = path;
  upload->name = info.fileName();
  upload->size = info.size();
  // An empty file ends here, before a ticket is asked for.
  if (upload->size <= 0) throw FileTransferException(-1, kEmptyFile);
  // The caller's type is taken as it is; the file is opened for sniffing only when none was given.
  upload->contentType = contentTypeOverride ? *contentTypeOverride
                                            : detectedContentType(path, headerBytes(path, upload->size));
  upload->chatId = std::move(chatId);
  upload->onProgress = std::move(onProgress);
  QCoro::Task<UploadedFile> running = runWithRetries(upload);
  UploadedFile result = co_await std::move(running);
  co_return result;
}

// The two retry flags are independent, so one upload makes at most three attempts: for example a
// 401, then a lost connection, then a last try whose failure is final whatever its kind.
QCoro::Task<UploadedFile> FileUploaderService::runWithRetries(std::shared_ptr<const Upload> upload) {
  QPointer<FileUploaderService> self(this);
  bool retried401 = false;
  bool retriedNoResponse = false;
  while (true) {
    // The failure is copied out of the handler because C++ does not allow co_await inside a catch
    // block, and the pause below needs one.
    std::optional<FileTransferException> failure;
    try {
      QCoro::Task<UploadedFile> trying = attempt(upload);
      UploadedFile result = co_await std::move(trying);
      co_return result;
    } catch (const FileTransferException& error) {
      failure = error;
    }
    // The service went away during the attempt, so neither the clock nor another attempt may be
    // used.
    if (!self) throw *failure;
    // The 401 may be the upload host's HTTP status or the result code of the ticket request;
    // attempt puts both into the exception's code.
    if (failure->code() == 401 && !retried401) {
      retried401 = true;
      printConsoleLine(QStringLiteral("[FileUploader] 401 from REST, retrying with fresh ticket"));
      uploadLog(QStringLiteral("upload 401 from REST, retrying with fresh ticket"));
      continue;
    }
    if (failure->noResponseAfterBody() && !retriedNoResponse) {
      retriedNoResponse = true;
      uploadLog(QStringLiteral("upload NO-RESPONSE after full body, retrying once with fresh ticket in 2000ms"));
      // Unlike the 401 case, this one waits first. The service can be destroyed during the pause,
      // hence the second check after it.
      Clock::SleepAwaiter pause = _clock.sleep(kNoResponsePause);
      co_await pause;
      if (!self) throw *failure;
      continue;
    }
    // Everything else is final at once: size refusals, other HTTP statuses, stalls and timeouts.
    throw *failure;
  }
}

QCoro::Task<UploadedFile> FileUploaderService::attempt(std::shared_ptr<const Upload> upload) {
  QPointer<FileUploaderService> self(this);
  vcapp::CreateUploadTicketResponse reply;
  // A refusal can arrive as an exception or as a non-zero result in the reply; both end in
  // reply.result, so one check below handles them. Other exceptions pass through and also leave
  // the retry loop, which catches FileTransferException alone.
  try {
    QCoro::Task<vcapp::CreateUploadTicketResponse> asking =
        _api.createUploadTicket(upload->name, upload->contentType, upload->size, upload->chatId);
    reply = co_await std::move(asking);
  } catch (const BusinessApiError& refused) {
    // The service client raises a non-zero result code; the ticket's failure carries it.
    reply.result = refused.code();
  }
  // Must come before noteMaxBytes and executeUpload, which touch members.
  if (!self) throw FileTransferException(-1, QStringLiteral("Upload cancelled"));
  if (reply.result != 0) {
    throw FileTransferException(int(reply.result), QStringLiteral("CreateUploadTicket failed: %1").arg(reply.result));
  }
  // executeUpload dereferences the url without a check of its own and relies on this one.
  if (!reply.ticket || !reply.ticket->url || reply.ticket->url->isEmpty()) {
    throw FileTransferException(-1, QStringLiteral("Upload ticket is empty"));
  }
  const vcapp::FileUploadTicket& ticket = *reply.ticket;
  // Noted before the size check, so maxBytes() knows the limit even when this file is refused by
  // it.
  noteMaxBytes(ticket.maxBytes);
  // A limit below 1 means none. With a limit of 1000, a file of 1000 bytes passes and one of 1001
  // fails with 413 before a byte is sent.
  if (ticket.maxBytes >= 1 && upload->size > ticket.maxBytes) {
    uploadLog(QStringLiteral("upload TOO-LARGE name=%1 bytes=%2 limit=%3")
                  .arg(quoted(upload->name))
                  .arg(upload->size)
                  .arg(ticket.maxBytes));
    throw FileTransferException(413, tooLargeBody(ticket.maxBytes));
  }
  QCoro::Task<UploadedFile> sending = executeUpload(upload, ticket);
  UploadedFile result = co_await std::move(sending);
  co_return result;
}

QCoro::Task<UploadedFile> FileUploaderService::executeUpload(std::shared_ptr<const Upload> upload,
                                                             vcapp::FileUploadTicket ticket) {
  QPointer<FileUploaderService> self(this);
  const QString url = *ticket.url;
  const QString fieldName = ticket.fieldName && !ticket.fieldName->isEmpty() ? *ticket.fieldName : QStringLiteral("file");
  const QString method = ticket.method ? ticket.method->toUpper() : QStringLiteral("POST");
  const NamedValues fields = namedValues(ticket.fields, true);
  const NamedValues headers = namedValues(ticket.headers, true);

  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  // The ticket's fields go in front of the file, so a server reading the form as a stream has them
  // before the file's bytes arrive.
  for (const auto& [name, value] : fields) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=" + quotedParam(name));
    part.setBody(value.toUtf8());
    form->append(part);
  }
  // The form owns the device, so whatever frees the form also closes the file.
  auto* file = new OneShotFile(upload->path, form);
  if (!file->open(QIODevice::ReadOnly)) {
    // No reply owns the form yet, so it is deleted by hand. The error text is read first because
    // the file dies with the form.
    const QString why = file->errorString();
    delete form;
    throw FileTransferException(-1, QStringLiteral("Upload network error: cannot open the file: ") + why);
  }
  QHttpPart filePart;
  filePart.setRawHeader("Content-Disposition",
                        "form-data; name=" + quotedParam(fieldName) + "; filename=" + quotedParam(upload->name));
  filePart.setRawHeader("Content-Type", partContentType(upload->name).toUtf8());
  // Qt reads from the device while sending and does not take ownership, so the file has to stay
  // open until the reply is finished.
  filePart.setBodyDevice(file);
  form->append(filePart);

  QStringList fieldNames, headerNames;
  for (const auto& f : fields) fieldNames << f.first;
  for (const auto& h : headers) headerNames << h.first;
  const QString host = hostOf(url);
  printConsoleLine(QStringLiteral("[FileUploader] %1 host=%2 field=%3 name=%4 bytes=%5 fields=[%6] headers=[%7]")
                      .arg(method, host, fieldName, upload->name)
                      .arg(upload->size)
                      .arg(fieldNames.join(QStringLiteral(", ")), headerNames.join(QStringLiteral(", "))));
  uploadLog(QStringLiteral("upload %1 host=%2 name=%3 bytes=%4").arg(method, host, quoted(upload->name)).arg(upload->size));

  QNetworkRequest request{QUrl(url)};
  request.setSslConfiguration(_ssl);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name.toUtf8(), value.toUtf8());

  // The attempt's own state; the handlers below run on this loop while the
  // coroutine waits for the reply.
  struct State {
    qint64 startMs = 0;
    // Set once, when the last body byte is reported sent. It switches from the stall watchdog to
    // the receive limit and is required for a failure to count as unanswered.
    bool bodyComplete = false;
    qint64 sendMs = 0;
    // -1 means no report yet, so a first report of 0 bytes still counts as a change.
    qint64 lastSent = -1;
    qint64 nextMilestone = 25;
    bool stalled = false;
    QString timedOut;  // the limit that ended the attempt, when one did
  } st;
  st.startMs = _clock.monotonicMs();
  // Held weakly because the network manager owns the reply and takes it along when the service is
  // destroyed.
  QPointer<QNetworkReply> reply = _network.sendCustomRequest(request, method.toUtf8(), form);
  // The form must live as long as the request reads from it; as the reply's child it is freed
  // together with it.
  form->setParent(reply);
  // Three limits cover different phases. The watchdog runs while the body is being sent,
  // connectLimit until the first sent byte or sign of an answer, and receiveLimit from the end of
  // the body, started anew with each piece of the answer. They are declared after st, so they are
  // destroyed before the state their handlers write to.
  ScopedTimer watchdog(_clock);
  ScopedTimer connectLimit(_clock);
  ScopedTimer receiveLimit(_clock);
  auto armWatchdog = [&watchdog, &st, reply] {
    watchdog.start(kStall, [&st, reply] {
      // The cause is noted before the abort, because afterwards the reply reports just a cancelled
      // operation. The abort also finishes the reply, which ends the wait below.
      st.stalled = true;
      if (reply) reply->abort();
    });
  };
  auto armReceive = [&receiveLimit, &st, reply] {
    receiveLimit.start(kReceiveTimeout, [&st, reply] {
      st.timedOut = QStringLiteral("receiveTimeout");
      if (reply) reply->abort();
    });
  };
  armWatchdog();
  connectLimit.start(kConnectTimeout, [&st, reply] {
    st.timedOut = QStringLiteral("connectionTimeout");
    if (reply) reply->abort();
  });
  // The handlers and the code after the wait work with these locals instead of members, since the
  // service may be gone by then.
  Clock& clock = _clock;
  const Progress onProgress = upload->onProgress;
  const QString name = upload->name;
  // Receiver of the connections below. It goes away with the coroutine's frame, so no handler can
  // run later on references to dead locals.
  QObject context;
  QObject::connect(reply, &QNetworkReply::uploadProgress, &context,
                   [&, host, name](qint64 sent, qint64 total) {
                     // Qt closes every upload with a (0, 0) report; it is no progress.
                     if (sent == 0 && total == 0 && st.lastSent >= 0) return;
                     if (sent > 0) connectLimit.cancel();
                     // A repeated report with the same count does not restart the watchdog; the
                     // count has to move.
                     if (sent != st.lastSent) {
                       st.lastSent = sent;
                       if (!st.bodyComplete) armWatchdog();
                     }
                     // The total must be positive, as it can be 0 or unknown. Here the sending
                     // time is fixed and the long wait for the answer begins, so the watchdog has
                     // to stop or it would abort a server that is still working.
                     if (!st.bodyComplete && total > 0 && sent >= total) {
                       st.bodyComplete = true;
                       st.sendMs = clock.monotonicMs() - st.startMs;
                       watchdog.cancel();
                       armReceive();
                     }
                     if (total > 0) {
                       // Logs about once per quarter and skips the ones jumped over: a first
                       // report at 60 percent is logged once and sets the next milestone to 60 /
                       // 25 * 25 + 25 = 75. After 100 it becomes 125, so nothing more is logged.
                       const qint64 percent = sent * 100 / total;
                       if (percent >= st.nextMilestone) {
                         uploadLog(QStringLiteral("upload progress host=%1 name=%2 %3% (%4/%5) at %6ms")
                                       .arg(host, quoted(name))
                                       .arg(percent)
                                       .arg(sent)
                                       .arg(total)
                                       .arg(clock.monotonicMs() - st.startMs));
                         st.nextMilestone = percent / 25 * 25 + 25;
                       }
                     }
                     // Both counts are for the whole multipart body, so the total lies above the
                     // file's own size.
                     if (onProgress) onProgress(sent, total);
                   });
  // Headers can arrive while the body is still being sent, for instance with an early refusal;
  // they prove the connection too.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&connectLimit] { connectLimit.cancel(); });
  QObject::connect(reply, &QNetworkReply::readyRead, &context, [&connectLimit, &st, armReceive] {
    connectLimit.cancel();
    // While the body is still going out, the watchdog remains in charge.
    if (st.bodyComplete) armReceive();
  });
  co_await reply.get();
  // Stopped before anything else, so that no limit can fire for an attempt that has already ended.
  watchdog.cancel();
  connectLimit.cancel();
  receiveLimit.cancel();
  if (!reply) throw FileTransferException(-1, QStringLiteral("Upload network error: the request went away"));
  // Deletion waits for the event loop, and nothing below suspends, so the reply stays readable to
  // the end of this function.
  reply->deleteLater();
  const qint64 totalMs = clock.monotonicMs() - st.startMs;
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // The presence of a status tells an answer from a network failure. The reply's error would not
  // do, because Qt sets it for 4xx and 5xx answers as well.
  if (!statusAttribute.isValid()) {
    const QNetworkReply::NetworkError error = reply->error();
    QString kind = st.timedOut.isEmpty() ? errorKindName(error) : st.timedOut;
    QString detail;
    if (st.stalled) {
      detail = QStringLiteral("stalled: no progress for 30s (sent %1 of %2)").arg(st.lastSent).arg(upload->size);
    } else if (!st.timedOut.isEmpty()) {
      // The 30 and 120 here, and the 30s in the stall text, repeat kConnectTimeout,
      // kReceiveTimeout and kStall by hand; change them together.
      detail = QStringLiteral("%1: no %2 within %3s")
                   .arg(st.timedOut, st.timedOut == u"connectionTimeout" ? QStringLiteral("connection") : QStringLiteral("answer"))
                   .arg(st.timedOut == u"connectionTimeout" ? 30 : 120);
    } else {
      QStringList parts;
      if (!reply->errorString().isEmpty()) parts << reply->errorString();
      parts << QStringLiteral("QNetworkReply::NetworkError: ") + errorKindName(error);
      detail = parts.join(QStringLiteral(" | "));
    }
    // Our own aborts are excluded, so 120 s without an answer is not retried, while a connection
    // the host closes after the full body is.
    const bool noResponse = st.bodyComplete && !st.stalled && st.timedOut.isEmpty() && isConnectionLoss(error);
    uploadLog(QStringLiteral("upload NETWORK-FAIL host=%1 name=%2 at %3ms sendCompleted=%4 type=%5 noResponse=%6 err=%7")
                  .arg(host, quoted(name))
                  .arg(totalMs)
                  .arg(st.bodyComplete ? QStringLiteral("true") : QStringLiteral("false"), kind,
                       noResponse ? QStringLiteral("true") : QStringLiteral("false"), detail));
    throw FileTransferException(-1, QStringLiteral("Upload network error: ") + detail, noResponse);
  }
  const int status = statusAttribute.toInt();
  // An answer that came before the body was complete counts wholly as sending. Normally the rest
  // is the server's time: 3400 ms in total with 3000 ms of sending leaves 400.
  if (!st.bodyComplete) st.sendMs = totalMs;
  const qint64 postMs = totalMs - st.sendMs;
  const QString server = QString::fromUtf8(reply->rawHeader("Server"));
  const QString location = QString::fromUtf8(reply->rawHeader("Location"));
  uploadLog(QStringLiteral("upload response host=%1 name=%2 http=%3 server=%4 location=%5 send_ms=%6 post_ms=%7 total_ms=%8")
                .arg(host, quoted(name))
                .arg(status)
                .arg(server.isEmpty() ? QStringLiteral("-") : server, location.isEmpty() ? QStringLiteral("-") : location)
                .arg(st.sendMs)
                .arg(postMs)
                .arg(totalMs));
  const QByteArray body = reply->readAll();
  // Handled apart from other failures so that the user's language and the file's size replace the
  // raw body.
  if (status == 413) {
    uploadLog(QStringLiteral("upload REJECTED-413 host=%1 name=%2 bytes=%3 limit=%4 server=%5")
                  .arg(host, quoted(name))
                  .arg(upload->size)
                  .arg(ticket.maxBytes)
                  .arg(server.isEmpty() ? QStringLiteral("-") : server));
    throw FileTransferException(413, rejectedTooLarge(upload->size));
  }
  if (status >= 200 && status <= 299) {
    UploadedFile result = parseUploadResponse(body, ticket.responseMapping, upload->size, upload->name);
    // The parser sees just the answer, so the timings are added here.
    result.sendMs = st.sendMs;
    result.postProcessMs = postMs;
    co_return result;
  }
  const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  // Since redirects are not followed, a 3xx ends here as a failure, with its target shown after an
  // arrow.
  const QString locationPart = location.isEmpty() ? QStringLiteral(" ") : QStringLiteral(" \u2192 ") + location + QLatin1Char(' ');
  throw FileTransferException(status, QStringLiteral("Upload failed: HTTP %1 %2%3%4").arg(status).arg(reason, locationPart, briefBody(body)));
}

// Finds the object that holds the answer, then reads each value under the mapped key or its
// built-in name. Both ids are required; the other values have defaults.
UploadedFile FileUploaderService::parseUploadResponse(const QByteArray& body,
                                                      const std::optional<vcapp::FileUploadResponseMapping>& mapping,
                                                      qint64 localSize, const QString& localName) {
  if (body.trimmed().isEmpty()) throw FileTransferException(-1, QStringLiteral("Upload response is empty"));
  // The upload host's reply is outside JSON: nested past the limit it is malformed
  // (its values are written out as text below, recursively).
  JsonRefusal why = JsonRefusal::syntax;
  std::optional<Json> parsed = parseLimitedJson<Json>(std::string_view(body.constData(), size_t(body.size())), &why);
  if (!parsed && why == JsonRefusal::tooDeep) {
    throw FileTransferException(-1, QStringLiteral("Upload response is nested deeper than %1").arg(kMaxOutsideJsonDepth));
  }
  if (!parsed) throw FileTransferException(-1, QStringLiteral("Upload response is not valid JSON"));
  const Json decoded = std::move(*parsed);
  if (!decoded.is_object()) throw FileTransferException(-1, QStringLiteral("Upload response is not a JSON object"));
  // The answer itself, or the one object it wraps.
  const Json* answer = &decoded;
  // With neither plain id key at the top, a single nested object is taken as the answer: {"data":
  // {...}} is read from inside data. With two or more nested objects the choice would be
  // ambiguous, so the top level is kept.
  if (!decoded.contains("file_id") && !decoded.contains("upload_id")) {
    const Json* only = nullptr;
    int objects = 0;
    for (const auto& [key, value] : decoded.items()) {
      if (value.is_object()) {
        objects += 1;
        only = &value;
      }
    }
    if (objects == 1) answer = only;
  }
  const vcapp::FileUploadResponseMapping m = mapping.value_or(vcapp::FileUploadResponseMapping{});
  // Required as proof of a stored copy, but not passed on: the result carries just the upload id.
  const std::optional<QString> fileId = textOf(*answer, keyOf(m.fileId, "file_id"));
  if (!fileId || fileId->isEmpty()) throw FileTransferException(-1, QStringLiteral("Upload response is missing fileId"));
  const std::optional<QString> uploadId = textOf(*answer, keyOf(m.uploadId, "upload_id"));
  if (!uploadId || uploadId->isEmpty()) throw FileTransferException(-1, QStringLiteral("Upload response is missing uploadId"));
  UploadedFile out;
  out.uploadId = *uploadId;
  out.url = textOf(*answer, keyOf(m.url, "url")).value_or(QString());
  out.contentType = textOf(*answer, keyOf(m.contentType, "content_type")).value_or(kOctetStreamType);
  out.fileName = textOf(*answer, keyOf(m.originalFilename, "original_filename")).value_or(localName);
  // The local size holds unless the answer gives a usable one.
  out.byteSize = localSize;
  const auto size = answer->find(keyOf(m.byteSize, "byte_size"));
  if (size != answer->end()) {
    if (size->is_number_integer()) {
      out.byteSize = size->get<qint64>();
    } else {
      bool ok = false;
      // A text such as " 2048 " gives 2048; one that is not a whole number leaves the local size.
      const qint64 parsed = textOf(*answer, keyOf(m.byteSize, "byte_size")).value_or(QString()).trimmed().toLongLong(&ok);
      if (ok) out.byteSize = parsed;
    }
  }
  return out;
}

}  // namespace app
