#pragma once
// Fetches one stored file by its upload id: a ticket from
// CreateDownloadTicket names the address, method and headers, and the body
// streams into the given local file. A 401 is retried once with a fresh
// ticket; 30 s without a received byte ends the download (a stalled one
// would otherwise stay open for good). Logs name hosts and header names only.

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <functional>

#include "app_core_kit/clock.h"
#include "data/file_transfer/file_uploader.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

struct DownloadedFile {
  QString file;
  QString contentType;
};

class FileDownloaderService : public QObject {
 public:
  static constexpr std::chrono::milliseconds kStall{30000};
  using Progress = std::function<void(qint64 received, qint64 total)>;

  FileDownloaderService(vcapp::VcAppApi& api, Clock& clock, QSslConfiguration ssl, QObject* parent = nullptr);

  // Fails with FileTransferException.
  QCoro::Task<DownloadedFile> downloadByUploadId(qint64 uploadId, QString target, Progress onProgress);

 private:
  QCoro::Task<DownloadedFile> attempt(qint64 uploadId, QString target, Progress onProgress);
  QCoro::Task<DownloadedFile> executeDownload(vcapp::FileDownloadTicket ticket, QString target, Progress onProgress);

  vcapp::VcAppApi& _api;
  Clock& _clock;
  QSslConfiguration _ssl;
  QNetworkAccessManager _network;
};

}  // namespace app
