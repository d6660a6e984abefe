#pragma once
// The app-wide state of every attachment file by upload id: loading (with
// progress), ready (bytes in memory when the memory rule keeps them, and the
// file on disk) or failed. ensureLoaded takes the best source: the local file
// of a message this account sent, the media cache, then the network, one job
// per id. The map is an immutable value replaced on every change; views watch
// it through downloadedFilesProvider() and never download by themselves.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <variant>

#include "app_core_kit/observable.h"

namespace app {

class FileDownloaderService;
class MediaPersistentCache;

struct DownloadedFileLoading {
  qint64 received = 0;
  qint64 total = 0;
  // received / total within 0…1, none while the total is unknown.
  std::optional<double> progress() const {
    if (total <= 0) return std::nullopt;
    return std::clamp(double(received) / double(total), 0.0, 1.0);
  }
};

struct DownloadedFileReady {
  QByteArray bytes;  // empty when the memory rule leaves the file on disk only
  QString contentType;
  std::optional<QString> file;
  std::optional<int> width;
  std::optional<int> height;
};

struct DownloadedFileError {
  QString message;  // the failure's text form
};

using DownloadedFileState = std::variant<DownloadedFileLoading, DownloadedFileReady, DownloadedFileError>;

// The state as one of its kinds; null when there is none or it is another.
template <typename T>
const T* downloadedFileAs(const std::optional<DownloadedFileState>& state) {
  return state ? std::get_if<T>(&*state) : nullptr;
}
using DownloadedFilesMap = QMap<qint64, DownloadedFileState>;
using DownloadedFilesValue = std::shared_ptr<const DownloadedFilesMap>;

class DownloadedFilesController : public QObject {
 public:
  static constexpr qint64 kMaxBytesInRam = 16 * 1024 * 1024;

  DownloadedFilesController(MediaPersistentCache& cache, FileDownloaderService& downloader, QObject* parent = nullptr);

  // The current map; listeners are told of every new one.
  Observable<DownloadedFilesValue>& states() { return _states; }
  const DownloadedFilesMap& map() const { return *_states.value(); }
  std::optional<DownloadedFileState> stateOf(qint64 uploadId) const;

  // Starts a load unless one runs or is done. localPath: the file of a
  // message this account sent, else empty; only an absolute path of a local
  // regular file is read (no UNC, device or relative paths).
  void ensureLoaded(qint64 uploadId, const QString& localPath, const QString& fileName);
  // After a send: the file's bytes when they were put in memory.
  QCoro::Task<std::optional<QByteArray>> seedFromLocalFile(qint64 uploadId, QString path, QString contentType,
                                                           std::optional<int> width, std::optional<int> height,
                                                           QString fileName);
  QCoro::Task<> seedFromLocalBytes(qint64 uploadId, QByteArray bytes, QString contentType, QString fileName,
                                   bool persist = true, bool replace = false);
  void noteMediaSize(qint64 uploadId, int width, int height);
  QCoro::Task<> invalidate(qint64 uploadId);
  // Fails when the media cache cannot be emptied.
  QCoro::Task<> clearAll();

  static bool keepBytesInRam(qint64 size, const QString& contentType);
  static bool isReadableLocalPath(const QString& path);

 private:
  QCoro::Task<> load(qint64 uploadId, QString localPath, QString fileName, quint64 job);
  QCoro::Task<> loadFromNetwork(qint64 uploadId, QString fileName, quint64 job);
  // Whether `job` is still the load of the id; a job's end sets the entry only then.
  bool current(qint64 uploadId, quint64 job) const;
  void finish(qint64 uploadId, quint64 job, DownloadedFileState state);
  void onNetworkProgress(qint64 uploadId, qint64 received, qint64 total);
  void setEntry(qint64 uploadId, DownloadedFileState state);
  void removeEntry(qint64 uploadId);

  MediaPersistentCache& _cache;
  FileDownloaderService& _downloader;
  Observable<DownloadedFilesValue> _states;
  QHash<qint64, quint64> _jobs;  // the running load of each id
  quint64 _lastJob = 0;
};

// The app-wide controller (the service registry's).
DownloadedFilesController& downloadedFilesProvider();

}  // namespace app
