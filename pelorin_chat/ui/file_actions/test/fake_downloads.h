/*
 * Keeps download states in a map and tells its listeners whenever set() stores one, so a test can
 * move a waiting action on, either directly or from the onLoad hook. Without that hook an unknown
 * id turns to loading and stays so until the test sets something else.
 */
#pragma once
// Downloaded-file states by upload id for the file action tests: states are
// set by the test, loads and invalidations are recorded.
#include <QList>
#include <QMap>

#include "ui/file_tiles/file_tile_ports.h"

namespace app {

inline FileMessageMeta metaOf(qint64 id, const QString& name, const QString& type) {
  FileMessageMeta m;
  m.uploadId = id;
  m.filename = name;
  m.contentType = type;
  return m;
}

class FakeDownloads : public TileDownloads {
 public:
  std::optional<DownloadedFileState> stateOf(qint64 id) const override {
    const auto it = states.find(id);
    return it == states.end() ? std::nullopt : std::optional(*it);
  }
  void ensureLoaded(qint64 id, const QString&, const QString&) override {
    loads << id;
    if (onLoad) {
      onLoad(id);
    } else if (!states.contains(id)) {
      set(id, DownloadedFileLoading{});
    }
  }
  // Drops the state without telling the listeners; they hear of the id again at the next set().
  QCoro::Task<> invalidate(qint64 id) override {
    invalidated << id;
    states.remove(id);
    co_return;
  }
  void noteMediaSize(qint64, int, int) override {}
  int listen(std::function<void()> changed) override {
    listeners.insert(++lastId, std::move(changed));
    return lastId;
  }
  void unlisten(int id) override { listeners.remove(id); }
  void set(qint64 id, DownloadedFileState state) {
    states.insert(id, std::move(state));
    // Walks over a copy, because a listener may unlisten itself or add another while it is called.
    for (const auto& l : QMap(listeners)) l();
  }

  QMap<qint64, DownloadedFileState> states;
  QMap<int, std::function<void()>> listeners;
  QList<qint64> loads, invalidated;
  std::function<void(qint64)> onLoad;
  int lastId = 0;
};

}  // namespace app
