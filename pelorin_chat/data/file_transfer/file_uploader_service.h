#pragma once
// Puts one local file into the messenger's file store: a ticket from
// CreateUploadTicket says where, how and how large; the file then goes in one
// multipart request shaped by it, streamed from disk, and the JSON answer
// names the stored copy. A 401 and a connection lost after the whole body
// are each retried once, with a fresh ticket; 30 s without progress while
// sending ends the attempt. Logs name hosts and header names only.

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <optional>

#include "app_core_kit/clock.h"
#include "data/file_transfer/file_uploader.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

class FileUploaderService : public QObject, public FileUploader {
 public:
  static constexpr std::chrono::milliseconds kStall{30000};
  static constexpr std::chrono::milliseconds kConnectTimeout{30000};
  static constexpr std::chrono::milliseconds kReceiveTimeout{120000};
  static constexpr std::chrono::milliseconds kNoResponsePause{2000};

  FileUploaderService(vcapp::VcAppApi& api, Clock& clock, QSslConfiguration ssl, QObject* parent = nullptr);

  QCoro::Task<UploadedFile> uploadFile(QString path, std::optional<QString> chatId,
                                       std::optional<QString> contentTypeOverride, Progress onProgress) override;
  std::optional<qint64> maxBytes() const override { return _maxUploadBytes; }
  void noteMaxBytes(qint64 bytes) override;

  // The answer of a successful upload as the ticket's mapping names its keys;
  // fails with FileTransferException (-1) as the failure table says.
  static UploadedFile parseUploadResponse(const QByteArray& body, const std::optional<vcapp::FileUploadResponseMapping>& mapping,
                                          qint64 localSize, const QString& localName);

 private:
  struct Upload;
  QCoro::Task<UploadedFile> runWithRetries(std::shared_ptr<const Upload> upload);
  QCoro::Task<UploadedFile> attempt(std::shared_ptr<const Upload> upload);
  QCoro::Task<UploadedFile> executeUpload(std::shared_ptr<const Upload> upload, vcapp::FileUploadTicket ticket);

  vcapp::VcAppApi& _api;
  Clock& _clock;
  QSslConfiguration _ssl;
  QNetworkAccessManager _network;
  std::optional<qint64> _maxUploadBytes;
};

}  // namespace app
