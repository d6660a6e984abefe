/*
 * Frames authentication pages: where there is room the page sits in a centred rounded card over an
 * optional background, otherwise it fills the widget. AuthScaffold chooses between the two in
 * relayout(), on show and on resize. A dynamic property marks widgets whose descendants are
 * already framed, so a scaffold nested inside one does not draw a second card. AuthFlowHost puts a
 * whole navigator into one scaffold and registers itself as the shown host, through which the
 * static maybePop() finds that navigator.
 */
#include "app_ui_kit/auth_frame.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace kit {

namespace {
constexpr const char* kEmbeddedProperty = "_kitAuthEmbedded";
constexpr qreal kCardWidth = 480;
constexpr qreal kCardMaxHeight = 720;
constexpr qreal kCardRadius = 14;
constexpr qreal kBrandMaxWidth = 640;
constexpr qreal kLogoWidth = 180;

// The page's scaffold colour inside the frame.
QColor pageColor(const QWidget* context) { return ListColors::background(context); }

// An invalid surfaceContainerLow means the theme leaves it unset, and the plain surface colour
// stands in.
QColor sheetColor(const QWidget* context) {
  const ColorScheme& c = ThemeData::of(context).colors;
  return c.surfaceContainerLow.isValid() ? c.surfaceContainerLow : c.surface;
}

// The card: the sheet surface with its shadow; the page inside is clipped to
// the rounded corners.
class AuthCard : public QWidget {
 public:
  explicit AuthCard(QWidget* parent) : QWidget(parent) {
    // The page becomes a child of the card, so a scaffold inside that page sees this mark and
    // fills its space. The scaffold that owns the card is its parent and is not affected.
    markAuthEmbedded(this);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  // Room around the surface for the shadow. relayout() adds this margin to the card's geometry and
  // cardGeometry() takes it off again, so all of them must use the same value.
  static constexpr int kShadowMargin = 16;
  QRect surfaceRect() const { return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintSurface(p, QRectF(surfaceRect()), kCardRadius, sheetColor(this), 6);
  }
};

}  // namespace

// Leaves 48 px free in tall windows, but in low ones takes up to 85% of the window. A height of
// 800 without insets gives 752, capped at 720; 600 gives 552; 300 gives 255, because 0.85 × 300
// exceeds 252. Insets larger than the window end at 0 instead of a negative height.
QSizeF authCardSize(qreal windowHeight, qreal topInset, qreal bottomInset) {
  const qreal avail = windowHeight - topInset - bottomInset;
  const qreal height = qMax(avail - 48, qMin(0.85 * windowHeight, avail));
  return QSizeF(kCardWidth, qBound<qreal>(0, height, kCardMaxHeight));
}

void markAuthEmbedded(QWidget* scope) { scope->setProperty(kEmbeddedProperty, true); }

bool isAuthEmbedded(const QWidget* context) {
  // Starts at the parent, so a widget's own mark does not make it embedded. A null context gives
  // false.
  for (const QWidget* w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (w->property(kEmbeddedProperty).toBool()) return true;
  }
  return false;
}

// ---- compact app bar --------------------------------------------------------

CompactAppBar::CompactAppBar(QString title, QWidget* leading, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _leading(leading) {
  setObjectName(QStringLiteral("CompactAppBar"));
  setFixedHeight(48);
  if (_leading) _leading->setParent(this);
}

void CompactAppBar::resizeEvent(QResizeEvent*) {
  if (!_leading) return;
  const QSize s = _leading->sizeHint();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // In a bar 200 wide a leading widget of 40 lies at x = 4, or at 200 − 4 − 40 = 156 from right to
  // left.
  const int x = rtl ? width() - 4 - s.width() : 4;
  _leading->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
}

void CompactAppBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TextStyle style = textThemeOf(this).titleMedium;
  if (!style.color.isValid()) style.color = ThemeData::of(this).colors.onSurface;
  // With a leading widget of 40 the title starts at 48, which is 4 px past the widget's end at 44.
  // paintEvent() and resizeEvent() both rely on the size hint, so their offsets belong together.
  const int lead = _leading ? _leading->sizeHint().width() + 8 : 16;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF box = rtl ? QRectF(16, 0, width() - lead - 16, height()) : QRectF(lead, 0, width() - lead - 16, height());
  paintText(p, box, _title, style, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// ---- scaffold ----------------------------------------------------------------

AuthScaffold::AuthScaffold(QWidget* page, QWidget* background, QWidget* parent)
    : QWidget(parent), _page(page), _background(background), _card(new AuthCard(this)) {
  setObjectName(QStringLiteral("AuthScaffold"));
  if (_background) {
    _background->setParent(this);
    // Keeps the background below the card and the page in the stacking order.
    _background->lower();
  }
  _card->hide();
  _page->setParent(this);
  // The page fills itself with its palette's Window colour, which relayout() sets from the theme.
  _page->setAutoFillBackground(true);
}

void AuthScaffold::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Laid out again on show because the embedding marks and the theme are looked up through the
  // ancestors, which may have changed since the last resize.
  relayout();
}

void AuthScaffold::resizeEvent(QResizeEvent*) { relayout(); }

// The visible surface without its shadow margin, or an empty rectangle while the page fills the
// scaffold.
QRect AuthScaffold::cardGeometry() const {
  if (!_cardShown) return {};
  const int m = AuthCard::kShadowMargin;
  return _card->geometry().adjusted(m, m, -m, -m);
}

void AuthScaffold::relayout() {
  const bool card = !isAuthEmbedded(this) && twoPaneLayoutForWidth(width());
  QPalette palette = _page->palette();
  palette.setColor(QPalette::Window, pageColor(this));
  _page->setPalette(palette);
  if (card) {
    const QSizeF size = authCardSize(height());
    const int m = AuthCard::kShadowMargin;
    // A scaffold of 1000 × 800 with a card of 480 × 720 puts the surface at (260, 40); the card
    // widget itself then starts 16 px further out, at (244, 24).
    const QRect surface(int((width() - size.width()) / 2), int((height() - size.height()) / 2), int(size.width()),
                        int(size.height()));
    _card->setGeometry(surface.adjusted(-m, -m, m, m));
    // Moving a widget to another parent hides it, which is why both branches call show() on the
    // page. Comparing first leaves the page in place on an ordinary resize.
    if (_page->parentWidget() != _card) _page->setParent(_card);
    _page->setGeometry(QRect(QPoint(m, m), surface.size()));
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(surface.size())), kCardRadius, kCardRadius);
    // Rounded corners painted by the card would not clip a child widget, so the page gets a mask.
    // It is in the page's own coordinates and must be rebuilt whenever the size changes.
    _page->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    if (_background) {
      _background->setGeometry(rect());
      _background->show();
    }
    _card->show();
    _page->show();
  } else {
    if (_page->parentWidget() != this) _page->setParent(this);
    // Without this the full-size page would stay cut to the card's last shape.
    _page->clearMask();
    _page->setGeometry(rect());
    _page->show();
    _card->hide();
    if (_background) _background->hide();
  }
  _cardShown = card;
}

void AuthScaffold::paintEvent(QPaintEvent*) {
  // The background covers the whole scaffold while the card is shown, so filling beneath it would
  // be wasted.
  if (_cardShown && _background) return;
  QPainter p(this);
  p.fillRect(rect(), pageColor(this));
}

// ---- brand body ----------------------------------------------------------------

AuthBrandBody::AuthBrandBody(QString title, LogoPainter logo, QWidget* bottom, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _logo(std::move(logo)), _bottom(bottom) {
  setObjectName(QStringLiteral("AuthBrandBody"));
  if (_bottom) _bottom->setParent(this);
}

qreal AuthBrandBody::titleBottom() const {
  if (_title.isEmpty()) return 0;
  const TextStyle style = textThemeOf(this).titleLarge;
  const qreal size = 2 * (style.size > 0 ? style.size : 22);
  // 48 px of space above the title plus its height at twice the titleLarge size, 44 when the theme
  // gives no size. paintEvent() builds the same style, and the two must agree or the title is
  // drawn into a box of the wrong height.
  return 48 + textHeight(_title, style.withWeight(700).withSize(size), width());
}

// The bottom's width and height: as wide as the body allows (at most the
// brand width), as tall as its content is at that width (wrapped text).
QSize AuthBrandBody::bottomSize() const {
  if (!_bottom) return {};
  const qreal w = qMin(kBrandMaxWidth, qreal(width()));
  const QSize hint = _bottom->sizeHint();
  // A body 800 wide gives 640 and one 400 wide gives 400.
  const int bw = int(qMin<qreal>(w, qMax(hint.width(), int(w))));
  return {bw, _bottom->hasHeightForWidth() ? _bottom->heightForWidth(bw) : hint.height()};
}

// From the bottom's laid-out height: asking a wrapped rich-text label for its
// height lays its document out again and repaints it, so painting that asked
// would never stop.
QRectF AuthBrandBody::logoRect() const {
  const qreal top = titleBottom();
  const qreal bottomHeight = _bottom ? _bottom->height() : 0;
  // The 12 px is the gap that resizeEvent() leaves below the bottom widget. A body 412 high with
  // no title and a bottom of 300 leaves 100, so the logo is 90 px square with 5 px above and
  // below. With no room left the side is 0, never negative.
  const qreal avail = qMax<qreal>(0, height() - top - bottomHeight - 12);
  const qreal side = qMin(kLogoWidth, avail * 0.9);
  return QRectF((width() - side) / 2, top + (avail - side) / 2, side, side);
}

void AuthBrandBody::resizeEvent(QResizeEvent*) {
  if (!_bottom) return;
  const QSize size = bottomSize();
  _bottom->setGeometry(int((width() - size.width()) / 2), height() - 12 - size.height(), size.width(), size.height());
}

void AuthBrandBody::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!_title.isEmpty()) {
    const TextStyle base = textThemeOf(this).titleLarge;
    TextStyle style = base.withWeight(700).withSize(2 * (base.size > 0 ? base.size : 22));
    if (!style.color.isValid()) style.color = ThemeData::of(this).colors.onSurface;
    paintText(p, QRectF(0, 48, width(), titleBottom() - 48), _title, style, Qt::AlignHCenter | Qt::AlignTop);
  }
  if (_logo) _logo(p, logoRect());
}

// ---- PIN pad scaffold ------------------------------------------------------------

namespace {

// Builds the page with its brand body and hands the panel back through the pad reference. With an
// app bar the brand body gets an empty title and so reserves no space for one.
QWidget* pinPage(PinPadScaffoldOptions& options, PinPadPanel*& pad) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("PinPadPage"));
  pad = new PinPadPanel(options.pad);
  auto* body = new AuthBrandBody(options.appBar ? QString() : options.title, options.logo, pad, page);
  QWidget* bar = options.appBar;
  if (bar) bar->setParent(page);
  // The page lays out its bar and body by hand: a filter keeps them sized.
  struct Layout : QObject {
    QWidget* page;
    QWidget* bar;
    QWidget* body;
    Layout(QWidget* p, QWidget* b, QWidget* y) : QObject(p), page(p), bar(b), body(y) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched == page && event->type() == QEvent::Resize) {
        // A bar with a hint of 48 takes the top 48 px and the body gets the rest; without a bar
        // the body fills the page.
        const int top = bar ? bar->sizeHint().height() : 0;
        if (bar) bar->setGeometry(0, 0, page->width(), top);
        body->setGeometry(0, top, page->width(), page->height() - top);
      }
      return false;
    }
  };
  // The filter is a child of the page and is deleted with it.
  page->installEventFilter(new Layout(page, bar, body));
  return page;
}

}  // namespace

PinPadScaffold::PinPadScaffold(PinPadScaffoldOptions options, QWidget* parent)
    : AuthScaffold(pinPage(options, _pad), options.background, parent) {
  setObjectName(QStringLiteral("PinPadScaffold"));
}

// ---- flow host ----------------------------------------------------------------

namespace {
// The host built last. A QPointer, so it reads as null once that host is destroyed.
QPointer<AuthFlowHost>& shownHost() {
  static QPointer<AuthFlowHost> host;
  return host;
}
}  // namespace

AuthFlowHost::AuthFlowHost(PageBuilder home, QWidget* background, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AuthFlowHost"));
  auto* scope = new QWidget;
  // Pages pushed into the navigator descend from this marked widget, so their own scaffolds fill
  // it. The scaffold created below is outside it and still draws the card.
  markAuthEmbedded(scope);
  _navigator = new Navigator(scope);
  struct Fill : QObject {
    QWidget* scope;
    Navigator* nav;
    Fill(QWidget* s, Navigator* n) : QObject(s), scope(s), nav(n) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched == scope && event->type() == QEvent::Resize) nav->setGeometry(scope->rect());
      return false;
    }
  };
  scope->installEventFilter(new Fill(scope, _navigator));
  _navigator->push(new PageRoute(std::move(home)));
  _scaffold = new AuthScaffold(scope, background, this);
  shownHost() = this;
}

AuthFlowHost::~AuthFlowHost() {
  // A newer host may have registered in the meantime, and its entry must stay.
  if (shownHost() == this) shownHost() = nullptr;
}

void AuthFlowHost::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

AuthFlowHost* AuthFlowHost::shown() { return shownHost(); }

bool AuthFlowHost::maybePop() {
  AuthFlowHost* host = shownHost();
  // False tells the caller that nothing was popped, either because no host exists or because the
  // navigator has nothing to go back to.
  if (!host || !host->_navigator->canPop()) return false;
  return host->_navigator->maybePop();
}

}  // namespace kit
