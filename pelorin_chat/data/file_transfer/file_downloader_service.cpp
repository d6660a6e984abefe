/*
 * Fetches a file in two steps: the API issues a ticket with the URL, method and headers, then a
 * request streams the body into the target file. downloadByUploadId runs attempt, which runs
 * executeDownload, and repeats that chain once when the failure carries code 401. During a
 * transfer the signal handlers and the watchdog only record what happened in one State; it is
 * judged after the reply has ended. Failures detected here are thrown as FileTransferException
 * with the ticket result or HTTP status as code, or -1 when there is neither.
 */
#include "data/file_transfer/file_downloader_service.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>

#include "app_log_kit/app_log.h"
#include "data/file_transfer/transfer_support.h"
#include "errors/api_error.h"

namespace app {

namespace {

void downloadLog(const QString& details) { appLog(LogLabel::media, QStringLiteral("downloader"), details); }

}  // namespace

FileDownloaderService::FileDownloaderService(vcapp::VcAppApi& api, Clock& clock, QSslConfiguration ssl, QObject* parent)
    : QObject(parent), _api(api), _clock(clock), _ssl(std::move(ssl)), _network(this) {}

// A 401 from the ticket call and a 401 status from the file's host both end up as code 401 and
// lead to the retry. The second attempt asks for a new ticket and truncates the target, so nothing
// of the first remains; if it fails too, its exception reaches the caller.
QCoro::Task<DownloadedFile> FileDownloaderService::downloadByUploadId(qint64 uploadId, QString target, Progress onProgress) {
  std::optional<FileTransferException> first;
  try {
    QCoro::Task<DownloadedFile> trying = attempt(uploadId, target, onProgress);
    DownloadedFile file = co_await std::move(trying);
    co_return file;
  } catch (const FileTransferException& error) {
    if (error.code() != 401) throw;
    first = error;
  }
  // C++ does not allow co_await inside a catch handler, so the second attempt starts after it.
  printConsoleLine(QStringLiteral("[FileDownloader] 401 from REST, retrying with fresh ticket"));
  QCoro::Task<DownloadedFile> again = attempt(uploadId, target, onProgress);
  DownloadedFile file = co_await std::move(again);
  co_return file;
}

QCoro::Task<DownloadedFile> FileDownloaderService::attempt(qint64 uploadId, QString target, Progress onProgress) {
  QPointer<FileDownloaderService> self(this);
  const qint64 start = _clock.monotonicMs();
  vcapp::CreateDownloadTicketResponse reply;
  try {
    QCoro::Task<vcapp::CreateDownloadTicketResponse> asking = _api.createDownloadTicket(uploadId);
    reply = co_await std::move(asking);
  } catch (const BusinessApiError& refused) {
    // A refusal is treated like a reply with a non-zero result, so its code, 401 included, reaches
    // the exception below.
    reply.result = refused.code();
  }
  if (!self) throw FileTransferException(-1, QStringLiteral("Download cancelled"));
  if (reply.result != 0) {
    throw FileTransferException(int(reply.result), QStringLiteral("CreateDownloadTicket failed: %1").arg(reply.result));
  }
  if (!reply.ticket || !reply.ticket->url || reply.ticket->url->isEmpty()) {
    throw FileTransferException(-1, QStringLiteral("Download ticket is empty"));
  }
  const qint64 ticketMs = _clock.monotonicMs() - start;
  downloadLog(QStringLiteral("uploadId=%1 ticket ok in %2ms host=%3").arg(uploadId).arg(ticketMs).arg(hostOf(*reply.ticket->url)));
  QCoro::Task<DownloadedFile> fetching = executeDownload(*reply.ticket, target, onProgress);
  DownloadedFile file = co_await std::move(fetching);
  const qint64 totalMs = _clock.monotonicMs() - start;
  const qint64 bytes = QFileInfo(target).size();
  printConsoleLine(QStringLiteral("[FileDownloader] timing uploadId=%1 ticket=%2ms transfer=%3ms total=%4ms bytes=%5")
                      .arg(uploadId)
                      .arg(ticketMs)
                      .arg(totalMs - ticketMs)
                      .arg(totalMs)
                      .arg(bytes));
  downloadLog(QStringLiteral("uploadId=%1 transfer done %2ms bytes=%3").arg(uploadId).arg(totalMs - ticketMs).arg(bytes));
  co_return file;
}

QCoro::Task<DownloadedFile> FileDownloaderService::executeDownload(vcapp::FileDownloadTicket ticket, QString target,
                                                                   Progress onProgress) {
  const QString url = *ticket.url;
  const QString method = ticket.method ? ticket.method->toUpper() : QStringLiteral("GET");
  const NamedValues headers = namedValues(ticket.headers, false);
  QStringList headerNames;
  for (const auto& h : headers) headerNames << h.first;
  printConsoleLine(QStringLiteral("[FileDownloader] %1 host=%2 headers=[%3]").arg(method, hostOf(url), headerNames.join(QStringLiteral(", "))));

  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileTransferException(-1, QStringLiteral("Download network error: ") + out.errorString());
  }
  QNetworkRequest request{QUrl(url)};
  request.setSslConfiguration(_ssl);
  // Redirects are not followed: a 302 ends the request as an ordinary reply and fails the 2xx test
  // below.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name.toUtf8(), value.toUtf8());
  QPointer<QNetworkReply> reply = _network.sendCustomRequest(request, method.toUtf8());
  reply->setReadBufferSize(1024 * 1024);  // the body goes to the file, not into memory

  struct State {
    bool success = false;  // a 2xx status: the body is the file's
    bool stalled = false;
    bool writeFailed = false;
    qint64 received = 0;
    qint64 total = 0;
    QByteArray errorBody;  // the start of a failure's body
  } st;
  ScopedTimer watchdog(_clock);
  // Called at the start and again for each piece, so the limit applies to silence and not to the
  // whole transfer.
  auto arm = [&watchdog, &st, reply] {
    watchdog.start(kStall, [&st, reply] {
      st.stalled = true;
      if (reply) reply->abort();
    });
  };
  arm();
  // Owns the connections below. Declared after st, out and watchdog, it is destroyed before them,
  // which cuts the handlers off before the things they refer to are gone.
  QObject context;
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [&st, reply] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Known before the body arrives, so readyRead can choose between the file and errorBody; the
    // body of a 404 never enters the target.
    st.success = status >= 200 && status <= 299;
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    st.total = known ? length : -1;
  });
  // Progress is counted here, per piece written: Qt's own progress signal is
  // throttled and can miss the last pieces before a stall.
  QObject::connect(reply, &QNetworkReply::readyRead, &context, [&st, &out, reply, arm, onProgress] {
    arm();
    const QByteArray chunk = reply->readAll();
    if (!st.success) {
      // The limit is tested before appending, so 4095 bytes held plus a piece of 4096 gives at
      // most 8191.
      if (st.errorBody.size() < 4096) st.errorBody.append(chunk.left(4096));
      return;
    }
    if (out.write(chunk) != chunk.size()) {
      st.writeFailed = true;
      reply->abort();
      return;
    }
    st.received += chunk.size();
    if (onProgress) onProgress(st.received, st.total);
  });
  co_await reply.get();
  watchdog.cancel();
  if (!reply) throw FileTransferException(-1, QStringLiteral("Download network error: the request went away"));
  reply->deleteLater();
  // Takes what no readyRead has delivered yet; for a failure status it goes into the error text
  // instead of the file.
  const QByteArray rest = reply->readAll();
  if (st.success && !rest.isEmpty()) {
    if (out.write(rest) != rest.size()) st.writeFailed = true;
    else st.received += rest.size();
  }
  // Buffered bytes reach the disk here: a full disk or a file-size limit
  // shows at the flush or the close, not at the write.
  if (!out.flush()) st.writeFailed = true;
  out.close();
  if (out.error() != QFileDevice::NoError) st.writeFailed = true;
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // The watchdog and a failed write both abort the reply, which leaves a network error on it too.
  // Their flags are therefore tested first, so that the message names the real cause.
  if (st.stalled) {
    throw FileTransferException(-1, QStringLiteral("Download network error: stalled: no progress for 30s (received %1 of %2)")
                                        .arg(st.received)
                                        .arg(st.total));
  }
  if (st.writeFailed) throw FileTransferException(-1, QStringLiteral("Download network error: ") + out.errorString());
  // No status means that no HTTP answer came at all, for example after a refused connection.
  if (!statusAttribute.isValid()) {
    const QString detail = reply->errorString().isEmpty() ? errorKindName(reply->error()) : reply->errorString();
    throw FileTransferException(-1, QStringLiteral("Download network error: ") + detail);
  }
  const int status = statusAttribute.toInt();
  if (status < 200 || status > 299) {
    downloadLog(QStringLiteral("http=%1").arg(status));
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    throw FileTransferException(status, QStringLiteral("Download failed: HTTP %1 %2 %3")
                                            .arg(status)
                                            .arg(reason, briefBody(st.errorBody + (st.success ? QByteArray() : rest))));
  }
  if (reply->error() != QNetworkReply::NoError) {
    // The body broke off after a good status.
    const QString detail = reply->errorString().isEmpty() ? errorKindName(reply->error()) : reply->errorString();
    throw FileTransferException(-1, QStringLiteral("Download network error: ") + detail);
  }
  const QByteArray length = reply->rawHeader("Content-Length");
  downloadLog(QStringLiteral("http=%1 content-length=%2").arg(status).arg(length.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(length)));
  const qint64 written = QFileInfo(target).size();
  if (written <= 0) throw FileTransferException(-1, QStringLiteral("Download returned empty body"));
  // The file must hold what the server sent: Content-Length is the body's
  // length unless the body came compressed (Qt unpacks it).
  const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  const bool plainBody = encoding.isEmpty() || encoding == "identity";
  // A plain body with Content-Length 1000 must give 1000 bytes received and 1000 on disk. A gzip
  // body with Content-Length 300 that unpacks to 1000 is compared with the received count only.
  if (written != st.received || (plainBody && st.total >= 0 && written != st.total)) {
    throw FileTransferException(-1, QStringLiteral("Download network error: the file holds %1 bytes of %2")
                                        .arg(written)
                                        .arg(plainBody && st.total >= 0 ? st.total : st.received));
  }
  QString type = QString::fromLatin1(reply->rawHeader("Content-Type"));
  // Drops parameters: "text/plain; charset=utf-8" becomes "text/plain".
  type = type.section(QLatin1Char(';'), 0, 0).trimmed();
  co_return DownloadedFile{target, type.isEmpty() ? QStringLiteral("application/octet-stream") : type};
}

}  // namespace app
