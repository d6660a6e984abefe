#include "app_ui_kit/files/avatars.h"

#include <QCache>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QVariantAnimation>
#include <cmath>
#include <cstdio>

#include "app_core_kit/stack_trace.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/name_initials.h"
#include "app_ui_kit/paint.h"

namespace kit {

namespace {

QHash<QString, int> _avatarUrlVersions;

// The picture last shown for a URL at a width, kept while a newer key loads.
struct Shown {
  QString key;
  QImage picture;
};
QCache<QString, Shown>& lastShown() {
  static QCache<QString, Shown> cache(256);
  return cache;
}

bool isHttp(const QString& u) { return u.startsWith(QStringLiteral("http://")) || u.startsWith(QStringLiteral("https://")); }

void paintInitials(QPainter& p, const QRectF& box, const QString& name, qreal radius, const ColorScheme& colors,
                   bool spinner, qreal phase) {
  p.setPen(Qt::NoPen);
  p.setBrush(avatarColor(name, colors));
  p.drawEllipse(box);
  const TextStyle style{0.6 * radius, 600, colors.onPrimary};
  p.setFont(style.font());
  p.setPen(style.color);
  p.drawText(box, Qt::AlignCenter, nameInitials(name));
  if (spinner) {
    const qreal d = 0.5 * radius;
    paintSpinner(p, QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d),
                 withAlpha(colors.onPrimary, 0.8), phase, 2);
  }
}

void paintPicture(QPainter& p, const QRectF& box, const AvatarLook& look) {
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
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
  p.drawPixmap(box, scaled, QRectF(scaled.rect()));
}

void paintOnlineDot(QPainter& p, const QRectF& box, qreal radius, const QColor& ring) {
  const qreal d = onlineDotDiameter(radius);
  const QRectF dot(box.right() - d + 1, box.bottom() - d + 1, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(ring);
  p.drawEllipse(dot);
  p.setBrush(QColor::fromRgba(kOnlineDotColor));
  p.drawEllipse(dot.adjusted(2, 2, -2, -2));
}

}  // namespace

app::Observable<int>& avatarCacheEpoch() {
  static app::Observable<int> epoch(0);
  return epoch;
}

int avatarUrlVersion(const QString& url) { return _avatarUrlVersions.value(url.trimmed(), 0); }

QString avatarCacheKeyFor(const QString& url) {
  const QString u = url.trimmed();
  const int version = _avatarUrlVersions.value(u, 0);
  return version == 0 ? u : u + QStringLiteral("#v") + QString::number(version);
}

QCoro::Task<> evictAvatarUrlFromCaches(QString url) {
  const QString u = url.trimmed();
  if (u.isEmpty() || !isHttp(u)) co_return;
  const QString key = avatarCacheKeyFor(u);
  try {
    AvatarImageCache::shared().removeFile(key);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[evictAvatarUrl] removing the picture from the disk cache failed: %s\n%s\n", e.what(),
                 app::currentStackTrace().toUtf8().constData());
  }
  _avatarUrlVersions[u] = _avatarUrlVersions.value(u, 0) + 1;
  avatarCacheEpoch().set(avatarCacheEpoch().value() + 1);
}

void resetAvatarVersionsForTest() {
  _avatarUrlVersions.clear();
  lastShown().clear();
  avatarCacheEpoch().set(0);
}

qreal onlineDotDiameter(qreal radius) { return std::clamp(0.6 * radius, 8.0, 16.0); }

int avatarDecodeWidth(qreal radius) { return std::clamp(int(std::lround(2 * radius)) * 2, 96, 512); }

QStringList avatarOwnFolders() { return AvatarImageCache::shared().options().ownFolders; }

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
    if (!shown || shown->key != key) lastShown().insert(shownKey, new Shown{key, *ready});
    return {AvatarLook::Kind::picture, *ready, key, key};
  }
  if (cache.state(key, width) == AvatarImageCache::State::failed) return {};
  if (network) {
    cache.request(source.address, key, width);
  } else {
    cache.requestFile(source.address, width);
  }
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
  if (a.online) paintOnlineDot(p, box, a.radius, a.ringColor.isValid() ? a.ringColor : colors.surface);
  p.restore();
  return look;
}

AsyncAvatar::AsyncAvatar(QString url, QString name, qreal radius, bool online, QWidget* parent)
    : QWidget(parent), _url(url.trimmed()), _name(std::move(name)), _radius(radius), _online(online) {
  const int side = int(std::ceil(2 * radius));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _epochListener = avatarCacheEpoch().listen([this](const int&) { update(); });
  connect(&AvatarImageCache::shared(), &AvatarImageCache::pictureChanged, this, &AsyncAvatar::onPicture);
}

AsyncAvatar::~AsyncAvatar() { avatarCacheEpoch().unlisten(_epochListener); }

QSize AsyncAvatar::sizeHint() const {
  const int side = int(std::ceil(2 * _radius));
  return QSize(side, side);
}

void AsyncAvatar::set(const QString& url, const QString& name, bool online) {
  const QString u = url.trimmed();
  if (u == _url && name == _name && online == _online) return;
  _url = u;
  _name = name;
  _online = online;
  update();
}

void AsyncAvatar::onPicture(const QString& key) {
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
    _spin = nullptr;
  }
}

AsyncAvatar* buildAsyncAvatar(QWidget* context, const QString& url, const QString& name, qreal radius, bool online) {
  return new AsyncAvatar(url, name, radius, online, context);
}

}  // namespace kit
