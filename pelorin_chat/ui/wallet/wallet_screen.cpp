/*
 * Shows the wallet tab: a carousel of balance cards, the notifications, the operation history, and
 * progress and failure pages in the same place. WalletScreen watches the wallet's state while it
 * is shown, and each change goes through rebuild(), which picks the page and hands the data on to
 * the parts. Cards are immutable once built, so a change in what they show means new ones, decided
 * by comparing a key. Taps, pulls and scrolling go the other way, to the notifier or the app
 * controller, and their effect comes back as a new state. Coroutines and queued calls hold the
 * widgets through QPointer, since a card or the screen may be gone before they finish.
 */
#include "ui/wallet/wallet_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/text_exception.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "config/debug_flags.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "ui/home/chat_list_view.h"
#include "ui/home/home_screen.h"
#include "ui/people/qr_screen.h"
#include "ui/wallet/funds_flow_rules.h"
#include "ui/wallet/funds_flow_sheet.h"
#include "ui/wallet/money_actions_menu.h"
#include "ui/wallet/top_up_menu.h"
#include "ui/wallet/wallet_detail_parts.h"
#include "ui/wallet/wallet_lists.h"
#include "ui/wallet/wallet_ui_context.h"

namespace app::wallet {

namespace {

// Doubles as the card colour for a currency without one of its own and as the colour of the active
// carousel dot.
constexpr QRgb kDefaultCardBlue = 0xFF326AFB;
// Replaces the amount in the card's text alone; the chips still act on the purse's real amount.
constexpr double kHugeBalance = 987654321987654.3;
// Distance from the end of the history, in scroll units, at which older operations are asked for.
constexpr int kPagingReach = 200;

// Used both to paint the balance and, in rebuild(), to measure the line height that all cards
// share. Both must go through this function, or the text and the space reserved for it drift apart
// when the text scale changes.
kit::TextStyle balanceStyle(const QWidget* context) {
  kit::TextStyle style;
  style.size = 34;
  style.weight = 700;
  style.color = Qt::white;
  return style.scaledFor(context);
}

// The failure's text as the user reads it ("Exception: " and the server's text for a purse list failure).
QString failureTextOf(std::exception_ptr error) {
  // Rethrowing is how the type behind an exception_ptr is found. TextError must be caught before
  // the catch-all, which would otherwise take it and lose its own wording. A null pointer throws
  // nothing and gives an empty string.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const TextError& e) {
    return e.toString();
  } catch (...) {
    return describeException(std::current_exception());
  }
  return QString();
}

// A dark grey box filling its space with a 75 px progress ring of stroke 6.
class ProgressBox : public QWidget {
 public:
  ProgressBox() {
    setObjectName(QStringLiteral("WalletProgressBox"));
    _spin = new QVariantAnimation(this);
    _spin->setStartValue(0.0);
    _spin->setEndValue(1.0);
    _spin->setDuration(1000);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }

 protected:
  // The animation loops without end, so it runs just while the box is shown; otherwise the hidden
  // stack page would keep ticking behind the wallet's content.
  void showEvent(QShowEvent*) override { _spin->start(); }
  void hideEvent(QHideEvent*) override { _spin->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x42, 0x42, 0x42));
    // The 75 px square is centred, then inset by 3, half the stroke of 6: a stroke centred on the
    // edge of the remaining 69 px square reaches out to 75 again.
    const QRectF ring((width() - 75) / 2.0, (height() - 75) / 2.0, 75, 75);
    kit::paintSpinner(p, ring.adjusted(3, 3, -3, -3), Qt::white, _spin->currentValue().toDouble(), 6);
  }

 private:
  QVariantAnimation* _spin;
};

kit::CompactIconButton* barButton(kit::Icon icon, const QString& tooltip, const QString& name) {
  auto* button = new kit::CompactIconButton(icon);
  button->setToolTip(tooltip);
  button->setObjectName(name);
  return button;
}

}  // namespace

// ---- the balance card ----

BalanceCard::BalanceCard(vcapp::PurseDescExt purse, WalletCurrencyMap currencies, QColor color, bool hidden, bool huge,
                         int lineHeight, QWidget* parent)
    : QWidget(parent), _purse(std::move(purse)), _currencies(std::move(currencies)), _color(color), _lineHeight(lineHeight) {
  setObjectName(QStringLiteral("WalletBalanceCard"));
  _label = purseCurrencyLabel(_purse, _currencies);
  // The text is fixed here and not recomputed when painting. A change of the hidden setting, the
  // huge-balance flag or the currencies therefore needs a new card, which is why all of them are
  // part of the key in rebuild().
  _balance = displayAmount(hidden, huge ? kHugeBalance : _purse.amount) + QLatin1Char(' ') + _label;
  const AppLocalizations t = textsFor(parent ? parent : this);
  const kit::Icon icons[3] = {kit::Icon::arrowUp, kit::Icon::add, kit::Icon::moreHoriz};
  const QString tips[3] = {t.walletTransfer(), t.walletTopUp(), t.tooltipMore()};
  const QString names[3] = {QStringLiteral("WalletCardTransfer"), QStringLiteral("WalletCardTopUp"),
                            QStringLiteral("WalletCardMore")};
  // The taps can start menus that stay open while a new wallet state makes setCards() delete this
  // card. Each callback therefore checks a guarded pointer first, and the transfer callback checks
  // again when the menu finally calls it.
  QPointer<BalanceCard> self(this);
  const std::function<void()> taps[3] = {
      [self] {
        if (!self) return;
        QPointer<BalanceCard> card = self;
        fireAndForget(showWalletTransferMenu(self, self->_label, [card]() -> QCoro::Task<> {
                        if (card) co_await card->transferToContact();
                      }),
                      QStringLiteral("Wallet/transfer"));
      },
      [self] {
        if (self) fireAndForget(showWalletTopUpMenu(self, self->_label, self->_purse), QStringLiteral("Wallet/topUp"));
      },
      [self] {
        if (self) fireAndForget(showPurseDetailSheet(self, self->_currencies, self->_purse), QStringLiteral("Wallet/purse"));
      }};
  for (int i = 0; i < 3; ++i) {
    _chips[i] = new kit::AppActionChip(kit::AppActionChip::Options{.icon = icons[i],
                                                                   .onTap = taps[i],
                                                                   .color = QColor(Qt::white),
                                                                   .tooltip = tips[i],
                                                                   .backgroundColor = QColor(Qt::transparent),
                                                                   .borderColor = QColor(255, 255, 255, 128)});
    _chips[i]->setParent(this);
    _chips[i]->setObjectName(names[i]);
  }
}

QCoro::Task<> BalanceCard::transferToContact() {
  QPointer<BalanceCard> self(this);
  // Label and purse are copied into the coroutine's frame, so they stay valid while a sheet is
  // awaited even if the card is deleted meanwhile. After the first suspension no member may be
  // read without checking self.
  const QString label = _label;
  const vcapp::PurseDescExt purse = _purse;
  // Decided from the state the card was built with.
  if (purseCanTransfer(purse, _currencies)) {
    co_await startFundsTransfer(self, label, purse);
  } else {
    co_await showInsufficientBalanceForTransferSheet(self, label, purse);
  }
}

void BalanceCard::resizeEvent(QResizeEvent*) {
  const Qt::LayoutDirection dir = layoutDirection();
  for (int i = 0; i < 3; ++i) {
    // Chips of 48 px with gaps of 12 start at x = 20, 80 and 140, one margin of 20 below the
    // balance line. The boxes are computed for left-to-right and then mirrored, so the first chip
    // is at the right edge in a right-to-left layout.
    const QRectF box(20 + i * (48 + 12), 20 + _lineHeight + 20, 48, 48);
    _chips[i]->setGeometry(kit::mirroredIn(box, width(), dir).toRect());
  }
}

void BalanceCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(kit::roundedPath(QRectF(rect()), 20), _color);
  // The balance on one line, shrunk to fit the card's width.
  kit::TextStyle style = balanceStyle(this);
  const qreal room = width() - 40;
  // Shrunk until it fits: text widths do not scale exactly with the size.
  for (qreal natural = kit::textWidth(_balance, style); natural > room && style.size > 1;
       natural = kit::textWidth(_balance, style)) {
    // Scales by the ratio, rounds down to a tenth and takes off another 0.1, so that each pass
    // makes the size smaller and the loop ends. With room 300 and a text 400 wide at size 34: 34 *
    // 300 / 400 = 25.5, less 0.1 gives 25.4, which is then measured again. The floor of 1 also
    // ends the loop when the card is narrower than its margins and room is zero or negative.
    style.size = std::max<qreal>(1, std::floor(style.size * room / natural * 10) / 10 - 0.1);
  }
  const Qt::LayoutDirection dir = layoutDirection();
  kit::paintText(p, kit::mirroredIn(QRectF(20, 20, room, _lineHeight), width(), dir), _balance, style,
                 kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
}

// ---- the carousel ----

BalanceCarousel::BalanceCarousel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WalletCarousel"));
  _dotsAnimation = new QVariantAnimation(this);
  _dotsAnimation->setStartValue(0.0);
  _dotsAnimation->setEndValue(1.0);
  _dotsAnimation->setDuration(200);
  connect(_dotsAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _dotsProgress = v.toDouble();
    update();
  });
}

void BalanceCarousel::setCards(QList<BalanceCard*> cards, int lineHeight) {
  // The carousel owns its cards and deletes the old ones at once, so pointers to them must not be
  // kept across this call.
  qDeleteAll(_cards);
  _cards = std::move(cards);
  _lineHeight = lineHeight;
  for (BalanceCard* card : _cards) {
    card->setParent(this);
    card->installEventFilter(this);
    card->show();
  }
  // The page survives a rebuild as far as the new count allows: page 2 of three becomes page 1 of
  // two. This happens without pageChanged. Making _previous equal to _page keeps the dots from
  // fading out a page that may no longer exist.
  _page = std::clamp(_page, 0, std::max(0, int(_cards.size()) - 1));
  _previous = _page;
  setFixedHeight(carouselHeight() + (showsDots() ? 12 : 0));
  place();
}

void BalanceCarousel::setPage(int page) {
  // Clamping here lets the drag and wheel handlers pass _page + 1 or _page - 1 without checking
  // the ends. The drag is cleared even if the page stays the same, so the final place() brings a
  // card that was pulled too little back to rest.
  page = std::clamp(page, 0, std::max(0, int(_cards.size()) - 1));
  _drag = 0;
  if (page != _page) {
    _previous = _page;
    _page = page;
    _dotsProgress = 0;
    _dotsAnimation->stop();
    _dotsAnimation->start();
    emit pageChanged(page);
  }
  place();
}

void BalanceCarousel::place() {
  const int cardHeight = carouselHeight() - 16;
  if (_cards.size() == 1) {
    _cards.first()->setGeometry(12, 8, width() - 24, cardHeight);
    return;
  }
  // With several cards a page takes 90% of the width, so the neighbours peek in. At width 400 a
  // page is 360 and starts at 20; the current card covers 26 to 374 and the next one begins at
  // 386, showing 14 px. Positions are worked out for left-to-right, drag included, and mirrored at
  // the end.
  const qreal pageWidth = width() * 0.9;
  const qreal start = (width() - pageWidth) / 2;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < _cards.size(); ++i) {
    qreal x = start + (i - _page) * pageWidth + _drag;
    if (rtl) x = width() - x - pageWidth;
    _cards[i]->setGeometry(QRectF(x + 6, 8, pageWidth - 12, cardHeight).toRect());
  }
  update();
}

void BalanceCarousel::resizeEvent(QResizeEvent*) { place(); }

QList<std::pair<QRectF, QColor>> BalanceCarousel::dots() const {
  QList<std::pair<QRectF, QColor>> out;
  if (!showsDots()) return out;
  const QColor active = QColor::fromRgba(kDefaultCardBlue);
  const QColor idle = kit::withAlpha(kit::ListColors::secondary(this), 0.3);
  auto mix = [](const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
  };
  QList<qreal> widths;
  QList<QColor> colors;
  qreal total = 0;
  for (int i = 0; i < _cards.size(); ++i) {
    // share is how far a dot is lit. The current page's dot grows as the previous one's shrinks,
    // so their widths add up to a constant and the row does not shift. Going from page 0 to 1 of
    // three at progress 0.25, the widths are 15, 9 and 6. When both indices are equal no dot fades
    // out.
    qreal share = i == _page ? _dotsProgress : (i == _previous && _previous != _page ? 1 - _dotsProgress : 0);
    widths << 6 + 12 * share;
    colors << mix(idle, active, share);
    total += widths.last() + 6;
  }
  // total counts a gap of 6 after the last dot too, so half of it is added back to centre the
  // visible row. With widths 15, 9 and 6 total is 48; at width 400 the row starts at 179 and ends
  // at 221.
  qreal x = (width() - total) / 2 + 3;
  const qreal y = carouselHeight() + 2;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < _cards.size(); ++i) {
    QRectF r(x, y, widths[i], 6);
    if (rtl) r.moveLeft(width() - r.right());
    out.append({r, colors[i]});
    x += widths[i] + 6;
  }
  return out;
}

void BalanceCarousel::paintEvent(QPaintEvent*) {
  if (!showsDots()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (const auto& [rect, color] : dots()) {
    p.setBrush(color);
    p.drawRoundedRect(rect, 3, 3);
  }
}

bool BalanceCarousel::eventFilter(QObject* watched, QEvent* event) {
  // Installed on each card by setCards(), so a drag can begin on the card itself. A single card
  // has nowhere to go and its events pass untouched.
  if (_cards.size() < 2) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) _pressAt = e->globalPosition();
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (!_pressAt) break;
      // Global coordinates are needed because place() moves the card under the pointer, which
      // would shift local ones with every step. Movement below 8 px is left to the card as part of
      // a click; once a drag has begun, smaller distances count as well.
      qreal dx = e->globalPosition().x() - _pressAt->x();
      if (std::abs(dx) < 8 && _drag == 0) break;
      // Bouncing past the first and the last page.
      if ((_page == 0 && dx > 0) || (_page == _cards.size() - 1 && dx < 0)) dx /= 3;
      // _drag is kept in reading direction: a negative value means towards the next page in either
      // layout, and place() mirrors it back to the screen.
      _drag = layoutDirection() == Qt::RightToLeft ? -dx : dx;
      place();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      _pressAt.reset();
      if (_drag == 0) break;
      // A quarter of a page decides: at width 400 that is 90 px, so a drag of -91 goes to the next
      // page and one of -90 falls back. The release is consumed only after a real drag, otherwise
      // the card still gets it.
      const qreal threshold = width() * 0.9 * 0.25;
      const qreal drag = _drag;
      setPage(drag < -threshold ? _page + 1 : drag > threshold ? _page - 1 : _page);
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void BalanceCarousel::wheelEvent(QWheelEvent* e) {
  const int dx = e->angleDelta().x();
  // Just sideways turns change the page; a vertical turn goes on to the base class, so the
  // carousel does not swallow it.
  if (_cards.size() < 2 || dx == 0) {
    QWidget::wheelEvent(e);
    return;
  }
  setPage(dx < 0 ? _page + 1 : _page - 1);
}

// ---- the screen ----

WalletScreen::WalletScreen(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("WalletScreen"));
  // The title spinner and the list must share one controller for a pull on the list to show in the
  // bar. One passed in is used as it is; otherwise the screen makes its own as a child.
  _pull = _options.pull ? _options.pull : new home::PullToTitleController(this);
  const AppLocalizations t = textsFor(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _bar = new home::HomeAppBar;
  _bar->setObjectName(QStringLiteral("WalletAppBar"));
  _spinner = new home::TitlePullSpinner(_pull);
  _bar->setSpinner(_spinner);
  column->addWidget(_bar);
  _stack = new QStackedWidget;
  column->addWidget(_stack, 1);

  _progress = new ProgressBox;
  _stack->addWidget(_progress);

  _failure = new QWidget;
  _failure->setObjectName(QStringLiteral("WalletFailure"));
  {
    auto* v = new QVBoxLayout(_failure);
    v->setContentsMargins(24, 24, 24, 24);
    v->addStretch(1);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("WalletFailureIcon"));
    QPixmap mark(48, 48);
    mark.fill(Qt::transparent);
    {
      QPainter p(&mark);
      p.setRenderHint(QPainter::Antialiasing);
      kit::paintIcon(p, kit::Icon::errorOutline, QRectF(0, 0, 48, 48), QColor::fromRgba(kit::kDangerRed));
    }
    icon->setPixmap(mark);
    icon->setAlignment(Qt::AlignHCenter);
    v->addWidget(icon);
    _failureText = new QLabel;
    _failureText->setObjectName(QStringLiteral("WalletFailureText"));
    _failureText->setAlignment(Qt::AlignHCenter);
    _failureText->setWordWrap(true);
    v->addWidget(_failureText);
    _retry = new kit::AppTextLink(t.retry());
    _retry->setObjectName(QStringLiteral("WalletRetry"));
    auto* retryRow = new QHBoxLayout;
    retryRow->addStretch(1);
    retryRow->addWidget(_retry);
    retryRow->addStretch(1);
    v->addLayout(retryRow);
    v->addStretch(1);
    connect(_retry, &QAbstractButton::clicked, this, [this] {
      if (auto n = notifier()) fireAndForget(n->refresh(), QStringLiteral("Wallet/retry"));
    });
  }
  _stack->addWidget(_failure);

  _content = new QWidget;
  _content->setObjectName(QStringLiteral("WalletContent"));
  {
    auto* v = new QVBoxLayout(_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    _carousel = new BalanceCarousel;
    v->addWidget(_carousel);
    _notifications = new WalletNotificationsSection(this);
    v->addWidget(_notifications);
    _list = new WalletListView;
    _list->setPullController(_pull);
    _list->setTopFade(true);
    v->addWidget(_list, 1);
  }
  _stack->addWidget(_content);

  connect(_list, &WalletListView::scrolled, this, &WalletScreen::onScroll);
  _list->installEventFilter(this);
  connect(_list, &WalletListView::refreshRequested, this,
          [this] { fireAndForget(runPullRefresh(), QStringLiteral("Wallet/pull")); });
  connect(_list, &WalletListView::operationTapped, this, [this](const vcapp::OperationDescEx& operation) {
    const WalletState* value = _watch ? _watch->state().dataOrNull() : nullptr;
    openWalletOperation(this, value ? value->currencies : WalletCurrencyMap{}, operation);
  });

  // These two listeners capture the bare this pointer and are not Qt connections, so nothing
  // removes them automatically; the destructor has to unlisten both ids.
  _busyListener = home::HomeSlots::titleRefreshBusy.listen([this](bool busy) { _spinner->setBusy(busy); });
  _hugeListener = DebugFlags::walletHugeBalance.listen([this](bool) { rebuild(); });
  if (AppController* controller = walletUiContext().controller) {
    // The signal covers the whole app state, so the wallet is rebuilt only if the hidden setting
    // differs from the one shown. The loading indicator setting is cheap and simply passed on each
    // time.
    connect(controller, &AppController::stateChanged, this, [this] {
      const AppController* c = walletUiContext().controller;
      const bool hidden = c && c->data().balanceHidden;
      if (hidden != _hidden) rebuild();
      _spinner->setIndicatorSetting(c && c->data().appBarLoadingIndicator);
    });
    _spinner->setIndicatorSetting(controller->data().appBarLoadingIndicator);
  }
  // rebuild() makes the bar anew only when the hidden setting changes, so the first bar has to be
  // built explicitly here.
  buildBar();
  rebuild();
}

void WalletScreen::setWatching(bool on) {
  if (on == _watch.has_value()) return;
  if (!on) {
    _watch.reset();
    return;
  }
  WalletProvider* provider = walletUiContext().wallet;
  if (!provider) return;
  QPointer<WalletScreen> self(this);
  // The watch is stored before rebuild() is called, because rebuild() reads the state through
  // _watch. A callback run from inside watch() would still find it empty and show the progress
  // page; the explicit call below then picks up the current state. Without a provider the screen
  // stays unwatched and keeps loading.
  _watch.emplace(provider->watch([self](const WalletAsyncState&) {
    if (self) self->rebuild();
  }));
  rebuild();
}

WalletScreen::~WalletScreen() {
  home::HomeSlots::titleRefreshBusy.unlisten(_busyListener);
  DebugFlags::walletHugeBalance.unlisten(_hugeListener);
  // The list is a child and is destroyed by the QWidget destructor, when this class's members are
  // already gone. Cutting its connections first keeps a late signal from reaching them.
  disconnect(_list, nullptr, this, nullptr);
  // Hide events sent from the base destructor no longer reach the override in this class, so the
  // selected flag is cleared here as well.
  if (_options.homeTab) walletTabSelected().set(false);
}

std::shared_ptr<WalletNotifier> WalletScreen::notifier() const {
  // Returns an owning pointer, so a caller that holds it across an await keeps the notifier alive
  // even if the screen is hidden and drops its watch. It is null while nothing is watched, which
  // callers must check.
  return _watch ? std::shared_ptr<WalletNotifier>(_watch->notifier().shared_from_this()) : nullptr;
}

void WalletScreen::buildBar() {
  const AppLocalizations t = textsFor(this);
  _bar->setTitle(t.wallet());
  // Back needs an action, and the optional condition must agree. The answer is remembered so that
  // showEvent() can tell when it has changed and the bar is out of date.
  _backShown = _options.back && (!_options.backShown || _options.backShown());
  if (_backShown) {
    auto* back = barButton(kit::Icon::arrowBack, t.back(), QStringLiteral("WalletBack"));
    connect(back, &QAbstractButton::clicked, this, [this] {
      if (_options.back) _options.back();
    });
    _bar->setLeading(back);
  } else {
    _bar->setLeading(nullptr);
  }
  _eye = barButton(_hidden ? kit::Icon::visibilityOff : kit::Icon::visibility,
                   _hidden ? t.walletShowBalance() : t.walletHideBalance(), QStringLiteral("WalletVisibility"));
  connect(_eye, &QAbstractButton::clicked, this, [] {
    if (AppController* controller = walletUiContext().controller) {
      // Nothing is redrawn here. The icon follows when the controller's stateChanged leads to
      // rebuild(), which updates _hidden and then builds the bar from it.
      fireAndForget(controller->setBalanceHidden(!controller->data().balanceHidden), QStringLiteral("Wallet/hide"));
    }
  });
  _qr = barButton(kit::Icon::camera, t.scanQr(), QStringLiteral("WalletScanQr"));
  connect(_qr, &QAbstractButton::clicked, this, &WalletScreen::openQrScanner);
  _more = barButton(kit::Icon::moreVert, QString(), QStringLiteral("WalletMore"));
  // The slot carries a counter, so each press sets a value different from the one before.
  connect(_more, &QAbstractButton::clicked, this,
          [] { home::HomeSlots::appMenuRequest.set(home::HomeSlots::appMenuRequest.value() + 1); });
  _bar->setActions({_eye, _qr, _more});
}

QString WalletScreen::failureText() const { return _failureText->text(); }

void WalletScreen::showBody(Body body) {
  _body = body;
  // Empty and content share one stack page and differ in _body and in what rebuild() puts on that
  // page.
  _stack->setCurrentWidget(body == Body::loading ? _progress : body == Body::failure ? _failure : _content);
}

void WalletScreen::rebuild() {
  const AppController* controller = walletUiContext().controller;
  const bool hidden = controller && controller->data().balanceHidden;
  if (hidden != _hidden) {
    // Must be set before buildBar(), which chooses the eye icon and its tooltip from it.
    _hidden = hidden;
    buildBar();
  }
  if (!_watch) {
    showBody(Body::loading);
    scheduleReport();
    return;
  }
  const WalletAsyncState& state = _watch->state();
  if (state.isLoading()) {
    showBody(Body::loading);
    scheduleReport();
    return;
  }
  if (state.hasError()) {
    _failureText->setText(failureTextOf(state.error()));
    showBody(Body::failure);
    scheduleReport();
    return;
  }
  // The data may be dereferenced only because the unwatched, loading and error cases have all
  // returned above; keep them first.
  const WalletState& value = *state.dataOrNull();
  const AppLocalizations t = textsFor(this);
  const bool empty = value.purses.isEmpty() && value.operations.isEmpty();
  showBody(empty ? Body::empty : Body::content);
  // Measured on one digit and rounded up, so a height of 41.3 becomes 42 and is not clipped. All
  // cards use this one value, even where a long balance is painted smaller.
  _lineHeight = int(std::ceil(kit::textHeight(QStringLiteral("0"), balanceStyle(this), 1000)));
  const CardsKey key{value.purses, value.currencies, value.purseArt, hidden, DebugFlags::walletHugeBalance.value(),
                     _lineHeight};
  // rebuild() also runs for changes that do not touch the cards, such as more history arriving.
  // Replacing them then would delete the card under an open menu or a drag, so it is done only if
  // something in the key differs. Whatever a card starts to show must be added to the key.
  if (key != _cardsKey) {
    _cardsKey = key;
    QList<BalanceCard*> cards;
    for (const vcapp::PurseDescExt& purse : value.purses) {
      const std::optional<WalletColor> argb = purseBackgroundColor(purse.currency, value.purseArt);
      cards << new BalanceCard(purse, value.currencies, QColor::fromRgba(argb.value_or(kDefaultCardBlue)), hidden,
                               key.huge, _lineHeight, this);
    }
    _carousel->setCards(cards, _lineHeight);
  }
  _carousel->setVisible(!empty && !value.purses.isEmpty());
  // An empty wallet clears the notifications too, whatever the state holds for them. With
  // operations but no purses the body counts as content, and just the carousel is hidden.
  _notifications->setState(empty ? WalletState{} : value);
  _list->setPlaceholder(empty ? t.walletEmpty() : t.walletNoOperations());
  _list->setTopFade(!value.operations.isEmpty());
  _list->setOperationGroups(groupWalletOperationsByDate(this, value.operations), value.currencies, hidden,
                            value.loadingMore);
  scheduleReport();
}

void WalletScreen::scheduleReport() {
  QPointer<WalletScreen> self(this);
  // After the layout has placed the list.
  QMetaObject::invokeMethod(this, [self] {
    if (self) self->reportShown();
  }, Qt::QueuedConnection);
}

void WalletScreen::reportShown() {
  QString tiles;
  // On the loading and failure pages the section still holds the tiles of an earlier state, so
  // they are left out of the line.
  if (_body == Body::content || _body == Body::empty) {
    for (WalletNotificationsSection::TileKind kind : _notifications->tiles()) {
      // Indexed by TileKind, so the order has to match that enum. One unpaid invoice and three
      // unread incoming operations read as "invoices:1,income:3".
      static const char* const names[] = {"invoices", "income", "expense"};
      if (!tiles.isEmpty()) tiles += QLatin1Char(',');
      tiles += QLatin1String(names[int(kind)]) + QLatin1Char(':') + QString::number(_notifications->countOf(kind));
    }
  }
  const QRect list(_list->mapTo(window(), QPoint(0, 0)), _list->size());
  const QString line = QStringLiteral("body=%1 cards=%2 tiles=%3 history=%4 list=%5,%6,%7x%8")
                           .arg(int(_body))
                           .arg(_carousel->isVisibleTo(this) ? _carousel->cards().size() : 0)
                           .arg(tiles.isEmpty() ? QStringLiteral("none") : tiles)
                           .arg(_list->shownIds().size())
                           .arg(list.x())
                           .arg(list.y())
                           .arg(list.width())
                           .arg(list.height());
  // What the tab shows, once per change, for the program's tests and diagnostics.
  if (line == _shownLine) return;
  _shownLine = line;
  qInfo().noquote() << "[WalletScreen] shown" << line;
}

void WalletScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  scheduleReport();
}

bool WalletScreen::eventFilter(QObject* watched, QEvent* event) {
  // The history moved (the notifications came or went): where it is now.
  if (watched == _list && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) scheduleReport();
  return QWidget::eventFilter(watched, event);
}

void WalletScreen::onScroll() {
  const QScrollBar* bar = _list->verticalScrollBar();
  // With a largest offset of 1000, loading starts from 800. A list too short to scroll has offset
  // 0 and a limit of -200, so any drag or wheel step on it asks for older operations.
  if (bar->value() < _list->maxOffset() - kPagingReach) return;
  if (auto n = notifier()) fireAndForget(n->loadOlderOperations(), QStringLiteral("Wallet/older"));
}

QCoro::Task<> WalletScreen::runPullRefresh() {
  QPointer<WalletScreen> self(this);
  std::function<QCoro::Task<>()> action = _options.pullRefresh;
  if (!action) {
    // A coroutine lambda reads its captures from the function object and not from its own frame,
    // so action has to live in this frame until run() has finished. The notifier is looked up when
    // the action runs, and n keeps it alive during the refresh.
    action = [self]() -> QCoro::Task<> {
      std::shared_ptr<WalletNotifier> n = self ? self->notifier() : nullptr;
      if (n) co_await n->refresh();
    };
  }
  co_await _pull->run(action);
}

void WalletScreen::openQrScanner() {
  people::openQrScreen(this, people::closeThenOpenUserSheet(this));
}

void WalletScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kit::ListColors::background(this));
}

// The wallet is watched while the screen is shown: a tab left (or a home page
// never shown, as the wide layout's) lets the state holder go when nothing else
// watches it, and the next showing builds it again from the cached document.
// A window minimised or covered keeps it.
void WalletScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (_options.backShown && _options.backShown() != _backShown) buildBar();
  setWatching(true);
  if (_options.homeTab) walletTabSelected().set(true);
}

void WalletScreen::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // A spontaneous hide comes from the window system, as when the window is minimised; the tab
  // itself is still the chosen one, so neither the watch nor the selected flag changes.
  if (e->spontaneous()) return;
  setWatching(false);
  if (_options.homeTab) walletTabSelected().set(false);
}

void WalletScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange || e->type() == QEvent::LayoutDirectionChange) {
    // The cards take their tooltips from the language when they are built, and the key knows
    // nothing of language or direction. Clearing it first makes the comparison in rebuild() fail,
    // so new cards are made.
    _cardsKey.reset();
    buildBar();
    rebuild();
  }
}

}  // namespace app::wallet
