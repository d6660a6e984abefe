#pragma once
// An upload service whose answer each test sets (it may throw).

#include <QStringList>

#include "data/file_transfer/file_uploader.h"

namespace app::test {

class FakeUploader : public FileUploader {
 public:
  // Answers an upload (may throw); the progress callback is handed over.
  std::function<UploadedFile(const QString& path, const Progress& progress)> answer;
  QStringList paths;
  std::optional<qint64> limit;
  QCoro::Task<UploadedFile> uploadFile(QString path, std::optional<QString>, std::optional<QString>,
                                       Progress onProgress) override {
    paths << path;
    co_return answer(path, onProgress);
  }
  std::optional<qint64> maxBytes() const override { return limit; }
  void noteMaxBytes(qint64 bytes) override {
    if (bytes > 0) limit = bytes;
  }
};

}  // namespace app::test
