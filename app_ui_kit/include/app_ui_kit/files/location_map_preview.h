#pragma once
// A small street map around a location with a pin, drawn by our own raster
// tile painter: spherical Mercator (EPSG:3857), 256-pixel tiles of a
// configurable tile host, no interaction at all. Tiles come from memory, then
// the map tile store on disk, then the network (one request per tile in
// flight, a User-Agent naming the preview and the application's id); a tile
// that fails is logged under "app" and left grey.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QWidget>
#include <memory>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "app_ui_kit/theme.h"

class QNetworkAccessManager;

namespace kit {

struct MapTileSettings {
  // "{z}", "{x}" and "{y}" are replaced by the tile's numbers.
  QString urlTemplate = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
  QString applicationId = QStringLiteral("com.pelorin.chat");
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  QString userAgent() const { return QStringLiteral("PelorinMapPreview/1.0 (") + applicationId + QLatin1Char(')'); }
};

struct MapTileId {
  int z = 0, x = 0, y = 0;
  friend bool operator==(const MapTileId&, const MapTileId&) = default;
};

// The location in pixels of the whole world map at the zoom (256 << zoom wide).
QPointF mercatorWorldPixel(double latitude, double longitude, int zoom);
// The tile that holds the location.
MapTileId mercatorTileFor(double latitude, double longitude, int zoom);
QString mapTileUrl(const QString& urlTemplate, MapTileId tile);

// Bumped whenever a tile of the shared loader arrives or fails, whichever
// loader is configured now (views painting maps without a widget listen here).
app::Observable<int>& mapTileArrivals();

class MapTileLoader : public QObject {
  Q_OBJECT
 public:
  explicit MapTileLoader(MapTileSettings settings, QObject* parent = nullptr);
  ~MapTileLoader() override;
  static MapTileLoader& shared();
  static void configureShared(MapTileSettings settings);
  const MapTileSettings& settings() const { return _settings; }

  // The decoded tile, or null; a missing tile is asked for.
  const QImage* tile(MapTileId id);
  bool failed(MapTileId id) const { return _failed.contains(mapTileUrl(_settings.urlTemplate, id)); }
  int networkRequests() const { return _networkRequests; }
  void clearMemory();

 signals:
  void tileChanged();

 private:
  void announceTile();
  QCoro::Task<> load(QString url, MapTileId id);
  void fetch(const QString& url, MapTileId id);
  QCoro::Task<> decodeFetched(QString url, MapTileId id, QByteArray bytes);

  MapTileSettings _settings;
  QNetworkAccessManager* _network;
  QCache<QString, QImage> _memory;
  QSet<QString> _loading, _failed;
  int _networkRequests = 0;
};

class LocationMapPreview : public QWidget {
  Q_OBJECT
 public:
  LocationMapPreview(double latitude, double longitude, int zoom = 15, bool interactive = false, qreal markerSize = 36,
                     qreal placeholderIconSize = 56, QWidget* parent = nullptr);
  double latitude() const { return _lat; }
  double longitude() const { return _lon; }
  int zoom() const { return _zoom; }
  // The tiles the current size covers, and how many of them were drawn last paint.
  QList<MapTileId> visibleTiles() const;
  int tilesDrawn() const { return _drawn; }
  QSize sizeHint() const override { return QSize(320, 200); }
  // Rounded corners of the drawn map (0: square).
  void setCornerRadius(qreal radius) { _radius = radius; update(); }

 protected:
  // Nothing handles input: wheel turns, drags and double clicks pass to the
  // parent and the map never moves.
  void paintEvent(QPaintEvent*) override;

 private:
  double _lat, _lon;
  int _zoom;
  qreal _marker, _placeholderIcon;
  qreal _radius = 0;
  int _drawn = 0;
};

// The map of a location painted into an area: the placeholder icon under a
// grey field, the tiles the area covers as they arrive (asked for when
// missing; the loader's tileChanged tells when to paint again) and the pin
// standing above the point. Returns how many tiles were drawn.
struct LocationMapLook {
  double latitude = 0, longitude = 0;
  int zoom = 15;
  qreal markerSize = 36, placeholderIconSize = 56;
};
int paintLocationMap(QPainter& p, const QRectF& area, const LocationMapLook& look, const ColorScheme& colors);

// The location pin (a drop with a hole) in a box, its tip at the bottom centre.
void paintLocationPin(QPainter& p, const QRectF& box, const QColor& color);

}  // namespace kit
