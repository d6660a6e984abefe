#pragma once
// One copy on disk of every attachment this machine downloaded or sent, keyed
// by upload id, in one folder ("media-cache" of the application-support
// folder): the data file "m-<id><ext>", its sidecar "m-<id>.json"
// ({contentType, ext, width?, height?}) and, while a download runs, the
// partial file "m-<id>.<job>.part", committed by a rename. Readers never fail: they
// write a debug line and give none. Data files are written off the UI thread.

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcorotask.h>

namespace app {

struct CachedMediaFile {
  QString file;
  QString contentType;
  std::optional<int> width;
  std::optional<int> height;
};

class MediaPersistentCache {
 public:
  explicit MediaPersistentCache(QString folder) : _folder(std::move(folder)) {}

  const QString& folder() const { return _folder; }

  // The data file's extension. A file name supplies it only when it is a dot
  // and 1 to 10 letters or digits (lower-cased), not ".json" or ".part" (the
  // sidecar's and the partial file's) and not a type that Windows runs or
  // opens as a program; otherwise the content type decides.
  static QString extension(const QString& contentType, const QString& fileName);
  // The same rule for temporary copies, the name's extension as written (".PDF" stays).
  static QString temporaryFileExtension(const QString& contentType, const QString& fileName);

  QCoro::Task<CachedMediaFile> write(QByteArray bytes, QString contentType, std::optional<int> width,
                                     std::optional<int> height, QString fileName, qint64 uploadId);
  QCoro::Task<CachedMediaFile> writeFromFile(QString source, QString contentType, std::optional<int> width,
                                             std::optional<int> height, QString fileName, qint64 uploadId);
  // "m-<id>.<job>.part", one per load so that a dropped load never writes
  // into the next one's; older partial files of the id are deleted first.
  QString partFile(qint64 uploadId, quint64 job = 0);
  // Flushes the partial file and moves it onto the data file's name (a rename
  // on one volume, on a worker); the move's notes go to the media log.
  QCoro::Task<CachedMediaFile> commitPart(QString partFile, QString contentType, std::optional<int> width,
                                          std::optional<int> height, QString fileName, qint64 uploadId);
  std::optional<CachedMediaFile> read(qint64 uploadId) const;
  void updateNaturalSize(qint64 uploadId, int width, int height);
  void evict(qint64 uploadId);
  // The plain files directly in the folder, posters included; 0 without a
  // folder. Blocks for one stat per file (tens of ms for 20,000): call it off
  // the UI thread.
  qint64 totalSizeBytes() const;
  // The same measurement on a worker (the settings' media cache row).
  QCoro::Task<qint64> totalSizeBytesOnWorker() const;
  // Everything in the folder goes, the folder stays; an entry that cannot be
  // deleted is skipped; fails when the folder cannot be listed.
  void clearAll();
  // Deletes every "m-<id>.*" file next to a companion container "m-<id>.hvf"
  // (its sidecar aside, which becomes {octet-stream, ".hvf"}); on a worker,
  // never fails.
  QCoro::Task<> purgeHvPlaintextTwins();

 private:
  bool ensureFolder() const;
  QString path(const QString& name) const { return _folder + QLatin1Char('/') + name; }
  static QString dataName(qint64 uploadId, const QString& ext);
  static QString sidecarName(qint64 uploadId);
  // Static: the cache's coroutines touch no member after their first wait.
  static QCoro::Task<> writeSidecar(QString path, QString contentType, QString ext, std::optional<int> width,
                                    std::optional<int> height);

  QString _folder;
};

}  // namespace app
