#include "app_ui_kit/panels.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app_ui_kit/motion.h"

namespace kit {

PlaceholderLayout placeholderLayout(qreal maxWidth, qreal maxHeight, qreal reserve, qreal t) {
  (void)maxWidth;
  PlaceholderLayout l;
  l.freeHeight = std::clamp(maxHeight - reserve, 0.0, std::max(0.0, maxHeight));
  l.logo = std::clamp(std::min(l.freeHeight - 2 * t, 288.0), 0.0, l.freeHeight);
  l.gap = std::max(0.0, (l.freeHeight - l.logo) / 2);
  return l;
}

EmptyMainPlaceholder::EmptyMainPlaceholder(QString text, std::optional<qreal> bottomInset)
    : _text(std::move(text)), _bottomInset(bottomInset) {}

namespace {
TextStyle placeholderStyle(const QWidget* c) {
  const ThemeData t = ThemeData::of(c);
  return t.text.labelLarge.withSize(16).withWeight(600).withColor(t.colors.onSurfaceVariant).scaledFor(c);
}
}  // namespace

qreal EmptyMainPlaceholder::measuredTextHeight(qreal width) const {
  return textHeight(_text, placeholderStyle(this), std::max(0.0, width - 48), 3);
}

PlaceholderLayout EmptyMainPlaceholder::currentLayout() const {
  // Half the bottom system inset (none on the desktop) plus 56.
  const qreal reserve = _bottomInset.value_or(56.0);
  return placeholderLayout(width(), height(), reserve, measuredTextHeight(width()));
}

void EmptyMainPlaceholder::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const PlaceholderLayout l = currentLayout();
  const QRectF logo((width() - l.logo) / 2, l.gap, l.logo, l.logo);
  if (l.logo > 0) {
    // The product mark: a speech bubble in the brand colour.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(AppColors::primaryOf(this), 0.16));
    p.drawEllipse(logo);
    paintIcon(p, Icon::chat, logo.adjusted(l.logo * 0.25, l.logo * 0.25, -l.logo * 0.25, -l.logo * 0.25),
              AppColors::primaryOf(this));
  }
  paintText(p, QRectF(24, l.gap + l.logo, width() - 48, l.gap), _text, placeholderStyle(this), Qt::AlignCenter, 3);
}

QWidget* bottomButtonPanel(QWidget* primary, QWidget* secondary, std::optional<QColor> background) {
  auto* panel = new QWidget;
  if (background && background->alpha() > 0) {
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, *background);
    panel->setPalette(pal);
  }
  if (primary && secondary) {
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 0, 12, int(effectiveBottomPadding(0)));
    row->setSpacing(12);
    row->addWidget(secondary, 1);
    row->addWidget(primary, 1);
  } else {
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(primary ? primary : secondary);
  }
  return panel;
}

TopStripHost::TopStripHost(QWidget* child) : _child(child) { child->setParent(this); }

void TopStripHost::setStrip(QWidget* strip) {
  if (strip == _strip) return;
  if (_strip) {
    _leaving = _strip;
  }
  _strip = strip;
  if (_strip) {
    _strip->setParent(this);
    _strip->show();
    _strip->raise();
  }
  const int target = _strip ? _strip->sizeHint().height() : 0;
  animateTo(target);
}

void TopStripHost::animateTo(int target) {
  QPointer<TopStripHost> self(this);
  animate(this, 200, _height, target, QEasingCurve(QEasingCurve::OutQuad), [self](qreal h) {
    if (!self) return;
    self->_height = int(std::lround(h));
    self->resizeEvent(nullptr);
  }, [self] {
    if (self && self->_leaving) self->_leaving->deleteLater();
  });
}

void TopStripHost::resizeEvent(QResizeEvent*) {
  QWidget* shown = _strip ? _strip : _leaving.data();
  if (shown) {
    const int full = shown->sizeHint().height();
    shown->setGeometry(0, _height - full, width(), full);
  }
  _child->setGeometry(0, _height, width(), std::max(0, height() - _height));
}

FileDropHintOverlay::FileDropHintOverlay(QString text, Icon icon, int iconSize)
    : _text(std::move(text)), _icon(icon), _iconSize(iconSize) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FileDropHintOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ThemeData t = ThemeData::of(this);
  p.fillRect(rect(), withAlpha(t.colors.surface, 0.82));
  const qreal th = textHeight(_text, textThemeOf(this).titleMedium, width() - 32, 0);
  const qreal top = (height() - _iconSize - 12 - th) / 2;
  paintIcon(p, _icon, QRectF((width() - _iconSize) / 2.0, top, _iconSize, _iconSize), AppColors::primaryOf(this));
  paintText(p, QRectF(16, top + _iconSize + 12, width() - 32, th), _text, textThemeOf(this).titleMedium, Qt::AlignHCenter, 0);
}

QWidget* contentWidthLimiter(QWidget* child) {
  auto* box = new QWidget;
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  child->setMaximumWidth(640);
  l->addWidget(child, 0, Qt::AlignTop | Qt::AlignHCenter);
  return box;
}

QWidget* androidNavBarSpacer() {
  auto* w = new QWidget;
  w->setFixedHeight(0);
  return w;
}

QPointF symmetricEndFloatFabOffset(QSizeF scaffold, qreal contentBottom, QSizeF fab, qreal minBottomInset) {
  qreal bottom = scaffold.height() - contentBottom;
  bottom = bottom > 0 ? bottom + 16 : std::max(16.0, minBottomInset);
  return QPointF(scaffold.width() - 16 - fab.width(), scaffold.height() - bottom - fab.height());
}

}  // namespace kit
