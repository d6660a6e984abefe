/*
 * Draws the suggestion chips and the toolbar that holds them, and hands clicks, keys and focus
 * changes on to a SpellComposerEngine. The toolbar builds its controls once from a span, registers
 * them with the engine and lets it decide on the key presses its event filter catches. One helper
 * paints the chips' background, and one routine both measures and places the rows. The engine is
 * held through QPointer, so it may die first; clicks then do nothing and events pass through
 * unfiltered.
 */
#include "app_spell_kit/spell_widgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app {

namespace {

constexpr int kChipGap = 8;
constexpr int kRowGap = 6;
constexpr int kPadH = 10;
constexpr int kPadV = 6;

kit::TextStyle chipLabelStyle(const QWidget* w) {
  kit::TextStyle style = kit::ThemeData::of(w).text.labelLarge;
  return style.withWeight(400).withSize(14);
}

// Accent with a white label while focused, hovered or pressed; else the
// surface with the theme's label colour.
void paintChip(QPainter& p, const QWidget* w, const QRectF& box, bool highlighted, QColor& label) {
  const kit::ThemeData theme = kit::ThemeData::of(w);
  const QColor fill = highlighted ? kit::AppKitTheme::of(w).accent
                                  : (theme.isDark() ? theme.colors.surfaceContainerHighest : QColor(Qt::white));
  label = highlighted ? QColor(Qt::white) : (theme.isDark() ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x1C, 0x1C, 0x1E));
  // The surface is drawn 2 px inside the box on each side, which is why sizeHint() adds 4 to the
  // chip's height. Half the height as radius gives round ends.
  const QRectF r = box.adjusted(2, 2, -2, -2);
  kit::paintSurface(p, r, r.height() / 2, fill, 3);
  p.setPen(QPen(theme.colors.outlineVariant, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2, r.height() / 2);
}

}  // namespace

// ---- chips -----------------------------------------------------------------------------------------

SpellSuggestionChip::SpellSuggestionChip(const QString& label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
  setText(label);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

QSize SpellSuggestionChip::sizeHint() const {
  const QFontMetrics fm(chipLabelStyle(this).font());
  return QSize(std::max(kMinWidth, fm.horizontalAdvance(text()) + 2 * kPadding + 4), kHeight + 4);
}

bool SpellSuggestionChip::highlighted() const { return hasFocus() || _hovered || isDown(); }

void SpellSuggestionChip::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void SpellSuggestionChip::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void SpellSuggestionChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor label;
  paintChip(p, this, rect(), highlighted(), label);
  kit::paintText(p, QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0), text(), chipLabelStyle(this).withColor(label),
                 Qt::AlignCenter);
}

SpellCloseChip::SpellCloseChip(std::function<void()> action, const QString& tooltip, QWidget* parent)
    : SpellSuggestionChip(QString(), std::move(action), parent) {
  setToolTip(tooltip);
}

void SpellCloseChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor label;
  paintChip(p, this, rect(), highlighted(), label);
  const QRectF icon(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
  kit::paintIcon(p, kit::Icon::close, icon, label);
}

SpellAutocorrectRevertChip::SpellAutocorrectRevertChip(SpellComposerEngine* engine, const SpellKitL10n& texts,
                                                       QWidget* parent)
    : SpellSuggestionChip(QString(),
                          [e = QPointer<SpellComposerEngine>(engine)] {
                            if (e) e->revertAutocorrect();
                          },
                          parent) {
  // The original word is read once, here, so the label doesn't follow later corrections. With no
  // engine or no correction the word is empty.
  const QString original = engine ? engine->autocorrectOriginal().value_or(QString()) : QString();
  setText((texts.revertLabel ? texts.revertLabel(original) : original) + QStringLiteral("  Ctrl+Z"));
  // A click must not take the focus from the composer: the chip shows only while it has it.
  setFocusPolicy(Qt::NoFocus);
}

// ---- toolbar ---------------------------------------------------------------------------------------

SpellSuggestionToolbar::SpellSuggestionToolbar(SpellComposerEngine* engine, SpellSpan span, const SpellKitL10n& texts,
                                               QWidget* parent)
    : QWidget(parent), _engine(engine), _span(std::move(span)) {
  setObjectName(QStringLiteral("SpellSuggestionToolbar"));
  setFocusPolicy(Qt::NoFocus);
  const QPointer<SpellComposerEngine> e(engine);
  // The handlers own copies of the span and word and reach the engine through a guarded pointer,
  // so none of them touches the toolbar itself.
  const SpellSpan at = _span;
  const int shown = std::min<int>(kMaxSuggestions, int(_span.suggestions.size()));
  for (int i = 0; i < shown; ++i) {
    const QString word = _span.suggestions[i];
    _controls << new SpellSuggestionChip(word, [e, at, word] {
      if (e) e->applySuggestion(at, word);
    }, this);
  }
  _controls << new SpellSuggestionChip(texts.addToDictionary, [e, at] {
    if (e) fireAndForget(e->addWordToDictionary(at), QStringLiteral("SpellSuggestionToolbar/add"));
  }, this);
  auto* close = new SpellCloseChip([e] {
    if (e) e->dismissToolbar();
  }, texts.closeTooltip, this);
  _controls << close;
  // List order is tab order, and the filter is what lets the engine see a key before the button
  // does.
  for (int i = 0; i < _controls.size(); ++i) {
    _controls[i]->installEventFilter(this);
    if (i > 0) setTabOrder(_controls[i - 1], _controls[i]);
  }
  if (engine) {
    SpellToolbarFocus focus;
    focus.group = this;
    for (QAbstractButton* c : _controls) focus.controls << c;
    focus.firstChip = _controls.front();
    // lastChip is set only from two suggestions on: with two shown it is _controls[1], with one it
    // stays null. With none, firstChip is the dictionary chip.
    focus.lastChip = shown >= 2 ? _controls[shown - 1] : nullptr;
    focus.close = close;
    engine->setToolbarFocus(std::move(focus));
  }
}

SpellSuggestionToolbar::~SpellSuggestionToolbar() {
  // Another toolbar may have registered since; clearing only its own entry keeps this one from
  // wiping that registration.
  if (_engine && _engine->toolbarFocus().group == this) _engine->setToolbarFocus({});
}

// Walks the controls left to right and returns the height needed, moving them only if apply is
// set. For width 200 and three controls of 80 by 40, the first two start at x 10 and 98; the third
// would end at 266, past 190, so it goes to y 52 and the height is 98.
int SpellSuggestionToolbar::layoutChips(int width, bool apply) const {
  int x = kPadH;
  int y = kPadV;
  int rowHeight = 0;
  for (QAbstractButton* c : _controls) {
    const QSize s = c->sizeHint();
    // The first control of a row is placed even if it is too wide, so a narrow toolbar gets no
    // empty rows.
    if (x > kPadH && x + s.width() > width - kPadH) {
      x = kPadH;
      y += rowHeight + kRowGap;
      rowHeight = 0;
    }
    if (apply) c->setGeometry(x, y, s.width(), s.height());
    x += s.width() + kChipGap;
    rowHeight = std::max(rowHeight, s.height());
  }
  return y + rowHeight + kPadV;
}

int SpellSuggestionToolbar::heightForWidth(int width) const { return layoutChips(width, false); }

QSize SpellSuggestionToolbar::sizeHint() const {
  int w = 2 * kPadH;
  for (QAbstractButton* c : _controls) w += c->sizeHint().width() + kChipGap;
  // The last control has no gap after it. The result is exactly one row wide, as the wrap test
  // lets a control end right at the padding.
  w -= kChipGap;
  return QSize(w, heightForWidth(w));
}

void SpellSuggestionToolbar::resizeEvent(QResizeEvent*) { layoutChips(width(), true); }

bool SpellSuggestionToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (!_engine) return false;
  auto* control = qobject_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::KeyPress:
      // True stops the key here, so the button won't also react to it; focus events are reported
      // but still delivered.
      return _engine->handleGroupKey(control, *static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      _engine->groupFocusChanged();
      return false;
    default:
      return false;
  }
}

}  // namespace app
