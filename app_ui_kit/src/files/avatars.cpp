/*
 * Chooses what an avatar shows, a picture, initials, or initials with a spinner, and paints it.
 * Painting drives loading: avatarLookFor asks the shared image cache and starts a load on a miss,
 * and AsyncAvatar repaints when pictureChanged names the key of its last paint. Evicting a URL
 * raises its version, which changes its key, and then the epoch, which repaints the widgets; the
 * previous picture is shown until the new one arrives. The versions and last shown pictures are
 * statics without locks, so these functions belong on the GUI thread.
 */
#include "app_ui_kit/files/avatars.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QThread>
#include <QVariantAnimation>
#include <cmath>
#include <functional>
#include <cstdio>

#include "app_core_kit/stack_trace.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/name_initials.h"
#include "app_ui_kit/paint.h"

namespace kit {

namespace {

// Evictions per trimmed URL in this process; a URL that is absent has version 0.
QHash<QString, int> _avatarUrlVersions;

// The picture last shown for a URL at a width, kept while a newer key loads.
struct Shown {
  QString key;
  QImage picture;
};
QCache<QString, Shown>& lastShown() {
  // Entries have the default cost of 1, so the limit is 256 pictures, whatever their size.
  static QCache<QString, Shown> cache(256);
  return cache;
}

bool isHttp(const QString& u) { return u.startsWith(QStringLiteral("http://")) || u.startsWith(QStringLiteral("https://")); }

// The device pixel ratio when the painter maps the point to a whole device
// pixel by that ratio alone (no rotation, no shear, no fractional offset), on
// the GUI thread: a picture of a part drawn once at that ratio is then copied
// pixel for pixel. 0 otherwise.
qreal wholePixelRatio(const QPainter& p, QPointF topLeft) {
  const QCoreApplication* app = QCoreApplication::instance();
  // The pixmap cache may be used only from the application's main thread, so painting elsewhere
  // goes the direct way.
  if (!p.device() || !app || QThread::currentThread() != app->thread()) return 0;
  const QTransform t = p.deviceTransform();
  const qreal dpr = p.device()->devicePixelRatioF();
  // A painter scaled by 2 on a device of ratio 1 has m11 = 2 and is turned down here.
  if (t.type() > QTransform::TxScale || t.m11() != dpr || t.m22() != dpr) return 0;
  const QPointF at = t.map(topLeft);
  // With ratio 1.5 and no other offset, (10, 10) maps to (15, 15) and qualifies; (11, 10) maps to
  // 16.5 and gives 0.
  return at == QPointF(std::round(at.x()), std::round(at.y())) ? dpr : 0;
}

// Paints a part of the avatar through a picture of it kept in the pixmap
// cache under the key: drawn once (in coordinates of the avatar's square,
// inside the area) and copied afterwards; drawn directly where a copy would
// not be exact.
void paintThroughCache(QPainter& p, QPointF topLeft, const QRect& area, const QString& key,
                       const std::function<void(QPainter&)>& paint) {
  const qreal dpr = wholePixelRatio(p, topLeft);
  if (dpr <= 0) {
    p.save();
    p.translate(topLeft);
    paint(p);
    p.restore();
    return;
  }
  // The ratio is part of the key, so screens of different density don't share a pixmap.
  const QString fullKey = key + QLatin1Char('@') + QString::number(dpr);
  QPixmap part;
  if (!QPixmapCache::find(fullKey, &part)) {
    part = QPixmap(area.size() * dpr);
    part.setDevicePixelRatio(dpr);
    part.fill(Qt::transparent);
    QPainter q(&part);
    q.setRenderHints(p.renderHints());
    // Moves the area's corner to the pixmap's origin, so the callback can use the same avatar
    // coordinates as in the direct case. The final drawPixmap adds the corner back.
    q.translate(-area.topLeft());
    paint(q);
    // Painting has to end before the pixmap is copied into the cache.
    q.end();
    QPixmapCache::insert(fullKey, part);
  }
  p.drawPixmap(topLeft + area.topLeft(), part);
}

void paintInitials(QPainter& p, const QRectF& box, const QString& name, qreal radius, const ColorScheme& colors,
                   bool spinner, qreal phase) {
  // The circle and the initials are the same for every paint of the name in these colours.
  const QString initials = nameInitials(name);
  const QColor fill = avatarColor(name, colors);
  const TextStyle style{0.6 * radius, 600, colors.onPrimary};
  const QFont font = style.font();
  const QRectF square(QPointF(0, 0), box.size());
  // The key must name everything the callback draws with; an input left out would show a stale
  // pixmap. Names with equal initials and colour share one.
  const QString key = QStringLiteral("avatar-initials:%1:%2:%3:%4:%5")
                          .arg(initials, QString::number(fill.rgba(), 16), QString::number(style.color.rgba(), 16),
                               QString::number(radius), font.key());
  paintThroughCache(p, box.topLeft(), square.toAlignedRect(), key, [&](QPainter& q) {
    q.setPen(Qt::NoPen);
    q.setBrush(fill);
    q.drawEllipse(square);
    q.setFont(font);
    q.setPen(style.color);
    q.drawText(square, Qt::AlignCenter, initials);
  });
  // The spinner changes with each phase, so it is drawn over the cached part and not into it. At
  // radius 20 it is 10 wide, in the middle.
  if (spinner) {
    const qreal d = 0.5 * radius;
    paintSpinner(p, QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d),
                 withAlpha(colors.onPrimary, 0.8), phase, 2);
  }
}

void paintPicture(QPainter& p, const QRectF& box, const AvatarLook& look) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // A radius of 20 gives a box of 40, which is 80 device pixels at ratio 2. The picture for that
  // radius is decoded 96 wide, so it is scaled to 80 below. At radius 24 both are 96 and it is
  // drawn as it is.
  const int px = std::max(1, int(std::lround(box.width() * dpr)));
  if (px == look.picture.width()) {
    p.drawImage(box, look.picture);
    return;
  }
  // The picture at the painted size, scaled once per size.
  const QString cacheKey = QStringLiteral("avatar:%1@%2:%3").arg(look.pictureKey).arg(look.picture.width()).arg(px);
  QPixmap scaled;
  if (!QPixmapCache::find(cacheKey, &scaled)) {
    scaled = QPixmap::fromImage(look.picture.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QPixmapCache::insert(cacheKey, scaled);
  }
  // The pixmap's own ratio is 1, so its source rectangle is in pixels while the box is in logical
  // units.
  p.drawPixmap(box, scaled, QRectF(scaled.rect()));
}

void paintOnlineDot(QPainter& p, const QRectF& box, qreal radius, const QColor& ring) {
  const QRectF dot = onlineDotRect(radius);
  const QString key = QStringLiteral("avatar-dot:%1:%2").arg(QString::number(radius), QString::number(ring.rgba(), 16));
  paintThroughCache(p, box.topLeft(), dot.toAlignedRect(), key, [&](QPainter& q) {
    // A full disc in the ring colour goes first; the dot on top is 2 smaller on each side, which
    // leaves the ring. At radius 20 the disc is 12 across and the dot 8.
    q.setPen(Qt::NoPen);
    q.setBrush(ring);
    q.drawEllipse(dot);
    q.setBrush(QColor::fromRgba(kOnlineDotColor));
    q.drawEllipse(dot.adjusted(2, 2, -2, -2));
  });
}

}  // namespace

app::Observable<int>& avatarCacheEpoch() {
  static app::Observable<int> epoch(0);
  return epoch;
}

int avatarUrlVersion(const QString& url) { return _avatarUrlVersions.value(url.trimmed(), 0); }

// After two evictions the key of u is "u#v2". It only names cache entries; the download still uses
// the plain address.
QString avatarCacheKeyFor(const QString& url) {
  const QString u = url.trimmed();
  const int version = _avatarUrlVersions.value(u, 0);
  return version == 0 ? u : u + QStringLiteral("#v") + QString::number(version);
}

// Does nothing for an address that isn't http or https. The steps depend on their order: the key
// is taken before the version rises, so the file removed is the current one, and the epoch changes
// last, so listeners already see the new version.
QCoro::Task<> evictAvatarUrlFromCaches(QString url) {
  const QString u = url.trimmed();
  if (u.isEmpty() || !isHttp(u)) co_return;
  const QString key = avatarCacheKeyFor(u);
  try {
    // Versions start from 0 in each run, so the plain URL becomes the key again; a file left under
    // it would bring the old picture back.
    AvatarImageCache::shared().removeFile(key);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[evictAvatarUrl] removing the picture from the disk cache failed: %s\n%s\n", e.what(),
                 app::currentStackTrace().toUtf8().constData());
  }
  // Reached even when the removal failed, so the picture is still reloaded in this run.
  _avatarUrlVersions[u] = _avatarUrlVersions.value(u, 0) + 1;
  avatarCacheEpoch().set(avatarCacheEpoch().value() + 1);
}

void resetAvatarVersionsForTest() {
  _avatarUrlVersions.clear();
  lastShown().clear();
  avatarCacheEpoch().set(0);
}

// Radius 10 gives 6, raised to 8; radius 20 gives 12; radius 30 gives 18, cut to 16.
qreal onlineDotDiameter(qreal radius) { return std::clamp(0.6 * radius, 8.0, 16.0); }

// At radius 20 the square runs from 29 to 41, one unit past the avatar's box of 40.
QRectF onlineDotRect(qreal radius) {
  const qreal d = onlineDotDiameter(radius);
  return QRectF(2 * radius - d + 1, 2 * radius - d + 1, d, d);
}

// Twice the diameter, within limits: radius 20 gives 80, raised to 96; radius 40 gives 160; radius
// 200 gives 800, cut to 512. Small radii thus share one decoded width.
int avatarDecodeWidth(qreal radius) { return std::clamp(int(std::lround(2 * radius)) * 2, 96, 512); }

QStringList avatarOwnFolders() { return AvatarImageCache::shared().options().ownFolders; }

// Safe to repeat for each paint, as the cache ignores requests for what is loading or failed.
AvatarLook avatarLookFor(const QString& url, qreal radius) {
  AvatarImageCache& cache = AvatarImageCache::shared();
  const AvatarSource source = avatarSourceFor(url, cache.options().ownFolders);
  if (source.kind == AvatarSourceKind::initials) return {};
  const int width = avatarDecodeWidth(radius);
  const bool network = source.kind == AvatarSourceKind::network;
  const QString key = network ? avatarCacheKeyFor(source.address) : AvatarImageCache::fileKey(source.address);
  const QString shownKey = source.address + QLatin1Char('@') + QString::number(width);
  if (const QImage* ready = cache.picture(key, width)) {
    const Shown* shown = lastShown().object(shownKey);
    // Replaced only when the key changed, so repeated paints don't allocate. The image shares its
    // pixels with the cached one.
    if (!shown || shown->key != key) lastShown().insert(shownKey, new Shown{key, *ready});
    return {AvatarLook::Kind::picture, *ready, key, key};
  }
  // A failed key gives an empty look, hence initials, even if an older picture is still
  // remembered.
  if (cache.state(key, width) == AvatarImageCache::State::failed) return {};
  if (network) {
    cache.request(source.address, key, width);
  } else {
    cache.requestFile(source.address, width);
  }
  // The look's key is the one to wait for, the last field that of the picture drawn: after a first
  // eviction these are "u#v1" and "u".
  if (const Shown* shown = lastShown().object(shownKey)) return {AvatarLook::Kind::picture, shown->picture, key, shown->key};
  return {AvatarLook::Kind::loading, {}, key, {}};
}

AvatarLook paintAvatar(QPainter& p, QPointF topLeft, const AvatarPaint& a, const ColorScheme& colors) {
  const QRectF box(topLeft, QSizeF(2 * a.radius, 2 * a.radius));
  const AvatarLook look = avatarLookFor(a.url, a.radius);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (look.kind == AvatarLook::Kind::picture) {
    paintPicture(p, box, look);
  } else {
    paintInitials(p, box, a.name, a.radius, colors, look.kind == AvatarLook::Kind::loading, a.spinnerPhase);
  }
  // Without a valid ring colour the surface colour of the scheme is used.
  if (a.online) paintOnlineDot(p, box, a.radius, a.ringColor.isValid() ? a.ringColor : colors.surface);
  p.restore();
  return look;
}

AsyncAvatar::AsyncAvatar(QString url, QString name, qreal radius, bool online, QWidget* parent)
    : QWidget(parent), _url(url.trimmed()), _name(std::move(name)), _radius(radius), _online(online) {
  // Rounded up so that a fractional radius fits: 16.2 gives 32.4, so 33.
  const int side = int(std::ceil(2 * radius));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _epochListener = avatarCacheEpoch().listen([this](const int&) { update(); });
  connect(&AvatarImageCache::shared(), &AvatarImageCache::pictureChanged, this, &AsyncAvatar::onPicture);
}

// The listener holds this pointer and must go with the widget; the pictureChanged connection is
// dropped by Qt.
AsyncAvatar::~AsyncAvatar() { avatarCacheEpoch().unlisten(_epochListener); }

QSize AsyncAvatar::sizeHint() const {
  const int side = int(std::ceil(2 * _radius));
  return QSize(side, side);
}

void AsyncAvatar::set(const QString& url, const QString& name, bool online) {
  const QString u = url.trimmed();
  if (u == _url && name == _name && online == _online) return;
  // Compared before the members below are overwritten.
  const bool dotAlone = u == _url && name == _name;
  _url = u;
  _name = name;
  _online = online;
  // A change of presence alone repaints the dot's square only.
  if (dotAlone) {
    update(onlineDotRect(_radius).toAlignedRect());
  } else {
    update();
  }
}

void AsyncAvatar::onPicture(const QString& key) {
  // The signal reaches every avatar widget. It carries no width, so a load at another size may
  // cause an extra repaint.
  if (key == _key) update();
}

void AsyncAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ThemeData theme = ThemeData::of(this);
  AvatarPaint a{_url, _name, _radius, _online, ListColors::background(this), 0};
  if (_spin) a.spinnerPhase = _spin->currentValue().toReal();
  const AvatarLook look = paintAvatar(p, QPointF(0, 0), a, theme);
  _shown = look.kind;
  _key = look.key;
  const bool loading = look.kind == AvatarLook::Kind::loading;
  // The animation exists only while loading, so a settled avatar causes no repaints. Each tick
  // calls update, and the next paint reads the phase from it.
  if (loading && !_spin) {
    _spin = new QVariantAnimation(this);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(1000);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    _spin->start();
  } else if (!loading && _spin) {
    _spin->deleteLater();
    // Cleared at once, since the deletion waits for the event loop and a later loading paint must
    // create a new animation.
    _spin = nullptr;
  }
}

// The context becomes the parent and so owns the widget.
AsyncAvatar* buildAsyncAvatar(QWidget* context, const QString& url, const QString& name, qreal radius, bool online) {
  return new AsyncAvatar(url, name, radius, online, context);
}

}  // namespace kit
