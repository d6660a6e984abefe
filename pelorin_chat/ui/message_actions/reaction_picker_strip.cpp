/*
 * Shows a row of emoji pills with a "+" at the end and reports the picked emoji through a
 * callback. The strip starts with the defaults and swaps in the recent emoji once the coroutine
 * started by its constructor has them. Measuring, painting and tapping share the same pill
 * geometry, so an index means the same pill in each. Both coroutines can outlive the widget and
 * check a QPointer after waiting. The loading, storing and full choice come from the slots of one
 * shared ReactionEmojiServices, each of which may be empty.
 */
#include "ui/message_actions/reaction_picker_strip.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"

namespace app {

namespace {

constexpr qreal kMargin = 8, kGap = 8, kLineGap = 4, kVertical = 6, kPillShadow = 4;

QCoro::Task<QStringList> noRecentEmojis() { co_return QStringList(); }

// A short list of common emoji in a sheet, until the full emoji choice exists.
const QStringList& commonEmojis() {
  static const QStringList list = {
      QStringLiteral("❤️"), QStringLiteral("🔥"), QStringLiteral("😂"), QStringLiteral("👍"), QStringLiteral("😮"),
      QStringLiteral("😢"), QStringLiteral("🙏"), QStringLiteral("👎"), QStringLiteral("🎉"), QStringLiteral("😍"),
      QStringLiteral("🤔"), QStringLiteral("👏"), QStringLiteral("😁"), QStringLiteral("😡"), QStringLiteral("💯"),
      QStringLiteral("🤝"), QStringLiteral("👀"), QStringLiteral("✅"), QStringLiteral("😎"), QStringLiteral("🥳"),
      QStringLiteral("😴"), QStringLiteral("🤣"), QStringLiteral("💪"), QStringLiteral("🙌")};
  return list;
}

QCoro::Task<std::optional<QString>> pickFromCommonEmojis(QWidget* context) {
  // The sheet's route carries the result: a button closes it with its emoji, and the coroutine
  // below waits for that value.
  kit::Route* route = kit::openAppBottomSheet(context, [](QWidget*) -> QWidget* {
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(16, 16, 16, 16);
    const QStringList& list = commonEmojis();
    for (int i = 0; i < list.size(); ++i) {
      auto* b = new QToolButton;
      b->setText(list[i]);
      b->setAutoRaise(true);
      b->setFixedSize(44, 44);
      QFont f = b->font();
      f.setPixelSize(24);
      b->setFont(f);
      QObject::connect(b, &QToolButton::clicked, b, [b, emoji = list[i]] { kit::closeRoute(b, QVariant(emoji)); });
      layout->addWidget(b, i / 8, i % 8);
    }
    return grid;
  });
  auto picking = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> picked = co_await picking;
  co_return picked;
}

}  // namespace

ReactionEmojiServices& ReactionEmojiServices::instance() {
  static ReactionEmojiServices services;
  return services;
}

const QStringList& ReactionPickerStrip::defaultEmojis() {
  static const QStringList list = {QStringLiteral("❤️"), QStringLiteral("🔥"), QStringLiteral("😂"), QStringLiteral("👍"),
                                   QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("🙏")};
  return list;
}

// Recent 👍 👍 🎉 gives 👍 🎉 ❤️ 🔥 😂 😮 😢: the repeat is dropped, the default 👍 is already taken, and 🙏
// no longer fits in the seven.
QStringList ReactionPickerStrip::emojisFor(const QStringList& recent) {
  QStringList out;
  for (const QString& e : recent) {
    if (out.size() >= kMaxEmojis) break;
    if (!out.contains(e)) out.append(e);
  }
  for (const QString& e : defaultEmojis()) {
    if (out.size() >= kMaxEmojis) break;
    if (!out.contains(e)) out.append(e);
  }
  return out;
}

int ReactionPickerStrip::pillCountFor(qreal width, qreal pill, int available) {
  const qreal inner = width - 2 * kMargin;
  if (inner <= 0) return 0;
  // Adding one gap to the inner width lets every pill count as pill plus gap, and the final 1 is
  // the place of the "+". Width 344 with pills of 40 leaves 328 inside: 336 / 48 = 7 places, so 6
  // emoji. A width too small for even the "+" gives -1, which the clamp turns into 0.
  const int n = int(std::floor((inner + kGap) / (pill + kGap))) - 1;
  return std::clamp(n, 0, available);
}

ReactionPickerStrip::ReactionPickerStrip(std::function<void(const QString&)> onPick, std::optional<QString> selected,
                                         QWidget* parent)
    : QWidget(parent), _onPick(std::move(onPick)), _selected(std::move(selected)), _emojis(defaultEmojis()) {
  setCursor(Qt::PointingHandCursor);
  fireAndForget(loadRecent(), QStringLiteral("ReactionPickerStrip/load"));
}

QCoro::Task<> ReactionPickerStrip::loadRecent() {
  QPointer<ReactionPickerStrip> self(this);
  const auto& load = ReactionEmojiServices::instance().loadRecent;
  auto loading = load ? load() : noRecentEmojis();
  const QStringList recent = co_await loading;
  // The strip may have been destroyed during the wait; no member may be touched before this check.
  if (!self) co_return;
  _emojis = emojisFor(recent);
  // The number of emoji can change the size hint, so the layout has to ask again, not just
  // repaint.
  updateGeometry();
  update();
  emit emojisLoaded();
}

void ReactionPickerStrip::setTextScale(qreal scale) {
  // The pill size follows the scale, so both the size hint and the pill places change with it.
  _textScale = scale;
  updateGeometry();
  update();
}

QList<QRectF> ReactionPickerStrip::pillRectsFor(qreal width) const {
  const qreal p = pillSize();
  const int n = pillCountFor(width, p, int(_emojis.size()));
  QList<QRectF> out;
  qreal x = kMargin, y = kVertical;
  // Runs to n inclusive: the extra rectangle is the "+". The result therefore has at least one
  // entry, even at width 0, and heightForWidth can take the last one.
  for (int i = 0; i <= n; ++i) {
    if (x > kMargin && x + p > width - kMargin) {
      x = kMargin;
      y += p + kLineGap;
    }
    out.append(QRectF(x, y, p, p));
    x += p + kGap;
  }
  return out;
}

QList<QRectF> ReactionPickerStrip::pillRects() const { return pillRectsFor(width()); }

QStringList ReactionPickerStrip::shownEmojis() const {
  return _emojis.mid(0, pillCountFor(width(), pillSize(), int(_emojis.size())));
}

QSize ReactionPickerStrip::sizeHint() const {
  const qreal p = pillSize();
  // Room for all emoji and the "+" on one line: seven emoji at scale 1 need 16 + 8 * 40 + 7 * 8 =
  // 392, and pillCountFor gives back 7 for that width.
  const qreal w = 2 * kMargin + (_emojis.size() + 1) * p + _emojis.size() * kGap;
  return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

int ReactionPickerStrip::heightForWidth(int w) const {
  const QList<QRectF> rects = pillRectsFor(w);
  return int(std::ceil(rects.last().bottom() + kVertical));
}

void ReactionPickerStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData t = kit::ThemeData::of(this);
  const QList<QRectF> rects = pillRects();
  const QColor selectedFill = kit::withAlpha(t.colors.primary, t.isDark() ? 0.35 : 0.18);
  const QFont emojiFont = kit::emojiFont(22);
  for (int i = 0; i < rects.size(); ++i) {
    const QRectF& r = rects[i];
    // The last rectangle has no emoji behind it, so the "+" must be told apart before _emojis is
    // indexed.
    const bool plus = i == rects.size() - 1;
    if (!plus && _selected && *_selected == _emojis[i]) {
      p.setPen(Qt::NoPen);
      p.setBrush(selectedFill);
      p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    if (plus) {
      kit::paintIcon(p, kit::Icon::add, QRectF(r.center() - QPointF(11, 11), QSizeF(22, 22)), t.colors.onSurfaceVariant);
      continue;
    }
    p.setFont(emojiFont);
    p.setPen(t.colors.onSurface);
    p.drawText(r, Qt::AlignCenter, _emojis[i]);
  }
}

void ReactionPickerStrip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QList<QRectF> rects = pillRects();
  for (int i = 0; i < rects.size(); ++i) {
    // A release in the gap between pills or in the margin does nothing.
    if (rects[i].contains(e->position())) {
      tapPill(i);
      return;
    }
  }
}

void ReactionPickerStrip::tapPill(int index) {
  const QStringList shown = shownEmojis();
  // An index equal to the number of shown emoji is valid and means the "+".
  if (index < 0 || index > shown.size()) return;
  if (index == shown.size()) {
    fireAndForget(openPicker(), QStringLiteral("ReactionPickerStrip/picker"));
    return;
  }
  pickEmoji(shown[index]);
}

void ReactionPickerStrip::pickEmoji(const QString& emoji) {
  // Tapping the selected emoji again leaves the recent list as it is, but onPick still hears of
  // it, so the host can tell the repeated tap.
  if (!_selected || *_selected != emoji) {
    if (const auto& push = ReactionEmojiServices::instance().pushRecent) push(emoji);
  }
  if (_onPick) _onPick(emoji);
}

QCoro::Task<> ReactionPickerStrip::openPicker() {
  QPointer<ReactionPickerStrip> self(this);
  const auto& pick = ReactionEmojiServices::instance().pickEmoji;
  auto picking = pick ? pick(this) : pickFromCommonEmojis(this);
  const std::optional<QString> picked = co_await picking;
  // Nothing is reported when the strip is gone or the choice ended without an emoji.
  if (!self || !picked || picked->isEmpty()) co_return;
  if (_onPick) _onPick(*picked);
}

ReactionPickerPill::ReactionPickerPill(qreal radius, std::function<void(const QString&)> onPick,
                                       std::optional<QString> selected, QWidget* parent)
    : QWidget(parent), _radius(radius), _strip(new ReactionPickerStrip(std::move(onPick), std::move(selected), this)) {
  // The card's size hint is built from the strip's, so a change in the strip has to be passed on
  // to the card's own layout.
  connect(_strip, &ReactionPickerStrip::emojisLoaded, this, [this] { updateGeometry(); });
}

QSize ReactionPickerPill::sizeHint() const {
  const QSize s = _strip->sizeHint();
  return QSize(s.width() + 2 * int(kPillShadow), s.height() + 2 * int(kPillShadow));
}

int ReactionPickerPill::heightForWidth(int w) const {
  // The strip is asked about the width it will really get, without the 4 pixels of shadow on each
  // side. A strip 52 high makes a card of 60.
  return _strip->heightForWidth(w - 2 * int(kPillShadow)) + 2 * int(kPillShadow);
}

void ReactionPickerPill::resizeEvent(QResizeEvent*) {
  _strip->setGeometry(rect().adjusted(int(kPillShadow), int(kPillShadow), -int(kPillShadow), -int(kPillShadow)));
}

void ReactionPickerPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData t = kit::ThemeData::of(this);
  // The card is painted only behind the strip's rectangle, which leaves the border around it for
  // the shadow. The strip is a child and paints on top.
  kit::paintSurface(p, QRectF(_strip->geometry()), _radius, t.colors.surface, 6);
}

// The pill is made without a parent, so the caller has to give it one or delete it.
QWidget* makeMessageMenuReactionPill(std::optional<QString> selected, std::function<void(const QString&)> onPick) {
  return new ReactionPickerPill(14, std::move(onPick), std::move(selected));
}

}  // namespace app
