#include "ui/wallpaper/chat_wallpaper_layer.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include "app_ui_kit/theme.h"

namespace app {

namespace {

// A few composed pictures: the chat screen, the empty pane and the lock screen
// often share one size; a window being resized makes new ones.
struct Composed {
  QString key;
  QImage image;
};
QList<Composed>& composedCache() {
  static QList<Composed> cache;
  return cache;
}
constexpr int kComposedKept = 4;

QString composedKey(const ChatWallpaper& w, QSize size, qreal dpr, bool dark, const QColor& page) {
  return QStringLiteral("%1|%2x%3|%4|%5|%6")
      .arg(w.id)
      .arg(size.width())
      .arg(size.height())
      .arg(dpr)
      .arg(dark ? 1 : 0)
      .arg(page.rgba());
}

QPointF alignmentPoint(const QPointF& alignment, const QRectF& area) {
  return {area.center().x() + alignment.x() * area.width() / 2, area.center().y() + alignment.y() * area.height() / 2};
}

// The page colour and the theme's gradient over it: the whole wallpaper but its picture.
void paintPlainBackground(QPainter& p, const QRectF& area, const ChatWallpaper& w, bool dark, const QColor& pageColor) {
  p.fillRect(area, pageColor);
  const std::optional<ChatWallpaperGradient>& gradient = dark && w.darkGradient ? w.darkGradient : w.lightGradient;
  if (!gradient) return;
  QLinearGradient g(alignmentPoint(gradient->begin, area), alignmentPoint(gradient->end, area));
  g.setSpread(QGradient::PadSpread);
  for (const auto& [at, colour] : gradient->stops) g.setColorAt(at, colour);
  p.fillRect(area, g);
}

const QImage* findComposed(const QString& key) {
  QList<Composed>& cache = composedCache();
  for (qsizetype i = 0; i < cache.size(); ++i) {
    if (cache[i].key != key) continue;
    if (i) cache.move(i, 0);
    return &cache.first().image;
  }
  return nullptr;
}

void keepComposed(const QString& key, const QImage& image) {
  QList<Composed>& cache = composedCache();
  cache.prepend({key, image});
  while (cache.size() > kComposedKept) cache.removeLast();
}

}  // namespace

QString chatWallpaperPicture(const ChatWallpaper& w, bool dark) {
  if (dark && !w.darkPicture.isEmpty()) return w.darkPicture;
  return w.lightPicture;
}

QImage chatWallpaperTile(const QString& picture, qreal tileScale, qreal dpr) {
  // Decoded on the composing worker and on the UI thread (the lock screen's early decode).
  static QMutex lock;
  static QHash<QString, QImage> tiles;
  const QString key = QStringLiteral("%1|%2|%3").arg(picture).arg(tileScale).arg(dpr);
  QMutexLocker locked(&lock);
  if (const auto it = tiles.constFind(key); it != tiles.constEnd()) return *it;
  QImage source(QStringLiteral(":/") + picture);
  QImage tile;
  if (!source.isNull()) {
    // The picture's natural size over the tile scale, in device pixels.
    const QSize drawn(qMax(1, qRound(source.width() / tileScale * dpr)), qMax(1, qRound(source.height() / tileScale * dpr)));
    tile = source.scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(dpr);
  }
  tiles.insert(key, tile);
  return tile;
}

QImage renderChatWallpaper(const ChatWallpaper& w, QSize size, qreal dpr, bool dark, const QColor& pageColor) {
  if (w.id == u"none" || size.isEmpty()) return {};
  const QString picture = chatWallpaperPicture(w, dark);
  if (picture.isEmpty()) return {};
  QImage out(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(dpr);
  QPainter p(&out);
  const QRectF area(QPointF(0, 0), QSizeF(size));
  paintPlainBackground(p, area, w, dark, pageColor);
  const QImage tile = chatWallpaperTile(picture, w.tileScale, dpr);
  if (!tile.isNull()) {
    // Tiled by hand in device pixels: this runs on a worker, where pixmaps are not to be used.
    p.setWorldTransform(QTransform());
    p.setClipRect(QRect(QPoint(0, 0), out.size()));
    QImage blit = tile;
    blit.setDevicePixelRatio(1);
    for (int y = 0; y < out.height(); y += blit.height())
      for (int x = 0; x < out.width(); x += blit.width()) p.drawImage(QPoint(x, y), blit);
  }
  p.end();
  return out;
}

ChatWallpaperLayer::ChatWallpaperLayer(QWidget* parent, ChatWallpaperStore& store) : QWidget(parent), _store(store) {
  setObjectName(QStringLiteral("ChatWallpaperLayer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _selectedListener = _store.selectedId.listen([this](const QString&) { update(); });
  // The picture does not move on the desktop; the flag is followed all the same.
  _parallaxListener = _store.parallaxEnabled.listen([this](bool) { update(); });
}

ChatWallpaperLayer::~ChatWallpaperLayer() {
  _store.selectedId.unlisten(_selectedListener);
  _store.parallaxEnabled.unlisten(_parallaxListener);
  // A compose still running keeps only its own copies; its result goes nowhere.
  if (_composing) _composing->disconnect(this);
}

QImage ChatWallpaperLayer::cachedPicture() {
  const ChatWallpaper& w = _store.selected();
  const bool dark = kit::ThemeData::of(this).isDark();
  const QColor page = kit::ListColors::background(this);
  const qreal dpr = devicePixelRatioF();
  const QString key = composedKey(w, size(), dpr, dark, page);
  if (const QImage* kept = findComposed(key)) return *kept;
  QImage image = renderChatWallpaper(w, size(), dpr, dark, page);
  keepComposed(key, image);
  return image;
}

bool ChatWallpaperLayer::pictureReady() {
  const QString key = composedKey(_store.selected(), size(), devicePixelRatioF(), kit::ThemeData::of(this).isDark(),
                                  kit::ListColors::background(this));
  return findComposed(key) != nullptr;
}

void ChatWallpaperLayer::composeOnWorker(const QString& key) {
  if (_composing && _composingKey == key) return;  // already on its way
  if (_composing) {
    _composing->disconnect(this);
    _composing->deleteLater();
  }
  _composingKey = key;
  _composing = new QFutureWatcher<QImage>(this);
  auto* watcher = _composing;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
    keepComposed(key, watcher->result());
    watcher->deleteLater();
    if (_composing == watcher) _composing = nullptr;
    update();
  });
  watcher->setFuture(QtConcurrent::run(renderChatWallpaper, _store.selected(), size(), devicePixelRatioF(),
                                       kit::ThemeData::of(this).isDark(), kit::ListColors::background(this)));
}

void ChatWallpaperLayer::paintEvent(QPaintEvent* event) {
  const ChatWallpaper& w = _store.selected();
  const bool dark = kit::ThemeData::of(this).isDark();
  const QColor page = kit::ListColors::background(this);
  const QString key = composedKey(w, size(), devicePixelRatioF(), dark, page);
  const QImage* kept = findComposed(key);
  if (!kept) {
    if (w.id == u"none" || size().isEmpty() || chatWallpaperPicture(w, dark).isEmpty()) return;
    // The picture is decoded, scaled and composed on a worker; until then the plain background.
    composeOnWorker(key);
    QPainter p(this);
    paintPlainBackground(p, QRectF(rect()), w, dark, page);
    return;
  }
  const QImage picture = *kept;
  if (picture.isNull()) return;
  QPainter p(this);
  const QRect r = event->rect();
  const qreal dpr = picture.devicePixelRatio();
  p.drawImage(r, picture, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
}

void ChatWallpaperLayer::changeEvent(QEvent* event) {
  // A theme installed on the window repaints its subtree; a palette change is the other signal of it.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
  QWidget::changeEvent(event);
}

namespace {
class PinWallpaper : public QWidget {
 public:
  explicit PinWallpaper(QWidget* parent) : QWidget(parent), _layer(new ChatWallpaperLayer(this)) {
    setObjectName(QStringLiteral("PinWallpaper"));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _layer->setGeometry(rect()); }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::ListColors::background(this)); }

 private:
  ChatWallpaperLayer* _layer;
};
}  // namespace

QWidget* pelorinPinWallpaper(QWidget* parent) {
  const ChatWallpaper& w = ChatWallpaperStore::instance().selected();
  auto* view = new PinWallpaper(parent);
  const QString picture = chatWallpaperPicture(w, kit::ThemeData::of(parent).isDark());
  if (!picture.isEmpty()) chatWallpaperTile(picture, w.tileScale, view->devicePixelRatioF());
  return view;
}

}  // namespace app
