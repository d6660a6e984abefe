/*
 * Paints a map section around a point, with a pin, from square tiles that arrive while the UI
 * keeps running. Painting asks the shared MapTileLoader for the tiles it needs; a tile not in
 * memory gives null and starts a load, first from the disk store, then from the network. When a
 * load ends, well or badly, the loader announces it, the widget repaints and asks again. A tile's
 * URL is its key in memory, on disk and in the sets of loading and failed tiles. Work on bytes
 * runs on worker threads, while the loader's own members are touched between the waits.
 */
#include "app_ui_kit/files/location_map_preview.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoreApplication>
#include <QMetaEnum>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>
#include <cmath>
#include <numbers>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/files/map_tile_cache.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace kit {

namespace {

constexpr int kTile = 256;
constexpr QRgb kMapGrey = 0xFFE0E0E0;

// Lives as long as the application object (its network manager must not outlive it).
QPointer<MapTileLoader>& sharedLoader() {
  static QPointer<MapTileLoader> loader;
  return loader;
}

// A null image means that the store or the tile is missing or that the bytes do not decode; load()
// then fetches the tile anew. Premultiplied ARGB is a format QPainter draws quickly, so the
// conversion is done here on the worker.
QImage readStored(std::shared_ptr<MapTileStore> store, QString url) {
  if (!store) return {};
  const std::optional<QByteArray> bytes = store->read(url);
  QImage image;
  if (bytes) image.loadFromData(*bytes);
  if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

QImage decodeTile(QByteArray bytes) {
  QImage image;
  image.loadFromData(bytes);
  if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

QString tileText(MapTileId id) { return QStringLiteral("%1/%2/%3").arg(id.z).arg(id.x).arg(id.y); }

// An outlined folded map (three panels), for the placeholder.
void paintMapIcon(QPainter& p, const QRectF& box, const QColor& color) {
  // The shape is laid out on a grid of 24 units. A box 48 wide gives a scale of 2, which also
  // doubles the pen to 4.
  const qreal s = box.width() / 24;
  p.save();
  p.translate(box.topLeft());
  p.scale(s, s);
  QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(3, 6);
  path.lineTo(9, 4);
  path.lineTo(15, 6);
  path.lineTo(21, 4);
  path.lineTo(21, 18);
  path.lineTo(15, 20);
  path.lineTo(9, 18);
  path.lineTo(3, 20);
  path.closeSubpath();
  p.drawPath(path);
  p.drawLine(QPointF(9, 4), QPointF(9, 18));
  p.drawLine(QPointF(15, 6), QPointF(15, 20));
  p.restore();
}

QPainterPath pinPath(const QRectF& box) {
  // A drop: a circle in the upper part narrowing to the tip at the bottom centre.
  const qreal w = box.width(), h = box.height();
  // For a 40 by 40 box at the origin the radius is 12.8, the circle's centre is (20, 15.2) and the
  // tip is (20, 37.6).
  const qreal r = w * 0.32;
  const QPointF c(box.center().x(), box.top() + h * 0.38);
  const QPointF tip(box.center().x(), box.bottom() - h * 0.06);
  QPainterPath path;
  path.moveTo(tip);
  path.cubicTo(QPointF(c.x() - r * 0.35, tip.y() - h * 0.18), QPointF(c.x() - r, c.y() + r * 0.75), QPointF(c.x() - r, c.y()));
  path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 180, -180);
  path.cubicTo(QPointF(c.x() + r, c.y() + r * 0.75), QPointF(c.x() + r * 0.35, tip.y() - h * 0.18), tip);
  path.closeSubpath();
  path.addEllipse(c, r * 0.4, r * 0.4);
  // With the odd-even rule the inner ellipse becomes a hole instead of being filled with the drop.
  path.setFillRule(Qt::OddEvenFill);
  return path;
}

}  // namespace

// Gives the position in pixels on a world map of 256 * 2^zoom pixels a side, with y growing
// southwards. At zoom 1 the side is 512, so latitude 0, longitude 0 lands on (256, 256). The
// latitude is clamped because the projection runs to infinity at the poles; at this limit the map
// is square.
QPointF mercatorWorldPixel(double latitude, double longitude, int zoom) {
  const double size = double(kTile) * std::ldexp(1.0, zoom);
  const double lat = std::clamp(latitude, -85.05112878, 85.05112878) * std::numbers::pi / 180.0;
  const double x = (longitude + 180.0) / 360.0 * size;
  const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
  return {x, y};
}

MapTileId mercatorTileFor(double latitude, double longitude, int zoom) {
  const QPointF p = mercatorWorldPixel(latitude, longitude, zoom);
  const int n = 1 << zoom;
  // Longitude 180 falls just past the last column, at x = n, and the clamp brings it back to n -
  // 1. At zoom 1 the point (256, 256) lies in tile 1/1. The shift above needs a zoom from 0 to 30.
  return {zoom, std::clamp(int(std::floor(p.x() / kTile)), 0, n - 1), std::clamp(int(std::floor(p.y() / kTile)), 0, n - 1)};
}

QString mapTileUrl(const QString& urlTemplate, MapTileId tile) {
  QString url = urlTemplate;
  url.replace(QStringLiteral("{z}"), QString::number(tile.z));
  url.replace(QStringLiteral("{x}"), QString::number(tile.x));
  url.replace(QStringLiteral("{y}"), QString::number(tile.y));
  return url;
}

app::Observable<int>& mapTileArrivals() {
  static app::Observable<int> arrivals(0);
  return arrivals;
}

// Called for failed tiles too, so an observer must not take it as proof that a picture is there.
// The global counter serves observers without a connection to this loader.
void MapTileLoader::announceTile() {
  emit tileChanged();
  mapTileArrivals().set(mapTileArrivals().value() + 1);
}

MapTileLoader::MapTileLoader(MapTileSettings settings, QObject* parent)
    : QObject(parent), _settings(std::move(settings)), _network(new QNetworkAccessManager(this)) {
  // Tiles are inserted at cost 1, so the limit is a number of tiles.
  _memory.setMaxCost(64);  // tiles of 256 KiB decoded: 16 MiB
}

MapTileLoader::~MapTileLoader() = default;

// Needs a living application object, which becomes the parent. Without an earlier
// configureShared() the loader gets default settings.
MapTileLoader& MapTileLoader::shared() {
  auto& slot = sharedLoader();
  if (!slot) slot = new MapTileLoader(MapTileSettings{}, QCoreApplication::instance());
  return *slot;
}

// Previews connect to the loader that exists when they are built, so call this before creating
// them. Loads still waiting in the old loader notice its end through their QPointer and stop.
void MapTileLoader::configureShared(MapTileSettings settings) {
  delete sharedLoader().data();
  sharedLoader() = new MapTileLoader(std::move(settings), QCoreApplication::instance());
}

void MapTileLoader::clearMemory() {
  _memory.clear();
  // Forgetting the failures lets the next paint try those tiles again; until then tile() does not
  // repeat them.
  _failed.clear();
}

// The image belongs to the cache and may be evicted by a later insert, so use the pointer at once
// and do not keep it. Null means loading or failed.
const QImage* MapTileLoader::tile(MapTileId id) {
  const QString url = mapTileUrl(_settings.urlTemplate, id);
  if (const QImage* image = _memory.object(url)) return image;
  if (_failed.contains(url) || _loading.contains(url)) return nullptr;
  // Marked before the load starts, so repaints during the wait do not start a second one for the
  // same URL.
  _loading.insert(url);
  app::fireAndForget(load(url, id), QStringLiteral("MapTileLoader/load"));
  return nullptr;
}

QCoro::Task<> MapTileLoader::load(QString url, MapTileId id) {
  QPointer<MapTileLoader> self(this);
  QFuture<std::shared_ptr<MapTileStore>> opening = MapTileCache::getStore();
  std::shared_ptr<MapTileStore> store = co_await opening;
  // The loader may be deleted during a wait, so members are used only after this check.
  if (!self) co_return;
  QFuture<QImage> reading = QtConcurrent::run(&readStored, store, url);
  QImage image = co_await reading;
  if (!self) co_return;
  if (image.isNull()) {
    // The URL stays marked as loading until the network part ends.
    fetch(url, id);
    co_return;
  }
  _loading.remove(url);
  _memory.insert(url, new QImage(image), 1);
  announceTile();
}

void MapTileLoader::fetch(const QString& url, MapTileId id) {
  QNetworkRequest request{QUrl(url)};
  request.setSslConfiguration(_settings.ssl);
  request.setHeader(QNetworkRequest::UserAgentHeader, _settings.userAgent());
  // Redirects are followed, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = _network->get(request);
  ++_networkRequests;
  // With the loader as context, the lambda is not called after the loader is destroyed.
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, id] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status reads as 0 and so counts as failed, even if it reports no
    // error.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
      // The error's name and the status only: full addresses stay out of the log.
      const QString error =
          status > 0 ? QStringLiteral("HTTP %1").arg(status)
                     : QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
      app::appLog(app::LogLabel::app, QStringLiteral("LocationMapPreview tile error"), tileText(id) + QLatin1Char(' ') + error);
      _loading.remove(url);
      _failed.insert(url);
      announceTile();
      return;
    }
    app::fireAndForget(decodeFetched(url, id, reply->readAll()), QStringLiteral("MapTileLoader/decode"));
  });
}

QCoro::Task<> MapTileLoader::decodeFetched(QString url, MapTileId id, QByteArray bytes) {
  QPointer<MapTileLoader> self(this);
  QFuture<QImage> decoding = QtConcurrent::run(&decodeTile, bytes);
  QImage image = co_await decoding;
  // An undecodable body is marked as failed below and not written to the store, so it cannot come
  // back from disk later.
  if (!self) co_return;
  _loading.remove(url);
  if (image.isNull()) {
    app::appLog(app::LogLabel::app, QStringLiteral("LocationMapPreview tile error"), tileText(id) + QStringLiteral(" not a picture"));
    _failed.insert(url);
    announceTile();
    co_return;
  }
  _memory.insert(url, new QImage(image), 1);
  announceTile();
  QFuture<std::shared_ptr<MapTileStore>> opening = MapTileCache::getStore();
  std::shared_ptr<MapTileStore> store = co_await opening;
  // From here on no member is used, so the write may finish after the loader is gone.
  if (!store) co_return;
  QCoro::Task<> writing = store->write(url, bytes);
  co_await writing;
}

LocationMapPreview::LocationMapPreview(double latitude, double longitude, int zoom, bool /*interactive*/, qreal markerSize,
                                       qreal placeholderIconSize, QWidget* parent)
    : QWidget(parent), _lat(latitude), _lon(longitude), _zoom(zoom), _marker(markerSize), _placeholderIcon(placeholderIconSize) {
  setObjectName(QStringLiteral("LocationMapPreview"));
  connect(&MapTileLoader::shared(), &MapTileLoader::tileChanged, this, qOverload<>(&QWidget::update));
}

// Lists the tiles that the widget's rectangle touches. At zoom 1 around (0, 0), a 300 by 200
// widget has its origin at (106, 156); columns run from 0 to floor(405 / 256) = 1 and rows from 0
// to floor(355 / 256) = 1, giving four tiles.
QList<MapTileId> LocationMapPreview::visibleTiles() const {
  QList<MapTileId> out;
  const QPointF centre = mercatorWorldPixel(_lat, _lon, _zoom);
  const QPointF origin = centre - QPointF(width() / 2.0, height() / 2.0);
  const int n = 1 << _zoom;
  const int tx0 = int(std::floor(origin.x() / kTile)), tx1 = int(std::floor((origin.x() + width() - 1) / kTile));
  const int ty0 = int(std::floor(origin.y() / kTile)), ty1 = int(std::floor((origin.y() + height() - 1) / kTile));
  for (int ty = ty0; ty <= ty1; ++ty) {
    if (ty < 0 || ty >= n) continue;
    // Columns wrap around the globe: with n = 4, column -1 becomes 3. Rows have no such neighbour
    // and are skipped above.
    for (int tx = tx0; tx <= tx1; ++tx) out.append({_zoom, ((tx % n) + n) % n, ty});
  }
  return out;
}

void LocationMapPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();
  if (_radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(area, _radius, _radius);
    p.setClipPath(clip);
  }
  _drawn = paintLocationMap(p, area, {_lat, _lon, _zoom, _marker, _placeholderIcon}, ThemeData::of(this).colors);
}

int paintLocationMap(QPainter& p, const QRectF& area, const LocationMapLook& look, const ColorScheme& colors) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Underneath: the placeholder, seen only where the map paints nothing.
  const QColor under = colors.surfaceContainerHighest.isValid() ? colors.surfaceContainerHighest : colors.surface;
  p.fillRect(area, under);
  const qreal icon = look.placeholderIconSize;
  paintMapIcon(p, QRectF(area.center().x() - icon / 2, area.center().y() - icon / 2, icon, icon),
               withAlpha(colors.onSurfaceVariant, 0.35));
  // The map: grey until its tiles arrive.
  p.fillRect(area, QColor::fromRgba(kMapGrey));
  const QPointF centre = mercatorWorldPixel(look.latitude, look.longitude, look.zoom);
  const QPointF origin = centre - QPointF(area.width() / 2.0, area.height() / 2.0);
  const int n = 1 << look.zoom;
  MapTileLoader& loader = MapTileLoader::shared();
  int drawn = 0;
  const int tx0 = int(std::floor(origin.x() / kTile)), tx1 = int(std::floor((origin.x() + area.width() - 1) / kTile));
  const int ty0 = int(std::floor(origin.y() / kTile)), ty1 = int(std::floor((origin.y() + area.height() - 1) / kTile));
  for (int ty = ty0; ty <= ty1; ++ty) {
    if (ty < 0 || ty >= n) continue;
    for (int tx = tx0; tx <= tx1; ++tx) {
      // Asking is what starts the loading, so painting a new area also requests its tiles. The
      // unwrapped tx is kept for the position below.
      const QImage* image = loader.tile({look.zoom, ((tx % n) + n) % n, ty});
      if (!image) continue;
      // Whole-pixel offsets keep the tiles from being resampled. With the origin at x = 106,
      // column 0 is drawn at -106 and column 1 at 150.
      p.drawImage(area.topLeft() + QPointF(std::round(tx * kTile - origin.x()), std::round(ty * kTile - origin.y())), *image);
      ++drawn;
    }
  }
  // The pin standing above the point.
  const qreal marker = look.markerSize;
  paintLocationPin(p, QRectF(area.center().x() - marker / 2, area.center().y() - marker, marker, marker), colors.error);
  p.restore();
  return drawn;
}

void paintLocationPin(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath pin = pinPath(box);
  // The shadow: black at 40 %, 1 px down, a 4 px blur built from spreading rings.
  const QPainterPath shadow = pin.translated(0, 1);
  p.setPen(Qt::NoPen);
  for (int i = 4; i >= 1; --i) {
    // Pens 8, 6, 4 and 2 wide reach 4, 3, 2 and 1 px beyond the outline. Each adds an alpha of 20,
    // so the overlap grows darker towards the pin.
    p.setPen(QPen(QColor(0, 0, 0, int(0.4 * 255 / 5)), i * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shadow);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, int(0.4 * 255)));
  p.drawPath(shadow);
  p.setBrush(color);
  p.drawPath(pin);
  p.restore();
}

}  // namespace kit
