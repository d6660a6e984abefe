/*
 * Edits a money amount as grouped text with a point and at most two decimals. Each user edit goes
 * through onEdited: the separators are stripped, the text is filtered and grouped again, and the
 * result is written back to the line edit before the callbacks get the raw, ungrouped amount.
 * _shown keeps the last grouped text, which the next edit is compared with, so code that changes
 * the input's text has to update it too. The caret is held at the end and nothing stays selected,
 * so typing only adds or removes at the end. Layout is redone after each text change because the
 * suffix follows the digits.
 */
#include "app_ui_kit/amount_field.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <cmath>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/text_scaler.h"
#include "app_ui_kit/theme.h"

namespace kit {

namespace {

bool isGroupSeparator(QStringView cluster) {
  if (cluster.size() != 1) return false;
  const char16_t c = cluster.front().unicode();
  return c == 0x0020 || c == 0x00A0 || c == 0x2009;
}

// The first ASCII digit of a user-perceived character, or 0 when it has none.
char16_t digitOf(QStringView cluster) {
  for (QChar c : cluster) {
    if (c >= u'0' && c <= u'9') return c.unicode();
  }
  return 0;
}

}  // namespace

// Rebuilds the whole text from left to right instead of judging the one change, so typing and
// replacing text follow the same rules. The first character that is neither a digit nor a
// separator becomes the point, and later ones are dropped: with two fraction digits "12,345" gives
// "12.34", and ",5" gives "0.5".
EditingValue AmountInputFormatter::formatEditUpdate(const QString& oldText, const QString& newText) const {
  // Deleting the point of "0." leaves "0", which the leading zero rule below would turn straight
  // back into "0.". Returning an empty value lets the user delete past it.
  if (newText == u"0" && oldText.startsWith(u"0.") && newText.size() < oldText.size()) return {};
  QString out;
  out.reserve(newText.size() + 1);
  bool point = false;
  int integerDigits = 0;
  int fractionDigits = 0;
  auto take = [&](QStringView cluster) {
    if (isGroupSeparator(cluster)) return;
    const char16_t digit = digitOf(cluster);
    if (!digit) {
      if (point) return;
      if (out.isEmpty()) out += u'0';
      out += u'.';
      point = true;
    } else if (point) {
      if (fractionDigits < _fractionDigits) {
        out += QChar(digit);
        ++fractionDigits;
      }
    } else if (digit == u'0' && out.isEmpty()) {
      // A leading zero brings its point along, so "05" becomes "0.5" and an integer part never
      // starts with a spare zero. This zero isn't counted in integerDigits.
      out += u"0.";
      // Digits over the limit are dropped while the scan goes on, so with a limit of 3 "1234.5"
      // becomes "123.5".
      point = true;
    } else if (!_maxIntegerDigits || integerDigits < *_maxIntegerDigits) {
      out += QChar(digit);
      ++integerDigits;
    }
  };
  // Plain ASCII and BMP text without combining marks is one character per
  // unit; only other text needs the grapheme finder.
  bool simple = true;
  for (QChar c : newText) {
    if (c.isSurrogate() || c.unicode() >= 0x0300) {
      // The thin space lies above the 0x0300 bound but is a separator of its own, so it doesn't
      // force the slower path.
      simple = simple && (c.unicode() == 0x2009);
    }
  }
  if (simple) {
    for (qsizetype i = 0; i < newText.size(); ++i) take(QStringView(newText).mid(i, 1));
  } else {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, newText);
    qsizetype start = 0;
    // Whole clusters matter here: a digit with a combining mark counts as that digit, while unit
    // by unit the mark would be read as a point.
    while (finder.toNextBoundary() != -1) {
      const qsizetype end = finder.position();
      take(QStringView(newText).mid(start, end - start));
      start = end;
    }
  }
  return {out, int(out.size())};
}

QString rawAmount(const QString& shown) {
  QString s = shown;
  s.remove(kThinSpace);
  return s;
}

// Expects raw text without separators, since every character before the point is counted as a
// digit. For "1234567.89" the integer length is 7, so separators go in before index 1 (6 digits
// left) and index 4 (3 left), giving 1 234 567.89. The decimals are copied unchanged.
QString groupAmount(const QString& raw) {
  const qsizetype pointAt = raw.indexOf(u'.');
  const qsizetype intLen = pointAt < 0 ? raw.size() : pointAt;
  QString out;
  out.reserve(raw.size() + intLen / 3);
  for (qsizetype i = 0; i < intLen; ++i) {
    const qsizetype fromEnd = intLen - i;
    if (i > 0 && fromEnd % 3 == 0) out += kThinSpace;
    out += raw[i];
  }
  out += QStringView(raw).mid(intLen);
  return out;
}

// "12" becomes "12.00" and "12.5" becomes "12.50". An empty amount stays empty, so leaving an
// untouched field doesn't turn it into zero.
QString padAmountDecimals(const QString& raw) {
  if (raw.isEmpty()) return raw;
  const qsizetype pointAt = raw.indexOf(u'.');
  const QString integer = pointAt < 0 ? raw : raw.left(pointAt);
  QString decimals = pointAt < 0 ? QString() : raw.mid(pointAt + 1);
  if (decimals.size() >= 2) return raw;
  while (decimals.size() < 2) decimals += u'0';
  return integer + u'.' + decimals;
}

// Needs a digit before the point, exactly two decimals and at least one digit other than zero:
// "0.01" counts as complete, "0.00" and "12.5" don't.
bool amountFullyTyped(const QString& raw) {
  const qsizetype pointAt = raw.indexOf(u'.');
  if (pointAt <= 0 || raw.size() - pointAt - 1 != 2) return false;
  for (QChar c : raw) {
    if (c >= u'1' && c <= u'9') return true;
  }
  return false;
}

// Both texts are stripped first, so the filter compares raw with raw. A 5 typed after 1 234
// arrives as "12345" and comes back as 12 345.
EditingValue groupedAmountEdit(const QString& oldShown, const QString& newShown, std::optional<int> maxIntegerDigits) {
  const EditingValue filtered = AmountInputFormatter(2, maxIntegerDigits).formatEditUpdate(rawAmount(oldShown), rawAmount(newShown));
  const QString grouped = groupAmount(filtered.text);
  return {grouped, int(grouped.size())};
}

// ---- the field ----

namespace {

TextStyle digitStyle(AppAmountFieldStyle style) {
  switch (style) {
    case AppAmountFieldStyle::cell: return TextStyle{22, 600};
    case AppAmountFieldStyle::inlineStyle: return TextStyle{18, 600};
    case AppAmountFieldStyle::hero: return TextStyle{32, 600, {}, 1.1};
  }
  return TextStyle{18, 600};
}

// The amount's input; its hint (shown while empty) is set in the regular
// weight of the digits' font, which Qt's own placeholder cannot do.
class AmountLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  QString hint;

 protected:
  // The base class paints first and the hint goes on top. The inset of 2 and 1 px matches the
  // margins QLineEdit keeps around its own text, so the hint starts where the first digit will.
  void paintEvent(QPaintEvent* e) override {
    QLineEdit::paintEvent(e);
    if (!text().isEmpty() || hint.isEmpty()) return;
    QPainter p(this);
    p.setFont(amountHintFont(font()));
    p.setPen(palette().color(QPalette::PlaceholderText));
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins()).adjusted(2, 1, -2, -1);
    p.drawText(r, int(QStyle::visualAlignment(layoutDirection(), alignment())), p.fontMetrics().elidedText(hint, Qt::ElideRight, r.width()));
  }
};

}  // namespace

QFont amountHintFont(const QFont& digits) {
  QFont f = digits;
  f.setWeight(QFont::Normal);
  return f;
}

// Compares the advance of each digit with that of zero. With equal advances the text keeps its
// width when one digit replaces another.
bool hasTabularDigits(const QFont& font) {
  const QFontMetricsF m(font);
  const qreal zero = m.horizontalAdvance(QLatin1Char('0'));
  for (char d = '1'; d <= '9'; ++d) {
    if (std::abs(m.horizontalAdvance(QLatin1Char(d)) - zero) > 0.01) return false;
  }
  return true;
}

QFont tabularFiguresFont(const QFont& font) {
  if (hasTabularDigits(font)) return font;
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // pixelSize() is -1 for a font sized in points, so the size is copied in whichever unit the font
  // was set.
  if (font.pixelSize() > 0) {
    fixed.setPixelSize(font.pixelSize());
  } else {
    fixed.setPointSizeF(font.pointSizeF());
  }
  fixed.setWeight(font.weight());
  return fixed;
}

AppAmountField::AppAmountField(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  auto* input = new AmountLineEdit(this);
  input->hint = hint();
  _input = input;
  _input->setFrame(false);
  _input->setAttribute(Qt::WA_MacShowFocusRect, false);
  _input->setAlignment(_options.style == AppAmountFieldStyle::cell ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  _input->setContextMenuPolicy(Qt::NoContextMenu);
  _input->installEventFilter(this);
  setFocusProxy(_input);
  if (_options.suffix) {
    _options.suffix->setParent(this);
    // Presses on the suffix fall through to the field, whose mousePressEvent focuses the input.
    _options.suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  connect(_input, &QLineEdit::textEdited, this, &AppAmountField::onEdited);
  connect(_input, &QLineEdit::returnPressed, this, [this] {
    // Padding comes first, so onChanged has delivered the final amount before onSubmitted runs.
    padDecimals();
    if (_options.onSubmitted) _options.onSubmitted();
  });
  // No selection and no caret away from the end.
  connect(_input, &QLineEdit::cursorPositionChanged, this, [this](int, int pos) {
    // Moving the caret emits this signal again; the comparison ends that recursion once the caret
    // is at the end.
    if (pos != _input->text().size()) _input->setCursorPosition(int(_input->text().size()));
  });
  connect(_input, &QLineEdit::selectionChanged, this, [this] {
    if (_input->hasSelectedText()) _input->deselect();
  });
  // The digits (and the hero's suffix) at the text scale in force; the box
  // grows by what the digits' line grew.
  followTextScale(this, [this] {
    _input->setFont(tabularFiguresFont(digitStyle(_options.style).scaledFor(this).font()));
    if (_options.suffix && _options.style == AppAmountFieldStyle::hero) {
      _options.suffix->setFont(TextStyle{18, 600, {}, 1.1}.scaledFor(this).font());
    }
    setMinimumHeight(boxHeight());
    updateGeometry();
    relayout();
  });
}

QString AppAmountField::shownText() const { return _input->text(); }

QString AppAmountField::hint() const { return _options.hint.isEmpty() ? QStringLiteral("0.00") : _options.hint; }

// Takes a raw amount and groups it. setText doesn't emit textEdited, so a value set by the program
// reaches neither the filter nor onChanged.
void AppAmountField::setAmount(const QString& raw) {
  _shown = groupAmount(raw);
  _input->setText(_shown);
  relayout();
}

void AppAmountField::setHasError(bool hasError) {
  _options.hasError = hasError;
  update();
}

int AppAmountField::boxHeight() const {
  const int base = _options.style == AppAmountFieldStyle::hero ? 64 : 48;
  const TextStyle digits = digitStyle(_options.style);
  // Only the growth of the digits' line is added to the base, and a smaller text scale never
  // shrinks the box. A line going from 26 to 38.2 px adds 13, so a 48 px box becomes 61.
  const qreal grown = QFontMetricsF(digits.scaledFor(this).font()).height() - QFontMetricsF(digits.font()).height();
  return base + std::max(0, int(std::ceil(grown)));
}

int AppAmountField::suffixGap() const {
  const int space = QFontMetrics(_input->font()).horizontalAdvance(kThinSpace);
  return std::max(0, _input->text().isEmpty() ? space : space - 3);
}

QSize AppAmountField::sizeHint() const { return QSize(240, boxHeight()); }

void AppAmountField::onEdited(const QString& text) {
  const EditingValue v = groupedAmountEdit(_shown, text, _options.maxIntegerDigits);
  _shown = v.text;
  // setText would also clear the undo history, so it is skipped when the filter changed nothing.
  if (_input->text() != v.text) _input->setText(v.text);
  _input->setCursorPosition(v.caret);
  relayout();
  const QString raw = rawAmount(_shown);
  // The callbacks come last, when the text, the caret and the layout already match, so they may
  // read the field or call setAmount. onChanged also runs after an edit that the filter undid.
  if (_options.onChanged) _options.onChanged(raw);
  if (amountFullyTyped(raw) && _options.onAmountComplete) _options.onAmountComplete();
}

// Runs on focus loss and on Return. It reports through onChanged only when zeros were really
// added, and never calls onAmountComplete.
void AppAmountField::padDecimals() {
  const QString raw = rawAmount(_input->text());
  const QString padded = padAmountDecimals(raw);
  if (padded == raw) return;
  setAmount(padded);
  _input->setCursorPosition(int(_shown.size()));
  if (_options.onChanged) _options.onChanged(padded);
}

void AppAmountField::focusToEnd() {
  // With the mouse reason QLineEdit doesn't select its text, as it does for focus gained by Tab.
  _input->setFocus(Qt::MouseFocusReason);
  _input->setCursorPosition(int(_input->text().size()));
}

void AppAmountField::mousePressEvent(QMouseEvent* e) {
  focusToEnd();
  e->accept();
}

bool AppAmountField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _input) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        // A tap anywhere in the digits puts the caret at the end; no selection by pointer.
        if (event->type() == QEvent::MouseButtonPress) focusToEnd();
        // Consuming the pointer events keeps QLineEdit from placing the caret or starting a drag
        // selection itself.
        return true;
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        // The input holds the focus, not this widget, so its focus events are watched here to pad
        // the amount and repaint the border. They are then passed on to the input.
        if (event->type() == QEvent::FocusOut) padDecimals();
        update();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AppAmountField::resizeEvent(QResizeEvent*) { relayout(); }

// Without a suffix the input fills the inner width. With one, the input is only as wide as its
// text, so the suffix stands right after the digits. In a 240 px cell the inner width is 216:
// digits of 60 px, a gap of 2 and a suffix of 20 make a row of 86, which starts at 12 + 65 = 77.
void AppAmountField::relayout() {
  const QRect inner = rect().adjusted(12, 0, -12, 0);
  const int h = std::min(inner.height(), QFontMetrics(_input->font()).height() + 4);
  const int y = (height() - h) / 2;
  if (!_options.suffix) {
    _input->setGeometry(inner.x(), y, inner.width(), h);
    return;
  }
  const bool empty = _input->text().isEmpty();
  const QFontMetrics metrics(empty ? amountHintFont(_input->font()) : _input->font());
  const int suffixW = _options.suffix->sizeHint().width();
  const int gap = suffixGap();
  // The 4 px cover the input's own 2 px margin on each side. The cap reserves room for the suffix,
  // so a long amount scrolls inside the input instead of pushing it out.
  const int textW = std::min(metrics.horizontalAdvance(empty ? hint() : _input->text()) + 4, std::max(0, inner.width() - gap - suffixW));
  const int rowW = textW + gap + suffixW;
  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  int x = _options.style == AppAmountFieldStyle::cell ? inner.x() + (inner.width() - rowW) / 2 : inner.x();
  // QRect::right() is the last pixel inside the rectangle, hence the + 1.
  if (mirrored && _options.style != AppAmountFieldStyle::cell) x = inner.right() + 1 - rowW;
  const int sh = _options.suffix->sizeHint().height();
  // Digits and suffix sit on one baseline.
  const int baseline = y + (h + QFontMetrics(_input->font()).ascent() - QFontMetrics(_input->font()).descent()) / 2;
  const int suffixY = baseline - QFontMetrics(_options.suffix->font()).ascent() - (sh - QFontMetrics(_options.suffix->font()).height()) / 2;
  if (mirrored) {
    _options.suffix->setGeometry(x, suffixY, suffixW, sh);
    _input->setGeometry(x + suffixW + gap, y, textW, h);
  } else {
    _input->setGeometry(x, y, textW, h);
    _options.suffix->setGeometry(x + textW + gap, suffixY, suffixW, sh);
  }
}

void AppAmountField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData theme = ThemeData::of(this);
  const QColor fill = _options.fillColor.isValid() ? _options.fillColor : ListColors::item(this);
  const QColor resting = _options.hasError ? theme.colors.error
                         : _options.borderColor.isValid() ? _options.borderColor
                                                          : theme.colors.outlineVariant;
  const QColor focused = _options.hasError ? theme.colors.error
                         : _options.focusedBorderColor.isValid() ? _options.focusedBorderColor
                                                                 : AppColors::primaryOf(this);
  const bool hasFocus = _input->hasFocus();
  const qreal stroke = hasFocus ? 2 : 1;
  // A pen is centred on its path, so the box is inset by half the stroke to keep the whole border
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.setBrush(fill);
  p.setPen(QPen(hasFocus ? focused : resting, stroke));
  p.drawRoundedRect(box, 8, 8);
  QPalette pal = _input->palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, theme.colors.onSurface);
  pal.setColor(QPalette::PlaceholderText, ListColors::secondary(this));
  // Setting a palette makes the input repaint, so it is done only on a real change and not on each
  // paint.
  if (_input->palette() != pal) _input->setPalette(pal);
}

}  // namespace kit
