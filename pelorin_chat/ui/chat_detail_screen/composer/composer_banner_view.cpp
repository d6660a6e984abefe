/*
 * Builds the widget for the composer's chosen banner and animates the change from one banner to
 * the next. buildComposerBanner reads the target named by the choice and assembles a text row, a
 * strip of file tiles or a summary banner, with recipient pills below where there are some.
 * ComposerBannerArea takes such a widget over as its child, keeps at most one older banner beside
 * it and moves height, position and opacity from a single progress value. Image tiles share one
 * AttachThumbnails: they ask for a picture by path, paint an icon until its ready signal arrives,
 * then repaint. User actions leave through the callbacks of BannerActions, which are copied into
 * the widgets; the targets are only read here.
 */
#include "ui/chat_detail_screen/composer/composer_banner_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <cmath>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/files/location_map_preview.h"
#include "ui/message_lines/message_summary_banner.h"

namespace app::composer {

// ---- thumbnails ------------------------------------------------------------------------

QImage AttachThumbnails::decode(const QString& path) {
  // Runs on a worker thread, so it is static and touches no member of the cache.
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kEdgePx || size.height() > kEdgePx)) {
    // The scaled size has to be set before read(), so that a large photo is not returned at full
    // size. Expanding makes the shorter side 112 px: 4000 x 3000 becomes 149 x 112, enough to
    // cover a square tile. The size is that before the orientation transform, which does no harm
    // because the target is square. When the format reports no size, the picture is read unscaled.
    reader.setScaledSize(size.scaled(kEdgePx, kEdgePx, Qt::KeepAspectRatioByExpanding));
  }
  QImage image = reader.read();  // null when undecodable or over the allocation limit
  return image;
}

// Three states by path: in _done the stored result is returned, in _running nothing new is
// started, otherwise a decode begins and the caller gets none. A failed decode is stored as a null
// image, so it counts as done and is not tried again. Both containers are touched only on this
// object's thread, hence no lock.
std::optional<QImage> AttachThumbnails::thumbnail(const QString& path) {
  if (const auto it = _done.constFind(path); it != _done.constEnd()) return *it;
  if (_running.contains(path)) return std::nullopt;
  _running.insert(path);
  auto* watcher = new QFutureWatcher<QImage>(this);
  // Connected before setFuture, so that even a decode that ends at once is noticed. The result is
  // stored before ready is emitted, because listeners call thumbnail() again and must find it
  // there.
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
    _done.insert(path, watcher->result());
    _running.remove(path);
    watcher->deleteLater();
    emit ready(path);
  });
  watcher->setFuture(QtConcurrent::run(&AttachThumbnails::decode, path));
  return std::nullopt;
}

// ---- tiles -----------------------------------------------------------------------------

AttachThumbChip::AttachThumbChip(QString path, QString mimeType, AttachThumbnails* thumbnails, int edge, bool badge,
                                 QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _mime(std::move(mimeType)), _thumbnails(thumbnails), _edge(edge),
      _badge(badge) {
  setFixedSize(edge, edge);
  setCursor(Qt::PointingHandCursor);
  // The ready signal carries the path of whichever file finished, so each tile repaints for its
  // own only. The call to thumbnail() just starts the decode early; its result is fetched again
  // when painting. The location tile passes no cache and skips this.
  if (_thumbnails && _mime.startsWith(u"image/")) {
    connect(_thumbnails, &AttachThumbnails::ready, this, [this](const QString& p) {
      if (p == _path) update();
    });
    _thumbnails->thumbnail(_path);
  }
}

// Decides what paintEvent draws. The play sign is for the 56 px tile only; a video at another edge
// gets its icon. An image still decoding and one that failed both fall through to the icon, and
// the first turns into the picture at the repaint after ready.
AttachThumbChip::Content AttachThumbChip::content() const {
  if (_mime.startsWith(u"video/") && _edge == 56) return Content::play;
  if (_mime.startsWith(u"image/") && _thumbnails) {
    const auto image = _thumbnails->thumbnail(_path);
    if (image && !image->isNull()) return Content::image;
  }
  return Content::icon;
}

// With an edge of 56 the badge spans x 31 to 53 and y 3 to 25. It is computed even for a tile
// without a badge, so callers check _badge first.
QRectF AttachThumbChip::badgeRect() const { return QRectF(_edge - 3 - 22, 3, 22, 22); }

namespace {

QPainterPath tileShape(int edge) {
  QPainterPath shape;
  // The half-pixel inset centres the 1 px border on whole pixels: at an edge of 56 the outline
  // runs from 0.5 to 55.5 and is not blurred over two rows.
  shape.addRoundedRect(QRectF(0.5, 0.5, edge - 1, edge - 1), 12, 12);
  return shape;
}

void paintTileFrame(QPainter& p, const QWidget* tile, int edge, std::optional<QRectF> badge) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kit::ThemeData::of(tile).colors.outlineVariant, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tileShape(edge));
  if (badge) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawEllipse(*badge);
    kit::paintIcon(p, kit::Icon::close, badge->adjusted(4, 4, -4, -4), Qt::white);
  }
}

// The border and the badge above a content view.
class TileFrameOverlay : public QWidget {
 public:
  // A widget paints beneath its children, so once a content view covers the tile the border and
  // badge need a child of their own above it.
  TileFrameOverlay(int edge, std::optional<QRectF> badge, QWidget* tile)
      : QWidget(tile), _edge(edge), _badgeRect(badge) {
    // Presses must pass through to the tile, which does the hit test for the badge itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, edge, edge);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintTileFrame(p, parentWidget(), _edge, _badgeRect);
  }

 private:
  int _edge;
  std::optional<QRectF> _badgeRect;
};

}  // namespace

void AttachThumbChip::setContent(QWidget* view, QSize size, QPointF alignment) {
  // Takes ownership of the new view and destroys the previous one at once.
  delete _view;
  _view = view;
  view->setParent(this);
  view->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Maps -1 to the left or top edge, 0 to the centre and 1 to the right or bottom. A view larger
  // than the tile gets a negative offset: 72 px in a 56 px tile at (0.55, -0.8) gives -16 * 1.55 /
  // 2 = -12.4 and -16 * 0.2 / 2 = -1.6, so it sits at (-12, -2).
  const QPoint at(int(std::round((_edge - size.width()) * (1 + alignment.x()) / 2)),
                  int(std::round((_edge - size.height()) * (1 + alignment.y()) / 2)));
  view->setGeometry(QRect(at, size));
  // A mask is in the view's own coordinates, so the tile's shape is moved back by the view's
  // position; in the example above by (12, 2).
  view->setMask(QRegion(tileShape(_edge).toFillPolygon().toPolygon()).translated(-at));
  view->show();
  // The overlay is made once and kept for later views. It must be raised each time, since a newly
  // added child lies above the older ones.
  if (!_overlay) _overlay = new TileFrameOverlay(_edge, _badge ? std::optional(badgeRect()) : std::nullopt, this);
  _overlay->raise();
  _overlay->show();
}

void AttachThumbChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = tileShape(_edge);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.fillPath(shape, theme.colors.surfaceContainerHighest);
  if (_view) return;  // the view and the overlay draw the rest
  p.save();
  p.setClipPath(shape);
  switch (content()) {
    case Content::image: {
      // Safe to dereference: content() returned image only after finding a non-null picture for
      // this path, and entries are not removed from the cache.
      const QImage image = *_thumbnails->thumbnail(_path);
      // Covers the box and crops evenly: a 149 x 112 picture in the 55 px box becomes about 73 x
      // 55, with some 9 px cut off at each side by the clip.
      const QSizeF s = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s), image);
      break;
    }
    case Content::play:
      p.fillPath(shape, QColor(0, 0, 0, 110));
      kit::paintIcon(p, kit::Icon::play, QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), Qt::white);
      break;
    case Content::icon:
      kit::paintIcon(p, compactThumbIcon(_mime), QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)),
                        theme.colors.onSurfaceVariant);
      break;
  }
  // The clip is lifted before the frame is drawn, otherwise it would cut off the outer half of the
  // border.
  p.restore();
  paintTileFrame(p, this, _edge, _badge ? std::optional(badgeRect()) : std::nullopt);
}

// The tile takes its own press: passed on, it would reach the screen around the
// composer as a tap outside the input and take the key focus from it.
void AttachThumbChip::mousePressEvent(QMouseEvent* e) { e->setAccepted(e->button() == Qt::LeftButton); }

void AttachThumbChip::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the tile cancels the tap. Inside, the release position alone decides between
  // badge and tile, and a hit on the badge does not fall back to onTap even when onRemove is
  // empty.
  if (e->button() != Qt::LeftButton || !rect().contains(e->pos())) return;
  if (_badge && badgeRect().contains(e->position())) {
    if (onRemove) onRemove();
  } else if (onTap) {
    onTap();
  }
}

// ---- the cross-fading area ---------------------------------------------------------------

namespace {
}  // namespace

ComposerBannerArea::ComposerBannerArea(Clock& clock, QWidget* parent)
    : QWidget(parent), _clock(clock), _timer(clock) {
  // The height is set by layoutChildren from the animation, so the surrounding layout must not
  // stretch it.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ComposerBannerArea::naturalHeight(QWidget* w) const {
  if (!w) return 0;
  // Banners with wrapping pills depend on the width, so their height is asked for the current
  // width once there is one. The minimum height is honoured too, because rows and strips set
  // theirs explicitly.
  const int hinted = w->hasHeightForWidth() && width() > 0 ? w->heightForWidth(width()) : w->sizeHint().height();
  return std::max(hinted, w->minimumHeight());
}

void ComposerBannerArea::setBanner(const QString& identity, QWidget* banner) {
  if (banner) banner->setParent(this);
  // Same banner with fresh content: the widget is exchanged while a running fade keeps its
  // progress. The old one goes by deleteLater, since the call may come from a click handler inside
  // it.
  if (identity == _identity) {
    if (_incoming) _incoming->deleteLater();
    _incoming = banner;
    if (banner) banner->show();
    layoutChildren();
    return;
  }
  // Starting from the height now on screen lets a change in the middle of a fade continue without
  // a jump. The half-shown incoming banner then becomes the outgoing one, and the one before it is
  // dropped.
  _fromHeight = height();
  if (_outgoing) _outgoing->deleteLater();
  _outgoing = _incoming;
  _incoming = banner;
  _identity = identity;
  if (banner) banner->show();
  _startMs = _clock.monotonicMs();
  _progress = 0;
  // With reduced motion the change is complete at once, so the outgoing banner is released below
  // instead of in tick().
  if (kit::Motion::reduced()) {
    _progress = 1;
  } else {
    _timer.start(std::chrono::milliseconds(16), [this] { tick(); });
  }
  if (_progress >= 1 && _outgoing) {
    _outgoing->deleteLater();
    _outgoing = nullptr;
  }
  layoutChildren();
}

void ComposerBannerArea::tick() {
  // Progress comes from elapsed time, not from counting ticks, so late ticks skip ahead and the
  // fade still takes 220 ms: at 110 ms it is 0.5. The timer is armed again only while the fade is
  // unfinished.
  _progress = std::min(1.0, double(_clock.monotonicMs() - _startMs) / kFadeMs);
  if (_progress >= 1) {
    if (_outgoing) _outgoing->deleteLater();
    _outgoing = nullptr;
  } else {
    _timer.start(std::chrono::milliseconds(16), [this] { tick(); });
  }
  layoutChildren();
}

QSize ComposerBannerArea::sizeHint() const {
  const double e = kit::easeOutCubic(_progress);
  const int target = naturalHeight(_incoming);
  // Interpolates between the height at the start and the natural height of the incoming banner:
  // from 48 to 72 at an eased value of 0.75 gives 66. A null banner has height 0, so the area
  // closes.
  return QSize(200, int(std::round(_fromHeight + (target - _fromHeight) * e)));
}

void ComposerBannerArea::resizeEvent(QResizeEvent*) { layoutChildren(); }

void ComposerBannerArea::layoutChildren() {
  const double e = kit::easeOutCubic(_progress);
  const int h = sizeHint().height();
  // The comparison also ends the recursion: setFixedHeight can trigger resizeEvent, which calls
  // back here and finds the height already right.
  if (h != height()) {
    setFixedHeight(h);
    updateGeometry();
    emit heightChanged();
  }
  // Both stacked at the bottom; each shows its top part as it grows or shrinks.
  auto place = [&](QWidget* w, double factor) {
    if (!w) return;
    const int natural = naturalHeight(w);
    const int visible = int(std::round(natural * factor));
    // The widget keeps its natural height and is only moved, so its content is not squeezed. Going
    // from 48 to 72 at 0.75, the area is 66 high: the incoming banner starts at 66 - 54 = 12 and
    // the outgoing one at 66 - 12 = 54, each running past the bottom edge.
    w->setGeometry(0, h - visible, width(), natural);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    // The opacity effect exists only while a banner is partly faded. At full opacity it is
    // removed, which also deletes it, so a resting banner paints directly.
    if (factor < 1) {
      if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
      }
      effect->setOpacity(factor);
    } else if (effect) {
      w->setGraphicsEffect(nullptr);
    }
  };
  place(_outgoing, 1 - e);
  place(_incoming, e);
  // The outgoing banner's lower part is hidden below the area's edge by the
  // clip of this widget; the incoming one's too while it grows.
}

// ---- banner rows -----------------------------------------------------------------------------

namespace {


// A close control that stretches to the row's height.
class BannerCloseButton : public QAbstractButton {
 public:
  explicit BannerCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(QStringLiteral("Close"));
    setCursor(Qt::PointingHandCursor);
    // A click must leave the key focus in the input.
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(44);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    kit::paintIcon(p, kit::Icon::close, QRectF(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20),
                   kit::ListColors::secondary(this));
  }
};

// Icon, an optional leading widget, up to two lines of text with an extra
// line below, a close button (the message banners are MessageSummaryBanner).
class BannerRow : public QWidget {
 public:
  struct Spec {
    std::optional<kit::Icon> icon;
    QString text;
    int textLines = 1;
    std::optional<QString> extraLine;  // a second line below the text
    std::function<void()> onClose;
  };
  BannerRow(Spec spec, QWidget* leading, QWidget* parent) : QWidget(parent), _spec(std::move(spec)) {
    auto* row = new QHBoxLayout(this);
    // The icon is painted in the left margin.
    row->setContentsMargins(12 + (_spec.icon ? 32 : 0), 6, 0, 6);
    row->setSpacing(8);
    if (leading) row->addWidget(leading, 0, Qt::AlignVCenter);
    _textBox = new QWidget(this);
    // An empty placeholder: the layout gives it the space left over, and paintEvent draws the text
    // into its geometry.
    _textBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_textBox, 1);
    // Without onClose there is no close button; the location row relies on the badge of its tile
    // instead.
    if (_spec.onClose) {
      auto* close = new BannerCloseButton(this);
      QObject::connect(close, &QAbstractButton::clicked, this, [this] { _spec.onClose(); });
      row->addWidget(close);
    }
    setMinimumHeight(48);
  }
  QSize sizeHint() const override {
    const int lines = (_spec.text.isEmpty() ? 0 : _spec.textLines) + (_spec.extraLine ? 1 : 0);
    // Counts 19 px per line plus 16 px of padding, at least 48: one line gives 35 and so 48, two
    // give 54, three give 73.
    return QSize(200, std::max(48, 12 + lines * 19 + 4));
  }
  const Spec& spec() const { return _spec; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = kit::ListColors::secondary(this);
    const QColor textColor = kit::ListItemTextColors::itemText(this);
    if (_spec.icon) kit::paintIcon(p, *_spec.icon, QRectF(12, height() / 2.0 - 11, 22, 22), secondary);
    const QRect box = _textBox->geometry();
    const int lines = (_spec.text.isEmpty() ? 0 : _spec.textLines) + (_spec.extraLine ? 1 : 0);
    // Text allowed several lines is measured, because it may need fewer than its limit, and the
    // extra line adds 19. The block is then centred on its real height, so a short text in a
    // two-line row does not sit too high.
    const double used = _spec.textLines > 1 && !_spec.text.isEmpty()
                            ? kit::textHeight(_spec.text, kit::TextStyle{.size = 13}, box.width(), _spec.textLines) +
                                  19 * (lines - _spec.textLines)
                            : 19.0 * lines;
    double y = box.center().y() - used / 2.0;
    if (!_spec.text.isEmpty()) {
      kit::TextStyle body{.size = 13, .color = textColor};
      // Moves y on by what the text took up, which puts the extra line directly below it.
      y += kit::paintText(p, QRectF(box.left(), y, box.width(), 19 * _spec.textLines), _spec.text, body,
                          Qt::AlignLeft | Qt::AlignTop, _spec.textLines);
    }
    if (_spec.extraLine) {
      kit::TextStyle small{.size = 12, .color = secondary};
      kit::paintText(p, QRectF(box.left(), y, box.width(), 19), *_spec.extraLine, small);
    }
  }

 private:
  Spec _spec;
  QWidget* _textBox;
};

// Pills wrapped into lines, 6 px apart.
class PillFlow : public QWidget {
 public:
  PillFlow(const QList<RecipientPill>& pills, QWidget* parent) : QWidget(parent) {
    for (const RecipientPill& pill : pills) {
      QWidget* avatar = kit::buildAsyncAvatar(this, pill.iconUrl, pill.title, 10);
      _pills << new kit::SelectedPill(avatar, pill.title);
      _pills.last()->setParent(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return flow(w, false); }
  // Before the first layout there is no width yet, so 400 px is assumed.
  QSize sizeHint() const override { return QSize(200, flow(width() > 0 ? width() : 400, false)); }

 protected:
  void resizeEvent(QResizeEvent*) override { flow(width(), true); }

 private:
  // Measuring and placing share one pass, so the height reported for a width matches the positions
  // used at that width. For w = 300 and three pills of 120 x 24, the first two start at x 12 and
  // 138; the third would end at 384, past 288, and wraps to y 30, for a height of 30 + 24 + 8 =
  // 62.
  int flow(int w, bool place) const {
    int x = 12, y = 0, lineH = 0;
    for (QWidget* pill : _pills) {
      // A long title is limited to the width between the 12 px margins, but not below 40 px.
      const QSize s = pill->sizeHint().boundedTo(QSize(std::max(40, w - 24), 200));
      // The test for x > 12 keeps the first pill of a line where it is, so a pill wider than the
      // space cannot leave an empty line above it.
      if (x > 12 && x + s.width() > w - 12) {
        x = 12;
        y += lineH + 6;
        lineH = 0;
      }
      if (place) pill->setGeometry(x, y, s.width(), s.height());
      x += s.width() + 6;
      lineH = std::max(lineH, s.height());
    }
    return _pills.isEmpty() ? 0 : y + lineH + 8;
  }
  QList<QWidget*> _pills;
};

// A banner row with the pills under it.
QWidget* withPills(QWidget* row, const QList<RecipientPill>& pills, QWidget* parent) {
  // Without pills the row is returned as it is, still a child of the parent it was built with.
  if (pills.isEmpty()) return row;
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  row->setParent(box);
  column->addWidget(row);
  column->addWidget(new PillFlow(pills, box));
  return box;
}

// Tiles of files, 8 px apart, scrolling sideways.
QWidget* thumbsRow(const QStringList& files, const BannerInputs& in, std::function<void(const QString&)> remove,
                   const BannerActions& actions, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFocusPolicy(Qt::NoFocus);  // a tap on a tile leaves the key focus in the input
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // The tile's 56 px plus the strip's 8 px margins above and below.
  scroll->setFixedHeight(56 + 16);
  // The scroll area, its viewport and the strip all have to stay unfilled for the composer's
  // background to show through.
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setAutoFillBackground(false);
  QPalette clear = scroll->palette();
  clear.setColor(QPalette::Window, Qt::transparent);
  clear.setColor(QPalette::Base, Qt::transparent);
  scroll->setPalette(clear);
  scroll->viewport()->setPalette(clear);
  auto* strip = new QWidget(scroll);
  strip->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  for (const QString& file : files) {
    const QString mime = mimeTypeForPath(file);
    auto* chip = new AttachThumbChip(file, mime, in.thumbnails, 56, true, strip);
    chip->setObjectName(QStringLiteral("attach-thumb"));
    // The callbacks and the path are captured by value, since the tile outlives this call and the
    // references passed to it.
    chip->onRemove = [remove, file] { remove(file); };
    chip->onTap = [open = actions.openFile, file, mime] {
      if (open) open(file, mime);
    };
    row->addWidget(chip);
  }
  // Takes up the spare width so that a few tiles stay at the left.
  row->addStretch(1);
  scroll->setWidget(strip);
  return scroll;
}

}  // namespace

// The targets and l10n must be set, and so must the target that belongs to choice.kind, as it is
// dereferenced without a check. The data may be null; no chats are then known for the pills.
QWidget* buildComposerBanner(const BannerChoice& choice, const BannerInputs& in, const BannerActions& actions,
                             QWidget* parent) {
  const ComposerTargets& t = *in.targets;
  const AppLocalizations& l10n = *in.l10n;
  const QList<Chat> noChats;
  const QList<Chat>& chats = in.data ? in.data->chats : noChats;
  // Makes a handler bound to one kind of target, holding its own copy of the callback. The handler
  // is non-empty even when actions.cancel is not, so the close button appears in either case and
  // then does nothing.
  auto cancel = [cancel = actions.cancel](ComposerCancel which) {
    return [cancel, which] {
      if (cancel) cancel(which);
    };
  };
  QWidget* banner = nullptr;
  switch (choice.kind) {
    case BannerKind::none:
      return nullptr;
    case BannerKind::edit:
      banner = new BannerRow({.icon = kit::Icon::edit, .text = l10n.editingMessage(),
                              .onClose = cancel(ComposerCancel::edit)},
                             nullptr, parent);
      break;
    case BannerKind::share: {
      const ShareSource& share = *t.shareSource;
      const QList<RecipientPill> pills = shareRecipientPills(share, chats);
      if (share.files.isEmpty()) {
        // Text of only white space counts as empty and shows the general share title.
        const QString text = share.text.value_or(QString()).trimmed();
        auto* row = new BannerRow({.icon = kit::Icon::share, .text = text.isEmpty() ? l10n.shareTitle() : text,
                                   .textLines = 2, .onClose = cancel(ComposerCancel::share)},
                                  nullptr, parent);
        banner = withPills(row, pills, parent);
      } else {
        // This variant has no control to cancel the whole share; each badge removes its own file.
        banner = withPills(thumbsRow(share.files, in, actions.removeShareFile, actions, parent), pills, parent);
      }
      break;
    }
    case BannerKind::reply: {
      const ChatMessage& m = *t.replyTo;
      MessageSummaryBannerSpec spec;
      spec.icon = kit::Icon::reply;
      spec.accent = QColor::fromRgba(kit::kBrandBlue);
      spec.title = replySenderName(m, in.ports, l10n, in.chatTitle).value_or(QString());
      // Without a summarize port the message's plain text stands in, with no icon or thumbnail set
      // here.
      spec.summary = in.ports.summarize ? in.ports.summarize(m) : MessageChipSummary{.text = m->text};
      spec.trailingName = l10n.close();
      spec.onTrailing = cancel(ComposerCancel::reply);
      banner = new MessageSummaryBanner(std::move(spec), in.thumbFiles, parent);
      break;
    }
    case BannerKind::contact: {
      const PelorinContact& c = *t.shareContact;
      banner = new BannerRow({.icon = kit::Icon::person, .text = c.name, .onClose = cancel(ComposerCancel::contact)},
                             kit::buildAsyncAvatar(parent, c.avatarUrl, c.name, 14), parent);
      break;
    }
    case BannerKind::file: {
      const QString path = *t.attachFile;
      const QString mime = mimeTypeForPath(path);
      if (showsAsTile(mime)) {
        // There is just one file, so its badge cancels the whole target and the path handed to the
        // callback is ignored.
        banner = thumbsRow({path}, in, [a = actions.cancel](const QString&) { if (a) a(ComposerCancel::file); },
                           actions, parent);
      } else {
        // No badge, as the row has its own close button. It is created without a parent; adding it
        // to the row's layout gives it one.
        auto* thumb = new AttachThumbChip(path, mime, in.thumbnails, 40, false);
        banner = new BannerRow({.text = attachFileDocLabel(l10n, path, mime), .onClose = cancel(ComposerCancel::file)},
                               thumb, parent);
      }
      break;
    }
    case BannerKind::location: {
      const PickedLocation loc = *t.attachLocation;
      // With an empty path and no thumbnail cache this tile decodes nothing; the map view set next
      // is its content.
      auto* tile = new AttachThumbChip(QString(), kLocationTileType.toString(), nullptr, 56, true);
      // The map is larger than the tile on purpose of the crop: at 72 px it is shifted to (-12,
      // -2) and the tile shows a 56 px window of it.
      tile->setContent(new kit::LocationMapPreview(loc.latitude, loc.longitude, 15, false, 22, 24),
                       QSize(72, 72), QPointF(0.55, -0.8));
      tile->onRemove = cancel(ComposerCancel::location);
      tile->onTap = [open = actions.openLocation, loc] {
        if (open) open(loc);
      };
      banner = new BannerRow({.text = locationLabel(l10n, loc), .textLines = 2,
                              .extraLine = locationAccuracyLine(l10n, loc.accuracy)},
                             tile, parent);
      break;
    }
    case BannerKind::forward: {
      const ForwardSource& f = *t.forwardSource;
      const ForwardBannerText text = forwardBannerText(f, in.ports, l10n);
      MessageSummaryBannerSpec spec;
      spec.icon = kit::Icon::forward;
      spec.accent = kit::ThemeData::of(parent).colors.primary;
      spec.title = text.title;
      spec.summary = text.summary;
      // Has to follow the assignment of the summary, whose icon and thumbnail are kept while its
      // text gives way to the subtitle.
      spec.summary.text = text.subtitle;
      spec.trailingName = l10n.close();
      spec.onTrailing = cancel(ComposerCancel::forward);
      auto* row = new MessageSummaryBanner(std::move(spec), in.thumbFiles, parent);
      banner = withPills(row, forwardRecipientPills(f, chats), parent);
      break;
    }
  }
  // The name goes on the outermost widget, which is the box around row and pills when there are
  // pills.
  if (banner) banner->setObjectName(QStringLiteral("banner-") + choice.identity);
  return banner;
}

}  // namespace app::composer
