/*
 * Draws the parts of a log screen: a bar that switches between title and search field, filter
 * pills that wrap, and a scrolling list of entries. The bar and the pills are placed by hand in
 * resizeEvent(), which the methods that change their state also call directly. The list has no
 * widget per row: setEntries() stores the data, updateRange() sets the scroll range, and painting
 * and hit testing both work out rows from the scroll value and a fixed row pitch. Taps and typed
 * text leave the widgets through callbacks, and new state comes back through the setters.
 */
#include "app_log_kit/app_log_widgets.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"

namespace app {

namespace {

// Pads each field with zeros, so 9:05:03 and 7 ms give 09:05:03.007.
QString rowTime(const LogEntry& e) {
  const QTime t = e.time().time();
  return QStringLiteral("%1:%2:%3.%4")
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'))
      .arg(t.msec(), 3, 10, QLatin1Char('0'));
}

// The round badge at a pill's start: the icon in the pill's colour on a 15 % tint.
class PillBadge : public QWidget {
 public:
  PillBadge(kit::Icon icon, QColor color) : _icon(icon), _color(color) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withAlpha(_color, 0.15));
    p.drawEllipse(QRectF(rect()));
    kit::paintIcon(p, _icon, QRectF(rect()).adjusted(4, 4, -4, -4), _color);
  }

 private:
  kit::Icon _icon;
  QColor _color;
};

}  // namespace

// The context matters for the debug colour alone, which comes from the list colours; the other
// levels have fixed ones. A value outside the enum ends in an invalid QColor.
QColor logLevelColor(AppLogLevel level, const QWidget* context) {
  switch (level) {
    case AppLogLevel::debug: return kit::ListColors::secondary(context);
    case AppLogLevel::info: return QColor::fromRgb(0x326AFB);
    case AppLogLevel::warning: return QColor::fromRgb(0xE0A800);
    case AppLogLevel::error: return QColor::fromRgb(0xDE3B3B);
  }
  return QColor();
}

// Everything scales with the box: the icon takes its middle half, so a 40 px box gives a 20 px
// icon and a 2 px pen, and below 32 px the pen stays at 1.6 px. save() and restore() keep pen,
// brush and render hint from leaking into the caller's painter, which paintRows() goes on using.
void paintLogLevelAvatar(QPainter& p, const QRectF& box, AppLogLevel level, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::withAlpha(color, 0.14));
  p.drawEllipse(box);
  const QRectF icon = box.adjusted(box.width() * 0.25, box.height() * 0.25, -box.width() * 0.25, -box.height() * 0.25);
  QPen pen(color, std::max<qreal>(1.6, icon.width() / 10));
  // The round cap also makes the drawPoint() of the warning sign a round dot as wide as the pen.
  pen.setCapStyle(Qt::RoundCap);
  switch (level) {
    case AppLogLevel::debug: {
      // A beetle: body, head and three legs a side.
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const QRectF body(icon.center().x() - icon.width() * 0.25, icon.top() + icon.height() * 0.3, icon.width() * 0.5,
                        icon.height() * 0.65);
      p.drawEllipse(body);
      p.drawEllipse(QRectF(icon.center().x() - icon.width() * 0.13, icon.top(), icon.width() * 0.26,
                           icon.height() * 0.28));
      for (int i = 0; i < 3; ++i) {
        // The legs leave the body at 25, 50 and 75 % of its height and end a little higher at the
        // icon's edge.
        const qreal y = body.top() + body.height() * (0.25 + 0.25 * i);
        p.drawLine(QPointF(body.left(), y), QPointF(icon.left(), y - icon.height() * 0.08));
        p.drawLine(QPointF(body.right(), y), QPointF(icon.right(), y - icon.height() * 0.08));
      }
      break;
    }
    case AppLogLevel::info: kit::paintIcon(p, kit::Icon::infoOutline, icon, color); break;
    case AppLogLevel::warning: {
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      QPainterPath triangle;
      triangle.moveTo(icon.center().x(), icon.top());
      triangle.lineTo(icon.right(), icon.bottom());
      triangle.lineTo(icon.left(), icon.bottom());
      triangle.closeSubpath();
      p.drawPath(triangle);
      p.drawLine(QPointF(icon.center().x(), icon.top() + icon.height() * 0.35),
                 QPointF(icon.center().x(), icon.top() + icon.height() * 0.65));
      p.drawPoint(QPointF(icon.center().x(), icon.top() + icon.height() * 0.82));
      break;
    }
    case AppLogLevel::error: kit::paintIcon(p, kit::Icon::errorOutline, icon, color); break;
  }
  p.restore();
}

// ---- the app bar ----

AppLogBar::AppLogBar(QString title, QString searchHint, QString menuTooltip, Callbacks callbacks)
    : _cb(std::move(callbacks)),
      _back(new kit::CompactIconButton(kit::Icon::arrowBack)),
      _searchBack(new kit::CompactIconButton(kit::Icon::arrowBack)),
      _search(new kit::CompactIconButton(kit::Icon::search)),
      _menu(new kit::CompactIconButton(kit::Icon::moreHoriz)),
      _title(new kit::StyledLabel(std::move(title), kit::StyledLabel::Role::custom, Qt::AlignLeft, 1)),
      _subtitle(new kit::StyledLabel(QString(), kit::StyledLabel::Role::custom, Qt::AlignLeft, 1)),
      _field(new kit::AppSearchInput(kit::AppSearchInput::Options{searchHint, {}, 8, QMargins(12, 8, 12, 8)})) {
  setObjectName(QStringLiteral("AppLogBar"));
  // The children were created without a parent; from here on the bar owns them.
  for (QWidget* w : std::initializer_list<QWidget*>{_back, _searchBack, _search, _menu, _title, _subtitle, _field})
    w->setParent(this);
  _back->setObjectName(QStringLiteral("AppLogBackButton"));
  _searchBack->setObjectName(QStringLiteral("AppLogSearchBackButton"));
  _search->setObjectName(QStringLiteral("AppLogSearchButton"));
  _menu->setObjectName(QStringLiteral("AppLogMenuButton"));
  _menu->setToolTip(menuTooltip);
  _title->setStyle([](const QWidget* c) {
    return kit::TextStyle{16, 600, kit::ThemeData::of(c).colors.onSurface};
  });
  _subtitle->setStyle([](const QWidget* c) {
    const kit::ThemeData t = kit::ThemeData::of(c);
    return t.text.bodySmall.withColor(kit::withAlpha(t.colors.onSurface, 0.7));
  });
  // The navigator is looked up at the click, not captured, because the bar can be put under one
  // after construction.
  connect(_back, &QAbstractButton::clicked, this, [this] {
    if (kit::Navigator* nav = kit::Navigator::maybeOf(this)) nav->maybePop();
  });
  connect(_searchBack, &QAbstractButton::clicked, this, [this] { _cb.onLeaveSearch(); });
  connect(_search, &QAbstractButton::clicked, this, [this] { _cb.onSearch(); });
  connect(_menu, &QAbstractButton::clicked, this, [this] { _cb.onMenu(); });
  connect(_field->edit(), &QLineEdit::textChanged, this, [this](const QString& text) { _cb.onText(text); });
  setFixedHeight(56);
  // Comes last because it shows, hides and places the children made above.
  setSearching(false);
}

void AppLogBar::setSubtitle(const QString& subtitle) { _subtitle->setText(subtitle); }
QString AppLogBar::subtitle() const { return _subtitle->text(); }
QLineEdit* AppLogBar::searchEdit() const { return _field->edit(); }

// Switches between the two sets of children. Entering search focuses the field; leaving it empties
// the field, so the next search starts blank.
void AppLogBar::setSearching(bool searching) {
  _searching = searching;
  const kit::Navigator* nav = kit::Navigator::maybeOf(this);
  _back->setVisible(!searching && nav && nav->canPop());
  for (QWidget* w : std::initializer_list<QWidget*>{_title, _subtitle, _search, _menu}) w->setVisible(!searching);
  _searchBack->setVisible(searching);
  _field->setVisible(searching);
  if (searching) {
    _field->edit()->setFocus();
  } else {
    // Without the blocker clear() would emit textChanged and call onText with an empty string. The
    // caller therefore has to drop its own search text when it ends the search.
    const QSignalBlocker quiet(_field->edit());
    _field->edit()->clear();
  }
  // Showing or hiding children sends the bar no resize event, so the layout is run by hand; the
  // event argument is not used and may be null.
  resizeEvent(nullptr);
}

// Places the children for the current mode. With 40 px buttons and a width of 400, the menu starts
// at 352, the search button at 308, and the texts end at 300; they begin at 60 beside a back
// button, else at 16.
void AppLogBar::resizeEvent(QResizeEvent*) {
  const kit::Navigator* nav = kit::Navigator::maybeOf(this);
  // Asked again at each layout, since the answer from the constructor may be out of date once the
  // bar sits in a navigator.
  if (!_searching) _back->setVisible(nav && nav->canPop());
  const int buttonSize = _search->sizeHint().width();
  const int top = (height() - buttonSize) / 2;
  int left = 16;
  if (_searching) {
    _searchBack->setGeometry(8, top, buttonSize, buttonSize);
    left = 8 + buttonSize + 8;
    _field->setGeometry(left, 6, std::max(0, width() - left - 12), height() - 12);
    return;
  }
  // isHidden() tells whether the button itself was hidden; isVisible() would also be false while
  // the bar is not yet on screen.
  if (!_back->isHidden()) {
    _back->setGeometry(8, top, buttonSize, buttonSize);
    left = 8 + buttonSize + 12;
  }
  const int right = width() - 8;
  _menu->setGeometry(right - buttonSize, top, buttonSize, buttonSize);
  _search->setGeometry(right - 2 * buttonSize - 4, top, buttonSize, buttonSize);
  const int textRight = right - 2 * buttonSize - 12;
  _title->setGeometry(left, 8, std::max(0, textRight - left), 22);
  _subtitle->setGeometry(left, 30, std::max(0, textRight - left), 18);
}

// ---- the filter bar ----

void AppLogFilterBar::setPills(const QList<LogFilterPill>& pills) {
  qDeleteAll(_pills);
  _pills.clear();
  // _specs and _pills must match index for index: resizeEvent() takes the widths from the specs
  // and applies them to the pills.
  _specs = pills;
  for (const LogFilterPill& spec : pills) {
    auto* pill = new kit::SelectedPill(new PillBadge(spec.icon, spec.color), spec.value,
                                       spec.chevron ? kit::Icon::keyboardArrowDown : kit::Icon::none);
    pill->setObjectName(spec.name);
    pill->setToolTip(spec.tooltip);
    pill->setParent(this);
    connect(pill, &QAbstractButton::clicked, this, [tap = spec.onTap] { tap(); });
    // A child added to a parent that is already visible stays hidden until shown.
    pill->show();
    _pills << pill;
  }
  // The new pills may need another number of lines, so the parent layout has to ask for the height
  // again. The direct call below places them even if the bar's size does not change.
  updateGeometry();
  resizeEvent(nullptr);
}

QList<int> AppLogFilterBar::pillWidths() const {
  QList<int> widths;
  for (const LogFilterPill& spec : _specs) widths << kit::SelectedPill::measureWidth(this, spec.chevron, spec.value);
  return widths;
}

// Has to wrap by the same widths, margins and gaps as resizeEvent(), or the last line of pills
// would be cut off or leave a gap.
int AppLogFilterBar::heightForWidth(int width) const {
  return AppLogView::filterBarHeight(pillWidths(), width, kit::SelectedPill::measureHeight(this));
}

// Fills lines from the start edge with 12 px margins, 8 px between pills and 6 px between lines.
// At a width of 324 there are 300 px: pills of 120 and 100 end at 228, and one of 90 would reach
// 326, so it opens the next line.
void AppLogFilterBar::resizeEvent(QResizeEvent*) {
  const int capped = std::max(0, width() - 24);
  const int h = kit::SelectedPill::measureHeight(this);
  const QList<int> widths = pillWidths();
  int x = 0;
  int y = 4;
  for (int i = 0; i < _pills.size(); ++i) {
    const int w = std::min(widths[i], capped);
    // The first pill never wraps, which would leave an empty line above it. A pill wider than the
    // bar is cut to the full width and gets a line of its own.
    if (i > 0 && x + 8 + w > capped) {
      x = 0;
      y += h + 6;
    } else if (i > 0) {
      x += 8;
    }
    // Positions are computed left to right; visualRect() mirrors them for right-to-left layouts.
    _pills[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(12 + x, y, w, h)));
    x += w;
  }
}

// ---- the list ----

AppLogList::AppLogList(QString emptyText) : _emptyText(std::move(emptyText)) {
  setObjectName(QStringLiteral("AppLogList"));
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(kRowPitch / 3);
}

void AppLogList::setEntries(QList<LogEntry> entries, QString query) {
  _entries = std::move(entries);
  // A query of spaces alone becomes empty and marks nothing.
  _query = query.trimmed();
  // If the list got shorter, setRange() pulls the scroll value back into range; otherwise the
  // position is kept.
  updateRange();
  viewport()->update();
}

void AppLogList::updateRange() {
  // The last row has no divider below it, hence the 1 px less.
  const int content = _entries.isEmpty() ? 0 : int(_entries.size()) * kRowPitch - 1 + kBottomSpace;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void AppLogList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  updateRange();
}

// In viewport coordinates, so a row scrolled out of view has a negative top or one past the
// bottom.
QRect AppLogList::rowRect(int index) const {
  return QRect(0, index * kRowPitch - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

std::optional<int> AppLogList::rowAt(const QPoint& point) const {
  const int y = point.y() + verticalScrollBar()->value();
  // Integer division rounds towards zero, so without this check a point just above the first row
  // would count as row 0.
  if (y < 0) return std::nullopt;
  const int index = y / kRowPitch;
  // The pixels between two rows, where the divider is drawn, belong to no row.
  if (index >= _entries.size() || y % kRowPitch >= kRowHeight) return std::nullopt;
  return index;
}

void AppLogList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The scroll area passes on the mouse events of its viewport, so the position already fits
  // rowAt().
  if (const std::optional<int> row = rowAt(e->position().toPoint()); row && onRowTap) onRowTap(*row);
}

void AppLogList::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  paintRows(p, e->rect());
}

void AppLogList::paintRows(QPainter& p, const QRect& area) {
  const kit::ThemeData t = kit::ThemeData::of(this);
  const QColor secondary = kit::ListColors::secondary(this);
  if (_entries.isEmpty()) {
    kit::paintText(p, QRectF(viewport()->rect()), _emptyText, t.text.bodyMedium.withColor(secondary), Qt::AlignCenter);
    return;
  }
  const int scroll = verticalScrollBar()->value();
  // Only rows touching the area are laid out, so the cost of a repaint does not grow with the
  // number of entries.
  const int first = std::max(0, (area.top() + scroll) / kRowPitch);
  const int last = std::min(int(_entries.size()) - 1, (area.bottom() + scroll) / kRowPitch);
  const int w = viewport()->width();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const kit::TextStyle labelStyle = t.text.bodyMedium.withWeight(600).withColor(t.colors.onSurface);
  const kit::TextStyle timeStyle = t.text.bodySmall.withColor(secondary);
  const kit::TextStyle messageStyle = t.text.bodyMedium.withColor(t.colors.onSurfaceVariant);
  const QFont messageFont = messageStyle.font();
  const QFontMetricsF messageMetrics(messageFont);
  const qreal ellipsis = messageMetrics.horizontalAdvance(QChar(0x2026));
  const QColor divider = kit::ListColors::separator(this);
  const QColor mark = kit::withAlpha(QColor::fromRgba(0xFFFFD740), 0.5);
  for (int i = first; i <= last; ++i) {
    const LogEntry& e = _entries[i];
    const QRect row = rowRect(i);
    const QRectF avatar = kit::mirroredIn(QRectF(16, row.top() + 16, 40, 40), w, layoutDirection());
    paintLogLevelAvatar(p, avatar, e.level, logLevelColor(e.level, this));
    const qreal textLeft = 72;
    // The text column runs from 72 to 16 px before the edge. At a width of 400 it is 312 px; a
    // time box of 70 then starts at 314 and leaves the label 234.
    const qreal textWidth = std::max<qreal>(0, w - textLeft - 16);
    const QString time = rowTime(e);
    const qreal timeWidth = kit::textWidth(time, timeStyle) + 2;
    const QRectF labelBox = kit::mirroredIn(QRectF(textLeft, row.top() + 10, textWidth - timeWidth - 8, 20), w,
                                            layoutDirection());
    const QRectF timeBox = kit::mirroredIn(QRectF(textLeft + textWidth - timeWidth, row.top() + 10, timeWidth, 20), w,
                                           layoutDirection());
    kit::paintText(p, labelBox, e.label, labelStyle, kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, layoutDirection()));
    kit::paintText(p, timeBox, time, timeStyle, kit::mirroredAlign(Qt::AlignRight | Qt::AlignVCenter, layoutDirection()));

    // The message in two lines at most, the search text marked.
    QTextLayout layout(e.message, messageFont);
    // Formats must be set before the lines are laid out. They change just the background, so
    // marking does not alter where the text wraps.
    if (!_query.isEmpty()) {
      QList<QTextLayout::FormatRange> formats;
      for (const kit::HighlightRun& r : kit::highlightRuns(e.message, _query)) {
        if (!r.highlighted) continue;
        QTextCharFormat f;
        f.setBackground(mark);
        formats.append({int(r.start), int(r.length), f});
      }
      layout.setFormats(formats);
    }
    QTextOption option;
    // A word longer than the line, such as a path, is broken inside instead of running past the
    // column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine lines[2];
    qreal y = 0;
    for (QTextLine& line : lines) {
      line = layout.createLine();
      // A message that fits on one line leaves lines[1] invalid, which the checks below rely on.
      if (!line.isValid()) break;
      line.setLineWidth(textWidth);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    bool cut = false;
    // Text remains after the second line: if that line ends at character 98 of 300, the message is
    // cut. Setting a smaller width fills the line again with less text and keeps room for the
    // ellipsis; this has to happen before endLayout().
    if (lines[1].isValid() && lines[1].textStart() + lines[1].textLength() < e.message.size()) {
      cut = true;
      lines[1].setLineWidth(std::max<qreal>(0, textWidth - ellipsis));
    }
    layout.endLayout();
    const QPointF origin(rtl ? 16 : textLeft, row.top() + 32);
    p.setPen(messageStyle.color);
    for (const QTextLine& line : lines) {
      if (line.isValid()) line.draw(&p, origin);
    }
    if (cut) {
      const qreal x = rtl ? origin.x() + textWidth - lines[1].naturalTextWidth() - ellipsis
                          : origin.x() + lines[1].naturalTextWidth();
      // The text lines bring their font from the layout, but drawText() uses the painter's.
      p.setFont(messageFont);
      p.drawText(QPointF(x, origin.y() + lines[1].y() + lines[1].ascent()), QString(QChar(0x2026)));
    }
    if (i + 1 < _entries.size()) {
      // bottom() is the row's last pixel, so the divider lies in the gap below the row, and none
      // follows the last entry.
      p.fillRect(kit::mirroredIn(QRectF(72, row.bottom() + 1, w - 72, 1), w, layoutDirection()), divider);
    }
  }
}

}  // namespace app
