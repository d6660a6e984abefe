#pragma once
// The disk store of map tiles: one file per tile address (named by a hash of
// it) in the "MapTiles" folder of the application's temporary folder, written
// atomically. MapTileCache opens it once per run; every caller shares it.

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace kit {

class MapTileStore {
 public:
  explicit MapTileStore(QString folder) : _folder(std::move(folder)) {}
  const QString& folder() const { return _folder; }
  QString fileFor(const QString& tileUrl) const;
  // The stored bytes of the tile, or none (any thread).
  std::optional<QByteArray> read(const QString& tileUrl) const;
  // Stores the tile through the atomic file writer; a failure is only logged.
  QCoro::Task<> write(QString tileUrl, QByteArray bytes) const;

 private:
  QString _folder;
};

class MapTileCache {
 public:
  // The store, opened by the first call (its folder made off the UI thread).
  static QFuture<std::shared_ptr<MapTileStore>> getStore();
  // Completes when the store is open.
  static QCoro::Task<> warmUp();
  // Where the store lives: appTempDir()/MapTiles unless a test set another
  // folder before the first getStore.
  static void setFolderForTest(const QString& folder);
};

}  // namespace kit
