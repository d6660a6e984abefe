#pragma once
// The composer's header banner on screen: the banner area that cross-fades
// from one banner to the next (220 ms on the Clock, ease-out cubic, its
// height following), the banner rows of every variant, the 56 px attachment
// tiles with their close badges and the recipient pills. Thumbnails of
// attached images are decoded off the UI thread (QImageReader within Qt's
// allocation limit); one that cannot be decoded shows the image icon.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app_core_kit/clock.h"
#include "ui/chat_detail_screen/composer/composer_banner_model.h"
#include "ui/message_lines/message_chip_thumb.h"

namespace app::composer {

// Decoded thumbnails by path; a path is decoded once, on a worker.
class AttachThumbnails : public QObject {
  Q_OBJECT
 public:
  static constexpr int kEdgePx = 112;  // the 56 px tile at twice the density

  explicit AttachThumbnails(QObject* parent = nullptr) : QObject(parent) {}
  // The decoded picture, none while it decodes; a null image when it cannot be decoded.
  std::optional<QImage> thumbnail(const QString& path);
  static QImage decode(const QString& path);

 signals:
  void ready(const QString& path);

 private:
  QHash<QString, QImage> _done;
  QSet<QString> _running;
};

// The 56 x 56 tile (radius 12, a thin border) with its close badge 3 px from
// the top right; a tap runs onTap, the badge onRemove.
class AttachThumbChip : public QWidget {
  Q_OBJECT
 public:
  enum class Content { image, icon, play };
  AttachThumbChip(QString path, QString mimeType, AttachThumbnails* thumbnails, int edge = 56, bool badge = true,
                  QWidget* parent = nullptr);
  std::function<void()> onTap;
  std::function<void()> onRemove;
  Content content() const;
  QRectF badgeRect() const;
  // A view shown in the tile instead of its own content: of that size, placed
  // at the alignment (-1..1 on each axis) and clipped by the rounded tile; it
  // takes no input. The border and the badge stay on top.
  void setContent(QWidget* view, QSize size, QPointF alignment);
  QWidget* contentView() const { return _view; }
  QSize sizeHint() const override { return QSize(_edge, _edge); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString _path;
  QString _mime;
  QPointer<AttachThumbnails> _thumbnails;
  int _edge;
  bool _badge;
  QWidget* _view = nullptr;
  QWidget* _overlay = nullptr;
};

// The cross-fading area above the input row.
class ComposerBannerArea : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFadeMs = 220;

  ComposerBannerArea(Clock& clock, QWidget* parent = nullptr);
  // Shows the banner of that identity; a new identity fades the old one out
  // and this one in, the same one is replaced in place. Null for the empty banner.
  void setBanner(const QString& identity, QWidget* banner);
  const QString& identity() const { return _identity; }
  QWidget* current() const { return _incoming; }
  QWidget* outgoing() const { return _outgoing; }
  // 0..1 while a change runs, else 1.
  double progress() const { return _progress; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void heightChanged();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void tick();
  void layoutChildren();
  int naturalHeight(QWidget* w) const;

  Clock& _clock;
  ScopedTimer _timer;
  QString _identity = QStringLiteral("none");
  QPointer<QWidget> _incoming;
  QPointer<QWidget> _outgoing;
  qint64 _startMs = 0;
  double _progress = 1;
  int _fromHeight = 0;
};

// What a banner's controls do.
struct BannerActions {
  std::function<void(ComposerCancel)> cancel;
  std::function<void(const QString& path)> removeShareFile;
  std::function<void(const QString& path, const QString& mimeType)> openFile;
  std::function<void(const PickedLocation&)> openLocation;
};

struct BannerInputs {
  const ComposerTargets* targets = nullptr;
  const AppData* data = nullptr;
  const AppLocalizations* l10n = nullptr;
  BannerPorts ports;
  QString chatTitle;
  AttachThumbnails* thumbnails = nullptr;
  // What the summary thumbnails of reply and forward banners read.
  ChipThumbFiles thumbFiles = ChipThumbFiles::ofProgram();
};

// The banner widget of the chosen kind; null for none.
QWidget* buildComposerBanner(const BannerChoice& choice, const BannerInputs& inputs, const BannerActions& actions,
                             QWidget* parent);

}  // namespace app::composer
