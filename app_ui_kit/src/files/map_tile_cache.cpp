/*
 * Keeps downloaded map tiles as files in one folder, named after a hash of their URL. The folder
 * is prepared once on a worker thread, and getStore() hands the same future to later callers, so
 * they share one store. Reading blocks, while writing is a coroutine through the atomic file
 * writer.
 */
#include "app_ui_kit/files/map_tile_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtConcurrent>
#include <cstdio>
#include <qcorofuture.h>

#include "app_core_kit/atomic_file_writer.h"
#include "app_ui_kit/files/app_folders.h"

namespace kit {

namespace {

QString& folderOverride() {
  static QString folder;
  return folder;
}

std::optional<QFuture<std::shared_ptr<MapTileStore>>>& memo() {
  static std::optional<QFuture<std::shared_ptr<MapTileStore>>> future;
  return future;
}

std::shared_ptr<MapTileStore> openStore(QString folder) {
  if (folder.isEmpty()) folder = appTempDir() + QStringLiteral("/MapTiles");
  QDir().mkpath(folder);
  return std::make_shared<MapTileStore>(folder);
}

}  // namespace

QString MapTileStore::fileFor(const QString& tileUrl) const {
  // A URL holds characters that file names may not, and the hash replaces them with a fixed 40 hex
  // digits.
  const QByteArray hash = QCryptographicHash::hash(tileUrl.toUtf8(), QCryptographicHash::Sha256).toHex();
  return _folder + QLatin1Char('/') + QString::fromLatin1(hash.left(40)) + QStringLiteral(".tile");
}

std::optional<QByteArray> MapTileStore::read(const QString& tileUrl) const {
  QFile file(fileFor(tileUrl));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  // An empty file counts as a missing tile.
  if (bytes.isEmpty()) return std::nullopt;
  return bytes;
}

QCoro::Task<> MapTileStore::write(QString tileUrl, QByteArray bytes) const {
  const QString path = fileFor(tileUrl);
  try {
    QCoro::Task<> writing = app::AtomicFileWriter::shared().write(path, std::move(bytes));
    co_await writing;
  } catch (const std::exception& e) {
    // A failed write costs just the cached copy, so it is printed and not passed on.
    std::fprintf(stderr, "[MapTileCache] write failed: %s\n", e.what());
  }
}

QFuture<std::shared_ptr<MapTileStore>> MapTileCache::getStore() {
  auto& future = memo();
  if (!future) future = QtConcurrent::run(&openStore, folderOverride());
  return *future;
}

QCoro::Task<> MapTileCache::warmUp() {
  QFuture<std::shared_ptr<MapTileStore>> opening = getStore();
  co_await opening;
}

void MapTileCache::setFolderForTest(const QString& folder) {
  folderOverride() = folder;
  // Without the reset, getStore() would keep returning the store of the former folder.
  memo().reset();
}

}  // namespace kit
