#pragma once
// The circular avatar of every list, header and pill: a network picture
// through the avatar image cache, a local picture from the application's own
// folders, or the initials of the name on a colour derived from it; an
// optional green dot for a user who is online. The server keeps an avatar's
// URL when the picture behind it changes, so each URL has a version of its
// own and a global epoch: evicting a URL bumps both, and every avatar on
// screen then asks the cache under the URL's new key.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "app_ui_kit/files/avatar_source.h"
#include "app_ui_kit/name_initials.h"
#include "app_ui_kit/theme.h"

class QPainter;
class QVariantAnimation;

namespace kit {

inline constexpr QRgb kOnlineDotColor = 0xFF4CAF50;

// Bumped by one on every eviction; network avatars repaint when it changes.
app::Observable<int>& avatarCacheEpoch();
// Evictions of the trimmed URL so far (0: never).
int avatarUrlVersion(const QString& url);
// The URL itself until its first eviction, then the URL, "#v" and its version.
QString avatarCacheKeyFor(const QString& url);
// Drops the picture stored under the URL's current key and moves the URL to
// a new key; an http(s) URL only. Never fails: a removal failure is written
// to the console and the versions still advance.
QCoro::Task<> evictAvatarUrlFromCaches(QString url);
// Forgets every version and the epoch (tests).
void resetAvatarVersionsForTest();

// clamp(0.6 × radius, 8, 16).
qreal onlineDotDiameter(qreal radius);
// Where the online dot sits in the avatar's square of 2 × radius: its bottom
// right corner, reaching 1 px past the square's edge.
QRectF onlineDotRect(qreal radius);
// round(2 × radius) × 2, limited to 96..512.
int avatarDecodeWidth(qreal radius);
// The own folders local pictures may come from (the support and temporary
// folders of the shared image cache).
QStringList avatarOwnFolders();

// What one avatar shows right now.
struct AvatarLook {
  enum class Kind { initials, loading, picture } kind = Kind::initials;
  QImage picture;  // a circle, avatarDecodeWidth(radius) square
  QString key;         // the cache key asked for (empty for initials)
  QString pictureKey;  // the key the picture was loaded under (an older one while the new loads)
};
// Decides and, when the picture is not in memory, asks the cache for it. The
// picture last shown for the same URL and width stays while a newer key loads.
AvatarLook avatarLookFor(const QString& url, qreal radius);

struct AvatarPaint {
  QString url, name;
  qreal radius = 20;
  bool online = false;
  QColor ringColor;     // the page background behind the online dot
  qreal spinnerPhase = 0;
};
// Paints the avatar in the square of 2 × radius at topLeft; returns its look.
AvatarLook paintAvatar(QPainter& p, QPointF topLeft, const AvatarPaint& avatar, const ColorScheme& colors);
inline AvatarLook paintAvatar(QPainter& p, QPointF topLeft, const AvatarPaint& avatar, const ThemeData& theme) {
  return paintAvatar(p, topLeft, avatar, theme.colors);
}

// The avatar as a widget of 2 × radius square; it repaints when its picture
// arrives or the epoch changes, and turns its spinner while it loads.
class AsyncAvatar : public QWidget {
  Q_OBJECT
 public:
  AsyncAvatar(QString url, QString name, qreal radius, bool online = false, QWidget* parent = nullptr);
  ~AsyncAvatar() override;
  void set(const QString& url, const QString& name, bool online);
  const QString& url() const { return _url; }
  bool online() const { return _online; }
  AvatarLook::Kind shownKind() const { return _shown; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void onPicture(const QString& key);
  QString _url, _name;
  qreal _radius;
  bool _online;
  AvatarLook::Kind _shown = AvatarLook::Kind::initials;
  QString _key;
  int _epochListener = 0;
  QVariantAnimation* _spin = nullptr;
};

// buildAsyncAvatar: the avatar of a person or chat, 2 × radius square.
AsyncAvatar* buildAsyncAvatar(QWidget* context, const QString& url, const QString& name, qreal radius,
                              bool online = false);

}  // namespace kit
