/*
 * Groups a message's reactions by symbol and lays out, animates, paints and hit-tests a chip for
 * each. A row keeps one entry per emoji, which outlives its last reaction until its shrinking
 * ends; chip boxes are computed anew from entries and reactions for each measuring, painting or
 * hit test, so these agree as long as they get the same width and scale. The table of rows shares
 * them by message id and passes their callbacks on with that id. The view wraps a single row as a
 * widget and tells taps from long presses.
 */
#include "ui/message_actions/message_reaction_chips_row.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app {

namespace {

constexpr qreal kEmojiPx = 18, kPadX = 10, kInnerGap = 4, kAvatarPx = 18, kChipH = 30;
constexpr int kCountWeight = 500;
constexpr qreal kCountPx = 13;

// Runs from 0 to 1 but overshoots on the way: at t = 0.5 it is already about 1.09, so a growing
// chip swells slightly past its size and settles back.
double easeOutBack(double t) {
  constexpr double c1 = 1.70158, c3 = c1 + 1;
  const double u = t - 1;
  return 1 + c3 * u * u * u + c1 * u * u;
}

// Fonts are made once per text scale: chips are laid out on every paint.
const QFont& emojiFont(qreal scale) {
  static QHash<int, QFont> fonts;
  // Scales are told apart in hundredths, so 1.001 and 1.004 share a font. The returned reference
  // points into the hash, and a call with a new scale may move its contents; finish with it before
  // asking for another scale.
  const int key = qRound(scale * 100);
  if (const auto it = fonts.constFind(key); it != fonts.constEnd()) return *it;
  return *fonts.insert(key, kit::emojiFont(kEmojiPx * scale));
}

const QFont& countFont(qreal scale) {
  static QHash<int, QFont> fonts;
  const int key = qRound(scale * 100);
  if (const auto it = fonts.constFind(key); it != fonts.constEnd()) return *it;
  return *fonts.insert(key, kit::TextStyle{.size = kCountPx * scale, .weight = kCountWeight}.font());
}

// Text advances do not change for a font, so they are measured once.
qreal advance(const QFont& font, const QString& text) {
  static QHash<QString, qreal> cache;
  const QString key = QString::number(font.pixelSize()) + QLatin1Char(font.weight() > 450 ? 'b' : 'r') + text;
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return *it;
  const qreal w = QFontMetricsF(font).horizontalAdvance(text);
  // The whole cache is dropped once it has grown past the limit. The width is already in a local
  // variable, so the result is unaffected.
  if (cache.size() > 4096) cache.clear();
  cache.insert(key, w);
  return w;
}

// A text shaped once per font and kept as glyph runs: the colour emoji font
// decodes a glyph's bitmap whenever text in it is shaped, so chips that
// repaint on every frame of an animation draw their kept glyphs instead.
struct Shaped {
  QList<QGlyphRun> runs;
  qreal height = 0;
};
// The reference stays good when the hash grows, because the shaped text sits behind a shared
// pointer, but a later call may clear the cache. Use it at once, as drawShaped does.
const Shaped& shaped(const QFont& font, const QString& text) {
  static QHash<QString, std::shared_ptr<const Shaped>> cache;
  const QString key = QString::number(font.pixelSize()) + QLatin1Char(font.weight() > 450 ? 'b' : 'r') +
                      font.families().value(0) + QLatin1Char('|') + text;
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return **it;
  // Cleared before the insert, so the entry returned below is never among those dropped.
  if (cache.size() > 2048) cache.clear();
  auto out = std::make_shared<Shaped>();
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) {
    // Far wider than any chip text, which keeps the text on the single line created here.
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
    out->height = line.ascent() + line.descent();
  }
  layout.endLayout();
  out->runs = layout.glyphRuns();
  return **cache.insert(key, out);
}
void drawShaped(QPainter& p, const QFont& font, const QString& text, qreal left, qreal centreY) {
  const Shaped& s = shaped(font, text);
  // The runs hold positions measured from the top of the line, so half the line height is taken
  // off to centre the text on centreY.
  for (const QGlyphRun& run : s.runs) p.drawGlyphRun(QPointF(left, centreY - s.height / 2), run);
}

struct Stat {
  int count = 0;
  bool mine = false;
  QString firstUser;
};

}  // namespace

// One chip's lasting state. While removing is set, its reactions are gone and it is shrinking. A
// pulseToken of -1 means that no highlight has been played yet. Callbacks keep the entry's
// address, so entries are held by pointer and sorting moves just the pointers.
struct MessageReactionChipsRow::Entry {
  Entry(Clock& clock, QString e, double grow) : emoji(std::move(e)), growAnim(clock, kGrow, grow), pulseAnim(clock, kPulse) {}
  QString emoji;
  ClockAnimation growAnim;
  bool removing = false;
  ClockAnimation pulseAnim;
  int pulseToken = -1;
};

// Most used first, ties by code units. Since the symbols are distinct, the result does not depend
// on arrival order: reactions b, a, c, c give c, a, b.
QStringList MessageReactionChipsRow::orderedSymbols(const QList<MessageReaction>& reactions) {
  QHash<QString, int> counts;
  QStringList symbols;
  for (const MessageReaction& r : reactions) {
    int& c = counts[r.symbol];
    if (c++ == 0) symbols.append(r.symbol);
  }
  std::stable_sort(symbols.begin(), symbols.end(), [&counts](const QString& a, const QString& b) {
    const int ca = counts.value(a), cb = counts.value(b);
    if (ca != cb) return ca > cb;
    return a < b;  // QString compares UTF-16 code units
  });
  return symbols;
}

// The entries must exist before the pulses are matched to them. The first sync puts chips at full
// size without growing, and reports no change.
MessageReactionChipsRow::MessageReactionChipsRow(Clock& clock, ReactionChipsInputs inputs)
    : _clock(clock), _in(std::move(inputs)) {
  sync(true);
  syncPulses(true);
}

MessageReactionChipsRow::~MessageReactionChipsRow() { *_alive = false; }

void MessageReactionChipsRow::update(ReactionChipsInputs inputs) {
  _in = std::move(inputs);
  sync(false);
  syncPulses(false);
}

MessageReactionChipsRow::Entry* MessageReactionChipsRow::find(const QString& emoji) {
  for (const auto& e : _entries) {
    if (e->emoji == emoji) return e.get();
  }
  return nullptr;
}

void MessageReactionChipsRow::changed() {
  if (onChanged) onChanged();
}

// Reconciles the entries with the current reactions. New symbols get an entry, symbols that
// returned while shrinking grow again, and vanished ones begin to shrink but stay in the list
// until that ends.
void MessageReactionChipsRow::sync(bool initial) {
  const QStringList ordered = orderedSymbols(_in.reactions);
  const QSet<QString> rankOf(ordered.begin(), ordered.end());
  for (const QString& emoji : ordered) {
    Entry* e = find(emoji);
    if (e && !e->removing) continue;
    if (e) {
      e->removing = false;  // came back while shrinking: grows back
      e->growAnim.forward();
      continue;
    }
    auto fresh = std::make_unique<Entry>(_clock, emoji, initial ? 1 : 0);
    fresh->growAnim.setOnTick([this] { changed(); });
    fresh->pulseAnim.setOnTick([this] { changed(); });
    if (!initial) fresh->growAnim.forward();
    _entries.push_back(std::move(fresh));
  }
  // Gathered first, so that a finish callback erasing from _entries cannot disturb the loop over
  // it.
  std::vector<Entry*> gone;
  for (const auto& e : _entries) {
    if (!e->removing && !rankOf.contains(e->emoji)) gone.push_back(e.get());
  }
  for (Entry* e : gone) {
    e->removing = true;
    // The weak copy does not keep the flag alive. Once it has expired, the callback returns before
    // touching the row or the entry; it also does nothing if the emoji has come back meanwhile.
    std::weak_ptr<bool> alive = _alive;
    e->growAnim.reverse([this, e, alive] {
      if (alive.expired() || !e->removing) return;
      // Looked up by address, because sorting may have moved the entry since the shrinking began.
      auto it = std::find_if(_entries.begin(), _entries.end(), [e](const auto& x) { return x.get() == e; });
      if (it != _entries.end()) _entries.erase(it);  // ends the entry's animations
      changed();
      if (onEntryRemoved) onEntryRemoved();
    });
  }
  QHash<QString, int> rank;
  for (int i = 0; i < ordered.size(); ++i) rank.insert(ordered[i], i);
  // Living chips come first in rank order, shrinking ones behind them in the order they had. From
  // a, b, c with b removed and c now ahead of a, the result is c, a, b.
  std::stable_sort(_entries.begin(), _entries.end(), [&rank](const auto& a, const auto& b) {
    if (a->removing != b->removing) return !a->removing;
    if (a->removing) return false;
    return rank.value(a->emoji) < rank.value(b->emoji);
  });
  if (!initial) changed();
}

void MessageReactionChipsRow::syncPulses(bool created) {
  for (const auto& e : _entries) {
    const bool active = _in.highlightSymbol && *_in.highlightSymbol == e->emoji;
    if (!active) continue;
    // A token plays once per entry, so repeated updates with the same token do not restart the
    // pulse, while a new token replays it on the same emoji. The created flag also covers a first
    // token of -1, which would equal the unset value.
    if (created || e->pulseToken != _in.highlightToken) {
      e->pulseToken = _in.highlightToken;
      e->pulseAnim.restart();
    }
  }
}

bool MessageReactionChipsRow::isAnimating() const {
  return std::any_of(_entries.begin(), _entries.end(),
                     [](const auto& e) { return e->growAnim.isAnimating() || e->pulseAnim.isAnimating(); });
}

// Differs when the chips, their order or their shrinking state differ: a living a followed by a
// shrinking b gives "a+b-".
QString MessageReactionChipsRow::entriesKey() const {
  QString key;
  for (const auto& e : _entries) key += e->emoji + (e->removing ? u'-' : u'+');
  return key;
}

// Compares the data and leaves out the callbacks and the avatar builder. When it returns true,
// share skips the update and the row goes on using the callbacks it already has.
bool MessageReactionChipsRow::sameChips(const ReactionChipsInputs& in) const {
  return in.reactions == _in.reactions && in.myUserId == _in.myUserId && in.isMe == _in.isMe &&
         in.highlightSymbol == _in.highlightSymbol && in.highlightToken == _in.highlightToken;
}

QStringList MessageReactionChipsRow::entryEmojis() const {
  QStringList out;
  for (const auto& e : _entries) out << e->emoji;
  return out;
}

// Boxes are relative to the row's top left and have their full size whatever the growth, which
// affects painting alone. A shrinking chip therefore holds its place until its entry is erased.
QList<MessageReactionChipsRow::Chip> MessageReactionChipsRow::layout(qreal width, qreal scale) const {
  QList<Chip> chips;
  if (_entries.empty()) return chips;
  QHash<QString, Stat> stats;
  for (const MessageReaction& r : _in.reactions) {
    Stat& s = stats[r.symbol];
    // The first reaction with a symbol supplies the user whose avatar may be shown.
    if (s.count++ == 0) s.firstUser = r.userId;
    if (!_in.myUserId.isEmpty() && r.userId == _in.myUserId) s.mine = true;
  }
  const QFont &ef = emojiFont(scale), &cf = countFont(scale);
  const qreal h = kChipH * scale, pad = kPadX * scale, inner = kInnerGap * scale, avatarPx = kAvatarPx * scale;
  chips.reserve(int(_entries.size()));
  for (const auto& e : _entries) {
    Chip c;
    c.emoji = e->emoji;
    const Stat s = stats.value(e->emoji);
    // A shrinking chip may have no reactions left. It then counts as 1 and has no first user, so
    // it is laid out as the bare emoji.
    c.count = s.count > 0 ? s.count : 1;
    c.mine = s.mine;
    c.removing = e->removing;
    c.grow = e->growAnim.value();
    c.pulse = e->pulseAnim.value();
    if (c.count == 1 && _in.avatarBuilder && !s.firstUser.isEmpty()) c.avatar = _in.avatarBuilder(s.firstUser, avatarPx);
    // At scale 1 an emoji 22.4 wide with a count 15 wide makes 10 + 22.4 + 10 + 4 + 15 = 61.4,
    // rounded up to 62.
    qreal w = pad + advance(ef, c.emoji) + pad;
    if (c.avatar) {
      w += inner + avatarPx;
    } else if (c.count > 1) {
      w += inner + advance(cf, QString::number(c.count));
    }
    c.box = QRectF(0, 0, std::ceil(w), h);
    chips.append(c);
  }
  // Wrap into lines, then line each one up at the start, or at the end for own messages.
  const qreal gap = kGap;
  int lineStart = 0;
  qreal x = 0, y = 0;
  auto finishLine = [&](int end, qreal used) {
    // A line using 150 of 200 moves right by 50 for own messages. The lower bound of 0 keeps a
    // line wider than the row at the left edge.
    const qreal shift = _in.isMe ? std::max<qreal>(0, width - used) : 0;
    for (int i = lineStart; i < end; ++i) chips[i].box.translate(shift, 0);
    lineStart = end;
  };
  for (int i = 0; i < chips.size(); ++i) {
    const qreal w = chips[i].box.width();
    // The first chip of a line stays even when it is too wide, or an empty line would come before
    // it. With a width of 100 and chips of 50 and 60, the second starts a new line.
    if (i > lineStart && x + w > width) {
      // x already includes the gap after the last chip, which is not part of the used width.
      finishLine(i, x - gap);
      x = 0;
      y += h + gap;
    }
    chips[i].box.moveTo(x, y);
    x += w + gap;
  }
  finishLine(int(chips.size()), x - gap);
  return chips;
}

qreal MessageReactionChipsRow::heightFor(qreal width, qreal scale) const {
  qreal bottom = 0;
  for (const Chip& c : layout(width, scale)) bottom = std::max(bottom, c.box.bottom());
  return bottom;
}

// Adds up widths instead of reading the last right edge, because for own messages the boxes are
// shifted to the far end of the huge width. The width itself keeps the chips on one line.
qreal MessageReactionChipsRow::naturalWidth(qreal scale) const {
  const QList<Chip> chips = layout(1e9, scale);
  qreal w = 0;
  for (const Chip& c : chips) w += c.box.width() + kGap;
  return chips.isEmpty() ? 0 : w - kGap;
}

void MessageReactionChipsRow::paint(QPainter& p, const QPointF& origin, qreal width, const kit::ThemeData& theme,
                                    qreal scale) const {
  const QList<Chip> chips = layout(width, scale);
  if (chips.isEmpty()) return;
  const kit::ColorScheme& cs = theme.colors;
  const QColor ownFill = kit::lerpColor(cs.surface, cs.primary, theme.isDark() ? 0.35 : 0.2);
  const QColor otherFill = kit::lerpColor(cs.surfaceContainerLow, cs.surfaceContainerHighest, 0.5);
  const QFont &ef = emojiFont(scale), &cf = countFont(scale);
  const qreal pad = kPadX * scale, inner = kInnerGap * scale, avatarPx = kAvatarPx * scale;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const Chip& c : chips) {
    if (c.grow <= 0) continue;
    const QRectF box = c.box.translated(origin);
    // Half a sine wave: nothing at either end of the pulse and 1 in the middle, so an idle pulse
    // value of 0 or 1 shows no effect.
    const double s = c.pulse > 0 && c.pulse < 1 ? std::sin(M_PI * c.pulse) : 0;
    // Growth takes the chip from 0.4 of its size to 1, and the pulse adds up to a quarter on top.
    // The scaling is done about the box centre, so the chip does not drift.
    const double scaleBy = (0.4 + 0.6 * easeOutBack(c.grow)) * (1 + 0.25 * s);
    p.save();
    p.setOpacity(std::clamp(c.grow, 0.0, 1.0));
    p.translate(box.center());
    p.scale(scaleBy, scaleBy);
    p.translate(-box.center());
    if (s > 0) {
      // The glow: layers of the primary colour spreading out and fading.
      const qreal blur = 14 * s, spread = 2 * s;
      // Largest layer first, so the overlaps build up towards the chip. At the peak the margins
      // are 16, 12.5, 9 and 5.5, each layer with an alpha of about 0.14.
      for (int i = 4; i >= 1; --i) {
        const qreal grow = spread + blur * i / 4.0;
        QColor glow = cs.primary;
        glow.setAlphaF(0.55 * s / 4.0);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        const QRectF g = box.adjusted(-grow, -grow, grow, grow);
        p.drawRoundedRect(g, std::min(40.0, g.height() / 2), std::min(40.0, g.height() / 2));
      }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c.mine ? ownFill : otherFill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const qreal ew = advance(ef, c.emoji);
    p.setPen(cs.onSurface);
    drawShaped(p, ef, c.emoji, box.left() + pad, box.center().y());
    const qreal after = box.left() + pad + ew + inner;
    if (c.avatar) {
      const QRectF a(after, box.center().y() - avatarPx / 2, avatarPx, avatarPx);
      QPainterPath clip;
      clip.addEllipse(a);
      // The round clip gets its own save and restore, so it does not cut what is painted later.
      p.save();
      p.setClipPath(clip);
      p.drawPixmap(a, *c.avatar, QRectF(c.avatar->rect()));
      p.restore();
    } else if (c.count > 1) {
      p.setPen(cs.onSurfaceVariant);
      drawShaped(p, cf, QString::number(c.count), after, box.center().y());
    }
    p.restore();
  }
  p.restore();
}

std::optional<QString> MessageReactionChipsRow::chipAt(const QPointF& local, qreal width, qreal scale) const {
  for (const Chip& c : layout(width, scale)) {
    // A shrinking chip still takes the hit but answers with none, so pressing it does nothing.
    if (c.box.contains(local)) return c.removing ? std::nullopt : std::optional<QString>(c.emoji);
  }
  return std::nullopt;
}

void MessageReactionChipsRow::tap(const QString& emoji) {
  Entry* e = find(emoji);
  // Looked up again, since the chip may have begun to shrink between press and release.
  if (!e || e->removing || !_in.onTap) return;
  _in.onTap(emoji);
}

// The emoji is taken by value: the coroutine can be suspended long after the caller's string is
// gone. After the await the row is not touched.
QCoro::Task<> MessageReactionChipsRow::longPress(QString emoji) {
  Entry* e = find(emoji);
  if (!e || e->removing || !_in.onLongPress) co_return;
  auto pressing = _in.onLongPress(emoji);
  co_await pressing;
}

MessageReactionChipsRow& ReactionChipsRows::sync(const QString& messageId, ReactionChipsInputs inputs) {
  return *share(messageId, std::move(inputs));
}

// Returns the message's one row, creating it on first use. An existing row is updated just when
// its data differ, so repeated calls with equal data do not disturb its animations.
std::shared_ptr<MessageReactionChipsRow> ReactionChipsRows::share(const QString& messageId, ReactionChipsInputs inputs) {
  auto it = _rows.find(messageId);
  if (it != _rows.end()) {
    if (!(*it)->sameChips(inputs)) (*it)->update(std::move(inputs));
    return *it;
  }
  auto row = std::make_shared<MessageReactionChipsRow>(_clock, std::move(inputs));
  row->onChanged = [this, messageId] {
    if (onChanged) onChanged(messageId);
  };
  row->onEntryRemoved = [this, messageId] {
    if (onEntryRemoved) onEntryRemoved(messageId);
  };
  _rows.insert(messageId, row);
  return row;
}

// Rows handed out by share can outlive the table, and their callbacks hold its address, so they
// are detached here. Dropping or pruning a row does the same.
ReactionChipsRows::~ReactionChipsRows() {
  for (const auto& row : std::as_const(_rows)) {
    row->onChanged = nullptr;
    row->onEntryRemoved = nullptr;
  }
}

void ReactionChipsRows::drop(const QString& messageId) {
  // An unknown id yields a null pointer, and nothing happens.
  if (const auto row = _rows.take(messageId)) {
    row->onChanged = nullptr;
    row->onEntryRemoved = nullptr;
  }
}

// The pointer carries no ownership; a caller who needs the row to outlast its removal from the
// table takes it through share.
MessageReactionChipsRow* ReactionChipsRows::find(const QString& messageId) const {
  auto it = _rows.constFind(messageId);
  return it == _rows.constEnd() ? nullptr : it->get();
}

void ReactionChipsRows::retain(const QSet<QString>& messageIds) {
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (messageIds.contains(it.key())) {
      ++it;
    } else {
      (*it)->onChanged = nullptr;
      (*it)->onEntryRemoved = nullptr;
      // Erasing returns the next position, so the iterator is advanced by hand just for the rows
      // that stay.
      it = _rows.erase(it);
    }
  }
}

QPixmap reactorAvatarPixmap(const QString& url, const QString& name, qreal size) {
  static QHash<QString, QPixmap> painted;
  const kit::AvatarLook look = kit::avatarLookFor(url, size / 2);
  // The look is part of the key, so the same name and url are painted anew when their look
  // changes. The colours below come from the light scheme whatever the theme, so the key needs no
  // theme.
  const QString key = name + QLatin1Char('|') + url + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                      QString::number(int(look.kind)) + look.pictureKey;
  if (const auto it = painted.constFind(key); it != painted.constEnd()) return *it;
  if (painted.size() > 512) painted.clear();
  // Painted at twice the logical size: an avatar of 18 gets 36 by 36 pixels and is still drawn as
  // 18.
  const qreal ratio = 2;
  QPixmap pixmap(QSize(int(std::ceil(size * ratio)), int(std::ceil(size * ratio))));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  {
    // Confined to a block so that the painter has finished before the pixmap is stored and
    // returned.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintAvatar(p, QPointF(0, 0), {url, name, size / 2, false, {}, 0}, kit::ThemeData::light().colors);
  }
  painted.insert(key, pixmap);
  return pixmap;
}

ReactionChipsView::ReactionChipsView(Clock& clock, ReactionChipsInputs inputs, QWidget* parent)
    : QWidget(parent), _row(clock, std::move(inputs)), _longPress(clock) {
  _row.onChanged = [this] {
    // A change can alter the wrapping and so the height, which the layout has to learn besides the
    // repaint.
    updateGeometry();
    update();
  };
}

void ReactionChipsView::setInputs(ReactionChipsInputs inputs) { _row.update(std::move(inputs)); }

int ReactionChipsView::heightForWidth(int w) const { return int(std::ceil(_row.heightFor(w))); }

QSize ReactionChipsView::sizeHint() const {
  const qreal w = _row.naturalWidth();
  return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

void ReactionChipsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _row.paint(p, QPointF(0, 0), width(), kit::ThemeData::of(this));
}

void ReactionChipsView::mousePressEvent(QMouseEvent* e) {
  _longPress.cancel();
  _pressed.reset();
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  _pressed = _row.chipAt(e->position(), width());
  _pressAt = e->position();
  if (!_pressed) return QWidget::mousePressEvent(e);
  // The timer callback may run after the view is gone; the guarded pointer is then null.
  QPointer<ReactionChipsView> self(this);
  _longPress.start(kLongPress, [self] {
    if (!self || !self->_pressed) return;
    // Taking the pressed chip out means that the release after a long press finds none and does
    // not tap as well.
    const QString emoji = *std::exchange(self->_pressed, std::nullopt);
    fireAndForget(self->_row.longPress(emoji), QStringLiteral("ReactionChips/longPress"));
  });
}

void ReactionChipsView::mouseMoveEvent(QMouseEvent* e) {
  // Moving 5 across and 4 down makes 9, which is past the limit and ends both the tap and the long
  // press.
  if (_pressed && (e->position() - _pressAt).manhattanLength() > 8) {
    _longPress.cancel();
    _pressed.reset();
  }
  QWidget::mouseMoveEvent(e);
}

void ReactionChipsView::mouseReleaseEvent(QMouseEvent* e) {
  _longPress.cancel();
  const std::optional<QString> pressed = std::exchange(_pressed, std::nullopt);
  if (e->button() != Qt::LeftButton || !pressed) return QWidget::mouseReleaseEvent(e);
  // A tap needs the same chip under the pointer as at the press. The layout is computed again
  // here, so a chip that has moved away or begun to shrink is not tapped.
  if (_row.chipAt(e->position(), width()) == pressed) _row.tap(*pressed);
}

void paintReactionBadge(QPainter& p, const QPointF& topLeft) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFFAB23D8));
  p.drawEllipse(QRectF(topLeft, QSizeF(16, 16)));
  // A filled heart of 10.4 in the middle.
  const qreal s = 10.4;
  // Centring leaves 2.8 on each side; the extra 0.4 lowers the heart slightly.
  const QPointF o = topLeft + QPointF((16 - s) / 2, (16 - s) / 2 + 0.4);
  QPainterPath heart;
  // Begins at the bottom tip, goes up the left side to the notch at a quarter of the height and
  // returns down the right. The control points mirror each other about the middle: -0.15 with
  // 1.15, and 0.05 with 0.95.
  heart.moveTo(o + QPointF(s / 2, s * 0.95));
  heart.cubicTo(o + QPointF(-s * 0.15, s * 0.5), o + QPointF(s * 0.05, -s * 0.05), o + QPointF(s / 2, s * 0.25));
  heart.cubicTo(o + QPointF(s * 0.95, -s * 0.05), o + QPointF(s * 1.15, s * 0.5), o + QPointF(s / 2, s * 0.95));
  p.setBrush(Qt::white);
  p.drawPath(heart);
  p.restore();
}

void ReactionBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintReactionBadge(p, QPointF(0, 0));
}

}  // namespace app
