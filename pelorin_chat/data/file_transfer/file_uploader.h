#pragma once
// The upload service the chat store sends files through: it asks the server
// for an upload ticket, uploads the file as the ticket says and hands back
// what the upload server kept. The media subsystem provides the real one.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"

namespace app {

struct UploadedFile {
  qint64 sendMs = 0;         // sending the body
  qint64 postProcessMs = 0;  // waiting for the server's reply
  QString uploadId;
  QString url;
  QString contentType;
  qint64 byteSize = 0;
  QString fileName;  // the name the server kept

  // The upload id as a decimal integer, none when it is not one.
  std::optional<qint64> uploadIdAsInt() const {
    if (uploadId.isEmpty()) return std::nullopt;
    for (QChar c : uploadId) {
      if (!c.isDigit() || c.unicode() > 0x7f) return std::nullopt;
    }
    bool ok = false;
    const qint64 value = uploadId.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
  }
};

// An upload or download that failed; status -1 for network or local errors.
class FileTransferException : public TextError {
 public:
  FileTransferException(int status, QString message, bool noResponseAfterBody = false)
      : TextError(std::move(message)), _status(status), _noResponseAfterBody(noResponseAfterBody) {}
  int status() const { return _status; }
  int code() const { return _status; }
  // A network failure after the whole request body was sent (no answer came).
  bool noResponseAfterBody() const { return _noResponseAfterBody; }
  QString toString() const override {
    return QStringLiteral("FileTransferException(%1, %2)").arg(_status).arg(message());
  }

 private:
  int _status;
  bool _noResponseAfterBody;
};

class FileUploader {
 public:
  virtual ~FileUploader() = default;
  using Progress = std::function<void(qint64 sent, qint64 total)>;
  // Fails with FileTransferException (also at once for an empty or unreadable file).
  virtual QCoro::Task<UploadedFile> uploadFile(QString path, std::optional<QString> chatId,
                                               std::optional<QString> contentTypeOverride, Progress onProgress) = 0;
  // The server's upload size limit, known once a ticket arrived.
  virtual std::optional<qint64> maxBytes() const = 0;
  // Remembers the limit when it is positive.
  virtual void noteMaxBytes(qint64 bytes) = 0;
};

}  // namespace app
