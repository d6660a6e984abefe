/*
 * Paints small widgets of the kit by hand: a header bar with a close button, a tinted hint card,
 * an action chip and a text that marks search hits. The bar, card and chip look up theme colours
 * and text styles while measuring or painting. HighlightedText has highlightRuns split its text
 * once, in the constructor, and paintEvent turns the marked runs into background formats.
 * Measuring and painting rely on matching insets and styles, so both have to change together.
 */
#include "app_ui_kit/cards.h"

#include <QPainter>
#include <QTextLayout>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"

namespace kit {

CardHeaderBar::CardHeaderBar(QString title) : _title(std::move(title)) {
  setFixedHeight(44);
  // The button becomes a child of the bar, so Qt deletes it with the bar and the captured pointer
  // can't outlive its widget.
  QAbstractButton* close = roundButton([this] { closeRoute(this); });
  close->setParent(this);
  close->move(4, 4);
}

QAbstractButton* CardHeaderBar::roundButton(std::function<void()> onPressed) {
  auto* b = new RoundIconButton(Icon::close, RoundIconButton::Fill::surfaceHighest, 36);
  QObject::connect(b, &QAbstractButton::clicked, b, [onPressed] {
    if (onPressed) onPressed();
  });
  return b;
}

void CardHeaderBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintText(p, QRectF(44 + 8, 0, width() - 44 - 16, height()), _title, nameStyle(this).scaledFor(this), Qt::AlignCenter);
}

WarningHintCard::WarningHintCard(QString title, QString text) : _title(std::move(title)), _text(std::move(text)) {
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

// Mixes 18 percent amber into the surface colour and gives an opaque result, so nothing behind the
// card shows through. A white surface yields 255, 244, 210.
QColor WarningHintCard::fillColor() const {
  const QColor surface = ThemeData::of(this).colors.surface;
  const QColor amber = QColor::fromRgba(0xFFFFC107);
  const double a = 0.18;
  return QColor(int(std::lround(amber.red() * a + surface.red() * (1 - a))),
                int(std::lround(amber.green() * a + surface.green() * (1 - a))),
                int(std::lround(amber.blue() * a + surface.blue() * (1 - a))));
}

int WarningHintCard::heightForWidth(int w) const {
  const TextTheme t = textThemeOf(this);
  // 24 is the 12 inset above and below, 6 the gap between the texts: heights of 20 and 40 give 90.
  // Rounding up keeps a fraction of a pixel from cutting the last line.
  return int(std::ceil(24 + textHeight(_title, t.bodyMedium.withWeight(600), w - 24, 0) + 6 +
                       textHeight(_text, t.bodyMedium, w - 24, 0)));
}

void WarningHintCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  const TextTheme t = textThemeOf(this);
  const qreal th = paintText(p, QRectF(12, 12, width() - 24, height()), _title, t.bodyMedium.withWeight(600),
                             Qt::AlignLeft | Qt::AlignTop, 0);
  paintText(p, QRectF(12, 12 + th + 6, width() - 24, height()), _text, t.bodyMedium, Qt::AlignLeft | Qt::AlignTop, 0);
}

AppActionChip::AppActionChip(Options options) : _o(std::move(options)) {
  setFixedSize(48, 48);
  setEnabled(bool(_o.onTap));
  setCursor(_o.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Repaints on enter and leave, which paintEvent needs because its tint depends on underMouse.
  setAttribute(Qt::WA_Hover);
  if (!_o.tooltip.isEmpty()) setToolTip(_o.tooltip);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_o.onTap) _o.onTap();
  });
}

QColor AppActionChip::contentColor() const {
  const ThemeData t = ThemeData::of(this);
  if (!_o.onTap) return t.colors.disabled;
  return _o.color.value_or(t.colors.onSurfaceVariant);
}

void AppActionChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  // Half a pixel in, the 1 wide border fills whole pixels and stays inside the 48 square.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(_o.borderColor ? QPen(*_o.borderColor, 1) : Qt::NoPen);
  p.setBrush(_o.backgroundColor.value_or(t.colors.surfaceVariant));
  p.drawRoundedRect(r, 14, 14);
  const QColor base = _o.color.value_or(t.colors.onSurface);
  if (isEnabled() && (underMouse() || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(base, isDown() ? 0.18 : 0.1));
    p.drawRoundedRect(r, 14, 14);
  }
  if (showsLabel()) {
    paintText(p, rect(), _o.label, TextStyle{18, 600, contentColor(), 1.0}.scaledFor(this), Qt::AlignCenter);
  } else {
    paintIcon(p, _o.icon, QRectF(13, 13, 22, 22), contentColor());
  }
}

// Finds hits in a lower-cased copy and maps them back to the original, since lower-casing can
// change the length. Runs come in text order: "Anna" with "AN" gives a marked 0 to 2 and a plain
// rest. A blank query gives one plain run over the whole text.
QList<HighlightRun> highlightRuns(const QString& text, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return {{0, text.size(), false}};
  // Lower-case per code point, remembering where each folded unit came from.
  QString folded;
  QList<qsizetype> origin;  // original start of each folded unit
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    const QString lower = text.mid(i, len).toLower();
    for (qsizetype k = 0; k < lower.size(); ++k) origin.append(i);
    folded += lower;
    i += len;
  }
  origin.append(text.size());
  auto originalEnd = [&](qsizetype foldedEnd) {
    // A match that ends inside a character's expansion covers the whole character.
    if (foldedEnd >= folded.size()) return text.size();
    const qsizetype at = origin[foldedEnd];
    // İ lowers to two units, i and a combining dot, both with the same origin, say 0. A hit on
    // just the i has foldedEnd 1, where both origins are 0, so the end becomes 1 and the whole
    // letter is marked.
    return origin[foldedEnd - 1] == at ? at + ((text[at].isHighSurrogate()) ? 2 : 1) : at;
  };
  QList<HighlightRun> runs;
  qsizetype p = 0, pos = 0;
  while (pos < folded.size()) {
    const qsizetype match = folded.indexOf(q, pos);
    if (match < 0) break;
    const qsizetype start = origin[match];
    const qsizetype end = originalEnd(match + q.size());
    if (start > p) runs.append({p, start - p, false});
    // A hit may start in a character that the previous one already covered; skipping it keeps the
    // runs from overlapping.
    if (end > start && start >= p) {
      runs.append({start, end - start, true});
      p = end;
    }
    // Going on behind the hit leaves overlapping ones unmarked: "aa" in "aaa" counts once.
    pos = match + q.size();
  }
  if (p < text.size()) runs.append({p, text.size() - p, false});
  return runs;
}

// The runs are built from _text, as the parameter has been moved from by then; this needs _text
// declared before _runs in the class.
HighlightedText::HighlightedText(QString text, QString query, TextStyle style, int maxLines)
    : _text(std::move(text)), _style(std::move(style)), _maxLines(maxLines), _runs(highlightRuns(_text, query)) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

int HighlightedText::heightForWidth(int w) const { return int(std::ceil(textHeight(_text, _style, w, _maxLines))); }
QSize HighlightedText::sizeHint() const {
  const int w = std::min(480, int(std::ceil(textWidth(_text, _style))) + 1);
  return QSize(w, heightForWidth(w));
}

void HighlightedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QTextLayout layout(_text, _style.font());
  QList<QTextLayout::FormatRange> formats;
  for (const HighlightRun& r : _runs) {
    if (!r.highlighted) continue;
    QTextCharFormat f;
    f.setBackground(withAlpha(QColor::fromRgba(0xFFFFD740), 0.5));
    formats.append({int(r.start), int(r.length), f});
  }
  layout.setFormats(formats);
  QTextOption o;
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(o);
  layout.beginLayout();
  qreal y = 0;
  int lines = 0;
  // Lines beyond the limit are never created, so draw leaves them out.
  while (lines < _maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width());
    line.setPosition(QPointF(0, y));
    y += line.height();
    ++lines;
  }
  layout.endLayout();
  p.setPen(_style.color);
  layout.draw(&p, QPointF(0, 0));
}

QWidget* buildHighlightedText(const QString& text, const QString& query, const TextStyle& style, int maxLines) {
  return new HighlightedText(text, query, style, maxLines);
}

}  // namespace kit
