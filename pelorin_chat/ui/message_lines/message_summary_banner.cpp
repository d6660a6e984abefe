/*
 * Lays out and paints a one-message banner from its spec. The constructor and later callers go
 * through set(), which rebuilds the thumbnail, adds, keeps or removes the trailing button and then
 * calls place(), as a resize does. The icon, accent bar and texts are painted, while the thumbnail
 * and button are child widgets, so textLeft() serves both sides to keep them aligned. Positions
 * are worked out left to right and mirrored last for the layout direction.
 */
#include "ui/message_lines/message_summary_banner.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>

#include "app_ui_kit/theme.h"

namespace app {

namespace {

constexpr int kTrailingWidth = 44;

class SummaryBannerTrailing : public QAbstractButton {
 public:
  explicit SummaryBannerTrailing(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  kit::Icon icon = kit::Icon::close;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(p, icon, QRectF(width() / 2.0 - 11, height() / 2.0 - 11, 22, 22),
                   kit::ThemeData::of(this).colors.onSurfaceVariant);
  }
};

}  // namespace

MessageChipSummary summarizeForBanner(const AppLocalizations& texts, const ChatMessage& message,
                                      const UserNameResolver& resolveMentionName,
                                      const UserNameResolver& resolveCardLinkName) {
  return summarizeMessageForChip(texts, &message, std::nullopt, resolveMentionName, resolveCardLinkName);
}

MessageSummaryBanner::MessageSummaryBanner(MessageSummaryBannerSpec spec, ChipThumbFiles files, QWidget* parent)
    : QWidget(parent), _files(std::move(files)) {
  setObjectName(QStringLiteral("MessageSummaryBanner"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  set(std::move(spec));
}

void MessageSummaryBanner::set(MessageSummaryBannerSpec spec) {
  _spec = std::move(spec);
  // A thumbnail takes its spec only at construction, so each call makes a new one, and a pointer
  // got from thumb() earlier does not survive it.
  delete _thumb;
  _thumb = nullptr;
  if (_spec.summary.thumb) {
    _thumb = new MessageChipThumb(*_spec.summary.thumb, _files, this);
    // Lets presses on the thumbnail reach the banner, so that it belongs to the onTap area.
    _thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until it is shown.
    _thumb->show();
  }
  if (_spec.onTrailing && !_trailing) {
    auto* trailing = new SummaryBannerTrailing(this);
    trailing->setObjectName(QStringLiteral("MessageSummaryBannerTrailing"));
    connect(trailing, &QAbstractButton::clicked, this, [this] {
      // Reads the callback at the click, so a button kept over several set() calls runs the latest
      // one.
      if (_spec.onTrailing) _spec.onTrailing();
    });
    _trailing = trailing;
    _trailing->show();
  } else if (!_spec.onTrailing && _trailing) {
    delete _trailing;
    _trailing = nullptr;
  }
  if (_trailing) {
    // The cast holds because _trailing is only ever assigned a SummaryBannerTrailing, just above.
    static_cast<SummaryBannerTrailing*>(_trailing)->icon = _spec.trailingIcon;
    _trailing->setAccessibleName(_spec.trailingName);
  }
  setCursor(_spec.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  place();
  update();
}

QSize MessageSummaryBanner::sizeHint() const { return QSize(320, _spec.title.isEmpty() ? 48 : 52); }

// The left edge of the texts before mirroring: 24 with neither icon nor thumbnail, 56 with the
// icon, 68 with the thumbnail, 100 with both. The steps of x in paintEvent() have to match these.
qreal MessageSummaryBanner::textLeft() const {
  qreal x = 12;
  if (_spec.icon) x += 22 + 10;
  x += 2 + 10;  // the accent bar
  if (_thumb) x += MessageChipThumb::kSize + 8;
  return x;
}

void MessageSummaryBanner::place() {
  const Qt::LayoutDirection dir = layoutDirection();
  if (_thumb) {
    // Takes the thumbnail's own share off again: with an icon, 100 - 36 - 8 = 56, where the gap
    // after the accent bar ends.
    const qreal left = textLeft() - MessageChipThumb::kSize - 8;
    _thumb->setGeometry(kit::mirroredIn(QRectF(left, (height() - MessageChipThumb::kSize) / 2.0,
                                               MessageChipThumb::kSize, MessageChipThumb::kSize),
                                        width(), dir)
                            .toRect());
  }
  if (_trailing) {
    _trailing->setGeometry(
        kit::mirroredIn(QRectF(width() - kTrailingWidth, 0, kTrailingWidth, height()), width(), dir).toRect());
  }
}

void MessageSummaryBanner::resizeEvent(QResizeEvent*) { place(); }

void MessageSummaryBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const Qt::LayoutDirection dir = layoutDirection();
  const auto at = [&](const QRectF& box) { return kit::mirroredIn(box, width(), dir); };
  qreal x = 12;
  if (_spec.icon) {
    kit::paintIcon(p, *_spec.icon, at(QRectF(x, height() / 2.0 - 11, 22, 22)), theme.colors.onSurfaceVariant);
    x += 22 + 10;
  }
  p.fillRect(at(QRectF(x, height() / 2.0 - 16, 2, 32)), _spec.accent);
  const qreal left = textLeft();
  const qreal right = width() - (_trailing ? kTrailingWidth : 12);
  const Qt::Alignment start = kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir);
  const qreal lineH = 19;
  // A thumbnail counts as text, so the title keeps to the upper line even when the summary text is
  // empty.
  const bool hasText = !_spec.summary.text.isEmpty() || _thumb;
  // At a height of 52, a title over a text starts at 7 and the text at 26; a single line starts at
  // 16.5.
  qreal y = height() / 2.0 - (!_spec.title.isEmpty() && hasText ? lineH : lineH / 2);
  if (!_spec.title.isEmpty()) {
    kit::paintText(p, at(QRectF(left, y, right - left, lineH)), _spec.title,
                   theme.text.bodyMedium.withWeight(600).withColor(_spec.accent), start, 1);
    y += lineH;
  }
  if (!hasText) return;
  qreal textX = left;
  if (!_thumb && _spec.summary.icon) {
    // The 14 px glyph sits 2.5 below the top of the 19 px line, which centres it; the text follows
    // after a gap of 4.
    kit::paintIcon(p, chipGlyphIcon(*_spec.summary.icon), at(QRectF(textX, y + 2.5, 14, 14)),
                   theme.colors.onSurfaceVariant);
    textX += 18;
  }
  const QColor textColor = _spec.title.isEmpty() ? theme.colors.onSurface : theme.colors.onSurfaceVariant;
  kit::paintText(p, at(QRectF(textX, y, right - textX, lineH)), _spec.summary.text,
                 theme.text.bodyMedium.withColor(textColor), start, 1);
}

// Accepting the left press makes Qt deliver its release here too; presses of other buttons go on
// to the parent.
void MessageSummaryBanner::mousePressEvent(QMouseEvent* e) { e->setAccepted(e->button() == Qt::LeftButton); }

void MessageSummaryBanner::mouseReleaseEvent(QMouseEvent* e) {
  // The release has to land inside the banner, so dragging off it cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _spec.onTap) _spec.onTap();
}

}  // namespace app
