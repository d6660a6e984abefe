/*
 * Measures, paints and hit-tests one file attachment. layout() chooses the kind of view and fixes
 * size, fonts and texts in a FileTileLayout; paint, animating and the tap methods work from that
 * layout. The tile itself keeps its inputs and a borrowed host, and asks the host for downloads,
 * pictures, players and audio state at each call, so these can change without a new layout.
 * revision() puts state that layout() reads into a string, so that a changed string shows the old
 * layout to be out of date.
 */
#include "ui/file_tiles/file_message_tile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "app_ui_kit/theme.h"
#include "ui/file_tiles/file_tile_host.h"
#include "ui/file_tiles/thumb_decoder.h"

namespace app {

namespace {

// kCardIcon is the leading square of the generic card and kAvatar the round badge of the container
// card; layout() and paintCard must use the same one, or the text no longer fits the measured
// width.
constexpr qreal kCardIcon = 44, kCardGap = 10, kAvatar = 36;
constexpr qreal kAudioMaxWidth = 284, kAudioHeight = 44, kPillWidth = 60;
// fromRgb ignores the alpha byte, so the six-digit value gives an opaque colour.
const QColor kBrand = QColor::fromRgb(0x326AFB);

// Replaces the colour's alpha and does not multiply it: a half-transparent colour given 0.7 comes
// out at 0.7.
QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

// Works on a copy, so the theme's style keeps its size. A weight of 0 or less keeps the style's
// own weight.
QFont styleFont(const kit::TextStyle& style, qreal textScale, int weight = -1) {
  kit::TextStyle s = style;
  s.size *= textScale;
  if (weight > 0) s.weight = weight;
  return s.font();
}

// At most two lines of the text at the width, the second elided.
QStringList twoLines(const QString& text, const QFont& font, qreal width) {
  QStringList out;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (int i = 0; i < 2; ++i) {
    QTextLine line = layout.createLine();
    // A text that fits on one line has no second one; the list then has one entry and the card is
    // measured lower.
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (i == 1) {
      // Takes everything from the start of line two to the end of the text, not just what fits on
      // that line: the elision has to see the overflow to put in the dots.
      out.append(QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
      break;
    }
    // The space at the line break is trimmed off, so that naturalWidth does not count it.
    out.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return out;
}

// The widest line of the text's first two lines (unwrapped width when it fits).
qreal naturalWidth(const QStringList& lines, const QFont& font) {
  const QFontMetricsF fm(font);
  qreal w = 0;
  for (const QString& line : lines) w = std::max(w, fm.horizontalAdvance(line));
  // Rounded up, so that a fraction of a pixel is not cut off the text.
  return std::ceil(w);
}

void paintSpinner(QPainter& p, const QPointF& centre, qreal size, qreal stroke, const QColor& colour, qreal phase) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The pen straddles the arc, so half the stroke is taken off each side: size 22 with stroke 2
  // gives a radius of 10 and an outer edge at 11.
  const qreal r = (size - stroke) / 2;
  // Qt counts angles in 1/16 degree, counter-clockwise. The minus sign makes the three-quarter arc
  // turn clockwise: phase 0.25 starts it at -90 degrees, or -1440.
  p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), int(-phase * 360 * 16), 270 * 16);
  p.restore();
}

void paintPlayTriangle(QPainter& p, const QPointF& c, qreal size, const QColor& colour) {
  QPainterPath play;
  // The corners are uneven about c, from -0.28 to 0.38 of the size, because a triangle centred by
  // its bounds looks shifted to the left.
  play.moveTo(c + QPointF(-size * 0.28, -size * 0.36));
  play.lineTo(c + QPointF(size * 0.38, 0));
  play.lineTo(c + QPointF(-size * 0.28, size * 0.36));
  play.closeSubpath();
  p.fillPath(play, colour);
}

void paintPause(QPainter& p, const QPointF& c, qreal size, const QColor& colour) {
  // The two bars mirror each other about c: from -0.22 to -0.02 and from 0.02 to 0.22 of the size.
  // At size 26 each is 5.2 wide with a gap of about 1.
  const qreal w = size * 0.2, h = size * 0.62;
  p.fillRect(QRectF(c.x() - size * 0.22, c.y() - h / 2, w, h), colour);
  p.fillRect(QRectF(c.x() + size * 0.02, c.y() - h / 2, w, h), colour);
}

// The card icons, drawn in a 22 px square.
void paintCardIcon(QPainter& p, const QRectF& r, FileCardIcon icon, const QColor& ink) {
  // The pen, brush and font set here are undone by the restore at the end, so callers keep their
  // own. The fixed offsets below count on the 22 px square; another size would not scale them.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  switch (icon) {
    case FileCardIcon::video:
      p.drawEllipse(c, r.width() * 0.45, r.width() * 0.45);
      paintPlayTriangle(p, c + QPointF(1, 0), r.width() * 0.45, ink);
      break;
    case FileCardIcon::audio: {
      // In a square at the origin the note's head lies at (7.5, 16); the stem rises from it at x
      // 10.8 to y 2, and the flag runs on to (16.5, 5).
      const QPointF head(c.x() - 3.5, c.y() + 5);
      p.setBrush(ink);
      p.drawEllipse(head, 3.5, 2.8);
      p.drawLine(QPointF(head.x() + 3.3, head.y()), QPointF(head.x() + 3.3, r.top() + 2));
      p.drawLine(QPointF(head.x() + 3.3, r.top() + 2), QPointF(head.x() + 9, r.top() + 5));
      break;
    }
    case FileCardIcon::pdf:
    case FileCardIcon::text:
    case FileCardIcon::blank: {
      // A page with a folded corner; lines for text, a band for PDF.
      const QRectF page(r.left() + 4, r.top() + 1, r.width() - 8, r.height() - 2);
      QPainterPath outline;
      outline.moveTo(page.topLeft());
      outline.lineTo(page.right() - 5, page.top());
      outline.lineTo(page.right(), page.top() + 5);
      outline.lineTo(page.bottomRight());
      outline.lineTo(page.bottomLeft());
      outline.closeSubpath();
      p.drawPath(outline);
      // The outline already cuts the corner off diagonally; these two lines complete the small
      // triangle of the fold.
      p.drawLine(QPointF(page.right() - 5, page.top()), QPointF(page.right() - 5, page.top() + 5));
      p.drawLine(QPointF(page.right() - 5, page.top() + 5), QPointF(page.right(), page.top() + 5));
      if (icon == FileCardIcon::text) {
        // The page is 14 by 20 in the 22 px square, so the lines lie 9, 12.5 and 16 below its top,
        // clear of the fold.
        for (int i = 0; i < 3; ++i)
          p.drawLine(QPointF(page.left() + 3, page.top() + 9 + i * 3.5), QPointF(page.right() - 3, page.top() + 9 + i * 3.5));
      } else if (icon == FileCardIcon::pdf) {
        QFont f;
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(page.left(), page.top() + 8, page.width(), 9), Qt::AlignCenter, QStringLiteral("PDF"));
      }
      break;
    }
  }
  p.restore();
}

// A picture drawn into the box: cropped to fill it (cover) or whole and never enlarged (fit).
void paintPicture(QPainter& p, const QRectF& box, const QImage& image, bool cover) {
  // The image's pixels divided by its device pixel ratio, so that it can be compared with the box:
  // 400 pixels at ratio 2 are 200 wide.
  const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
  if (std::abs(logical.width() - box.width()) < 0.5 && std::abs(logical.height() - box.height()) < 0.5) {
    p.drawImage(box.topLeft(), image);  // decoded at the drawn size: a plain copy
    return;
  }
  if (cover) {
    // The larger ratio fills both sides and the rest is cropped evenly. A 400 by 400 image at
    // ratio 1 in a 200 by 100 box: the scale is 0.5, the part shown is 400 by 200, and it starts
    // 100 pixels down.
    const qreal scale = std::max(box.width() / logical.width(), box.height() / logical.height());
    const QSizeF shown = box.size() / scale * image.devicePixelRatio();
    const QRectF source((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(), shown.height());
    p.drawImage(box, image, source);
  } else {
    // The 1 stops enlarging: a 100 by 50 image in a 200 by 200 box keeps its size and is centred,
    // 50 from the left and 75 from the top.
    const qreal scale = std::min<qreal>(1, std::min(box.width() / logical.width(), box.height() / logical.height()));
    const QSizeF shown = logical * scale;
    const QRectF target(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(), shown.height());
    p.drawImage(target, image);
  }
}

void paintPlayBadge(QPainter& p, const QPointF& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 0x66));
  p.drawEllipse(c, 28, 28);
  paintPlayTriangle(p, c + QPointF(2, 0), 40, Qt::white);
  p.restore();
}

}  // namespace

// A null host is replaced by the shared inert one, so the methods use _host without testing it.
// The host is not owned and must outlive the tile and the actions tapAt hands out.
FileMessageTile::FileMessageTile(FileTileInputs inputs, FileTileHost* host)
    : _in(std::move(inputs)), _host(host ? host : &FileTileHost::inert()) {}

QString FileMessageTile::revision() const {
  const FileMessageMeta m = _host->shownMeta(_in.meta, _in.hvEncryptedChat);
  const FileTileView view = fileTileViewOf(m, _host->ports().hv != nullptr);
  QString r = QString::number(int(view)) + QLatin1Char('/') + m.filename + QLatin1Char('/') + QString::number(m.filesize);
  if (view == FileTileView::image || view == FileTileView::video) {
    // An unknown aspect is written as 0, so its arrival changes the string and the box is measured
    // again. Aspect 1.5 with a height of 320 gives "/a1.5000/h320.0". The height and the window
    // width belong here because thumbBoxSize takes both.
    const std::optional<qreal> aspect =
        view == FileTileView::image ? _host->imageAspect(_in.key, m) : _host->videoAspect(_in.key, m);
    r += QStringLiteral("/a%1/h%2").arg(aspect.value_or(0), 0, 'f', 4).arg(_host->maxMediaHeight(), 0, 'f', 1);
    r += QStringLiteral("/w%1").arg(_host->windowSize().width());
  }
  // The busy flag is part of the layout, so the start and end of decrypting must change the
  // string.
  if (view == FileTileView::container) r += _host->decrypting(_in.key) ? u'*' : u'-';
  return r;
}

std::shared_ptr<const FileTileLayout> FileMessageTile::layout(qreal maxWidth, const kit::ThemeData& theme, qreal scale) const {
  auto L = std::make_shared<FileTileLayout>();
  L->meta = _host->shownMeta(_in.meta, _in.hvEncryptedChat);
  L->view = fileTileViewOf(L->meta, _host->ports().hv != nullptr);
  const FileMessageMeta& m = L->meta;
  switch (L->view) {
    case FileTileView::image:
    case FileTileView::video: {
      const bool image = L->view == FileTileView::image;
      const std::optional<qreal> aspect = image ? _host->imageAspect(_in.key, m) : _host->videoAspect(_in.key, m);
      // Shape of the box until the real aspect is known; the tile then changes size when the
      // aspect arrives.
      const qreal fallback = image ? 4.0 / 3.0 : 16.0 / 9.0;
      L->size = thumbBoxSize(maxWidth, _host->windowSize().width(), _host->maxMediaHeight(), aspect.value_or(fallback));
      // Settled once here; paintImage and animating read this answer, so both follow the same
      // branch for one layout.
      L->localFile = _host->localFileExists(_in.key, m);
      // Gets the aspect as it is, possibly none, and not the fallback, which is a guess about the
      // shape.
      L->decodeLimit = imageDecodeLimit(L->size, aspect, _host->devicePixelRatio());
      break;
    }
    case FileTileView::audio: {
      // An unbounded width arrives as infinity and gives the full 284; a narrower one shrinks the
      // row.
      const qreal w = std::min(kAudioMaxWidth, std::isfinite(maxWidth) ? maxWidth : kAudioMaxWidth);
      L->size = QSizeF(w, kAudioHeight);
      L->button = QRectF(0, 0, kAudioHeight, kAudioHeight);
      L->pill = QRectF(w - kPillWidth, 0, kPillWidth, kAudioHeight);
      // What is left between button and pill, with a gap on each side: 284 - 44 - 60 - 20 = 160,
      // from x 54 to 214. A row narrower than 124 would give a negative width, hence the 0.
      L->middle = QRectF(kAudioHeight + kCardGap, 0, std::max<qreal>(0, w - kAudioHeight - kPillWidth - 2 * kCardGap), kAudioHeight);
      L->timeFont = styleFont(theme.text.bodySmall, scale);
      L->pillFont = styleFont(theme.text.bodyMedium, scale, 600);
      break;
    }
    case FileTileView::container:
    case FileTileView::generic: {
      const bool container = L->view == FileTileView::container;
      const qreal lead = container ? kAvatar : kCardIcon;
      L->icon = iconForMimeType(m.contentType);
      L->busy = container && _host->decrypting(_in.key);
      L->nameFont = styleFont(theme.text.bodyMedium, scale, 600);
      L->sizeFont = styleFont(theme.text.bodySmall, scale);
      L->nameLineHeight = QFontMetricsF(L->nameFont).height();
      L->sizeLineHeight = QFontMetricsF(L->sizeFont).height();
      const QString name = m.filename.isEmpty() ? (container ? QStringLiteral("file.hvf") : _host->texts().selectFile) : m.filename;
      // The width for text beside the icon: 300 offered to a generic card leaves 300 - 44 - 10 =
      // 246. Without a bound the window's width is used, and 24 is the least, so that line
      // breaking gets a positive width.
      const qreal room = std::max<qreal>(24, (std::isfinite(maxWidth) ? maxWidth : _host->windowSize().width()) - lead - kCardGap);
      L->nameLines = twoLines(name, L->nameFont, room);
      // The encrypted card shows a size only above 0; the generic card always.
      if (!container || m.filesize > 0) L->sizeText = formatByteSize(m.filesize);
      // The card shrinks to its widest text line and does not take all the room. An empty size
      // text has width 0 and does not count.
      const qreal textW = std::min(room, std::max(naturalWidth(L->nameLines, L->nameFont),
                                                  naturalWidth({L->sizeText}, L->sizeFont)));
      qreal textH = L->nameLines.size() * L->nameLineHeight;
      // paintCard adds up the same height, with the same gap of 2, to centre the text; change both
      // together.
      if (!L->sizeText.isEmpty()) textH += 2 + L->sizeLineHeight;
      // The icon sets the least height. A generic card with one name line of 20 and a size line of
      // 16 needs 38 and becomes 44; with two name lines it needs 58 and grows to that.
      L->size = QSizeF(lead + kCardGap + textW, std::max(lead, std::ceil(textH)));
      break;
    }
  }
  return L;
}

// One turn a second: 1250 ms gives 0.25. The phase comes from the clock and not from a counter in
// the tile, so spinners painted together turn together. Without a clock they stand still.
qreal FileMessageTile::spinnerPhase() const {
  const Clock* clock = _host->ports().clock;
  return clock ? qreal(clock->monotonicMs() % 1000) / 1000 : 0;
}

// Tells whether the tile shows something that moves and so has to be painted again without other
// changes.
bool FileMessageTile::animating(const FileTileLayout& l) const {
  if (l.busy) return true;
  if (l.meta.isOptimistic()) return false;
  const std::optional<DownloadedFileState> state = _host->downloadOf(l.meta.uploadId);
  switch (l.view) {
    case FileTileView::image: return downloadedFileAs<DownloadedFileLoading>(state) && !l.localFile;
    case FileTileView::video: {
      const FileTileHost::VideoView v = _host->videoOf(_in.key);
      // The same tests as in paintVideo: once none of poster, player or error is there, that
      // method falls through to paintProgress.
      return !v.posterFile && !v.player && !v.playerError && !downloadedFileAs<DownloadedFileError>(state);
    }
    case FileTileView::audio: return _host->audioOf(_in.key, l.meta).loading;
    default: return false;
  }
}

// box is where the tile lies on the painter's surface, while the layout's own rectangles start at
// (0, 0). The save and restore let the paint methods leave their pens, brushes and fonts behind.
void FileMessageTile::paint(QPainter& p, const QRectF& box, const FileTileLayout& l, const kit::ThemeData& theme) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  switch (l.view) {
    case FileTileView::image: paintImage(p, box, l, theme); break;
    case FileTileView::video: paintVideo(p, box, l, theme); break;
    case FileTileView::audio: paintAudio(p, box, l); break;
    case FileTileView::container:
    case FileTileView::generic: paintCard(p, box, l); break;
  }
  p.restore();
  // Told after every paint, and with the tile's own meta, not the one shownMeta gave the layout.
  _host->painted(_in.key, _in.meta, _in.hvEncryptedChat);
}

void FileMessageTile::paintCard(QPainter& p, const QRectF& box, const FileTileLayout& l) const {
  const QColor ink = _in.textColor;
  const bool container = l.view == FileTileView::container;
  qreal textLeft;
  if (container) {
    const QRectF lead(box.left(), box.center().y() - kAvatar / 2, kAvatar, kAvatar);
    if (l.busy) {
      paintSpinner(p, lead.center(), 22, 2, kBrand, spinnerPhase());
    } else {
      // The companion's mark: a round badge with a lock.
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(kBrand, 0.9));
      p.drawEllipse(lead);
      p.setPen(QPen(Qt::white, 1.8));
      p.setBrush(Qt::NoBrush);
      const QPointF c = lead.center();
      // The shackle is the upper half of a circle, 0 to 180 degrees; its ends lie 5 above the
      // centre, just over the body, which starts 4 above it.
      p.drawArc(QRectF(c.x() - 5, c.y() - 10, 10, 10), 0, 180 * 16);
      p.fillRect(QRectF(c.x() - 7, c.y() - 4, 14, 11), Qt::white);
    }
    textLeft = lead.right() + kCardGap;
  } else {
    const QRectF square(box.left(), box.top() + (box.height() - kCardIcon) / 2, kCardIcon, kCardIcon);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(ink, 0.1));
    p.drawRoundedRect(square, 10, 10);
    paintCardIcon(p, QRectF(square.center().x() - 11, square.center().y() - 11, 22, 22), l.icon, ink);
    textLeft = square.right() + kCardGap;
  }
  qreal textH = l.nameLines.size() * l.nameLineHeight + (l.sizeText.isEmpty() ? 0 : 2 + l.sizeLineHeight);
  // Centres the text block: 38 of text in a height of 44 starts 3 down. If the box is lower than
  // the text, it starts at the top edge and runs over the bottom only.
  qreal y = box.top() + std::max<qreal>(0, (box.height() - textH) / 2);
  const qreal w = box.right() - textLeft;
  p.setPen(ink);
  p.setFont(l.nameFont);
  for (const QString& line : l.nameLines) {
    // The extra pixel of width leaves slack for rounding, since drawText clips to its rectangle.
    p.drawText(QRectF(textLeft, y, w + 1, l.nameLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += l.nameLineHeight;
  }
  if (!l.sizeText.isEmpty()) {
    p.setPen(withAlpha(ink, 0.7));
    p.setFont(l.sizeFont);
    p.drawText(QRectF(textLeft, y + 2, w + 1, l.sizeLineHeight), Qt::AlignLeft | Qt::AlignVCenter, l.sizeText);
  }
}

void FileMessageTile::paintProgress(QPainter& p, const QRectF& box, qint64 uploadId, const kit::ThemeData& theme) const {
  const std::optional<DownloadedFileState> state = _host->downloadOf(uploadId);
  const auto* loading = downloadedFileAs<DownloadedFileLoading>(state);
  const std::optional<double> progress = loading ? loading->progress() : std::nullopt;
  const QColor secondary = theme.colors.onSurfaceVariant;
  // No download state, one that is not loading, and a loading one without a known total share this
  // branch: a spinner in place of a percentage.
  if (!progress) {
    paintSpinner(p, box.center(), 24, 2, secondary, spinnerPhase());
    return;
  }
  const QRectF ring(box.center().x() - 18.5, box.center().y() - 18.5, 37, 37);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(withAlpha(secondary, 0.2), 3));
  p.drawEllipse(ring);
  p.setPen(QPen(secondary, 3, Qt::SolidLine, Qt::FlatCap));
  // Starts at twelve o'clock, 90 degrees, and sweeps clockwise because the span is negative:
  // progress 0.25 gives -1440, a quarter turn, with "25%" written inside.
  p.drawArc(ring, 90 * 16, -int(std::round(*progress * 360 * 16)));
  QFont f = theme.text.labelMedium.font();
  f.setPixelSize(10);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(secondary);
  p.drawText(ring, Qt::AlignCenter, QString::number(std::lround(*progress * 100)) + QLatin1Char('%'));
}

void FileMessageTile::paintError(QPainter& p, const QRectF& box, const QString& text, const kit::ThemeData& theme) const {
  p.fillRect(box, theme.colors.surfaceContainerHighest);
  const QRectF inner = box.adjusted(8, 8, -8, -8);
  QFont f = theme.text.labelMedium.font();
  f.setPixelSize(11);
  const QFontMetricsF fm(f);
  const QStringList lines = twoLines(text.isEmpty() ? _host->texts().tapToRetryDownload : text, f, inner.width());
  const qreal textH = lines.size() * fm.height();
  // A 28 px slot for the sign, a gap of 6 and the text are centred as one block; the sign's centre
  // is therefore 14 below the block's top.
  const qreal total = 28 + 6 + textH;
  qreal y = inner.center().y() - total / 2;
  // An outlined circle with an exclamation mark.
  const QPointF c(inner.center().x(), y + 14);
  p.setPen(QPen(theme.colors.error, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, 11, 11);
  p.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 2));
  p.drawPoint(QPointF(c.x(), c.y() + 6));
  y += 28 + 6;
  p.setPen(theme.colors.onSurfaceVariant);
  p.setFont(f);
  for (const QString& line : lines) {
    p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
    y += fm.height();
  }
}

void FileMessageTile::paintImage(QPainter& p, const QRectF& box, const FileTileLayout& l, const kit::ThemeData& theme) const {
  const FileMessageMeta& m = l.meta;
  bool failed = false;
  // A local file comes before the download state, so a picture that is on this device shows
  // without waiting for a download.
  if (l.localFile) {
    const QImage* image =
        _host->pictureFor(_in.key, thumbKeyOfFile(m.localPath, l.decodeLimit), m.localPath, {}, l.decodeLimit, &failed);
    // No picture and no failure draws nothing in this pass; the error sign is kept for a failed
    // decode.
    if (image) paintPicture(p, box, *image, false);
    else if (failed) paintError(p, box, {}, theme);
    return;
  }
  const std::optional<DownloadedFileState> state = _host->downloadOf(m.uploadId);
  if (const auto* ready = downloadedFileAs<DownloadedFileReady>(state)) {
    // Bytes in memory come first: the path stays empty when there are any, and the file is named
    // only when there are none.
    const QString path = ready->bytes.isEmpty() ? ready->file.value_or(QString()) : QString();
    const QImage* image = _host->pictureFor(_in.key, thumbKeyOfUpload(m.uploadId, l.decodeLimit), path, ready->bytes,
                                            l.decodeLimit, &failed);
    if (image) {
      // The same half-pixel tolerance as in paintPicture, where such an image is copied unscaled.
      // It then fits the box and the clip can be spared.
      const bool exact = std::abs(image->width() / image->devicePixelRatio() - box.width()) < 0.5 &&
                         std::abs(image->height() / image->devicePixelRatio() - box.height()) < 0.5;
      if (!exact) {
        p.save();
        p.setClipRect(box);
      }
      paintPicture(p, box, *image, true);
      if (!exact) p.restore();
    } else if (failed) {
      paintError(p, box, {}, theme);
    }
    return;
  }
  if (downloadedFileAs<DownloadedFileError>(state)) return paintError(p, box, _host->texts().tapToRetryDownload, theme);
  paintProgress(p, box, m.uploadId, theme);
}

void FileMessageTile::paintVideo(QPainter& p, const QRectF& box, const FileTileLayout& l, const kit::ThemeData& theme) const {
  const FileMessageMeta& m = l.meta;
  const FileTileHost::VideoView v = _host->videoOf(_in.key);
  // The poster comes before the player. The play badge is drawn even while the poster is still
  // missing, so the tile reads as a video from the start.
  if (v.posterFile) {
    bool failed = false;
    const QImage* poster = _host->pictureFor(_in.key, thumbKeyOfPoster(*v.posterFile, l.decodeLimit), *v.posterFile, {},
                                             l.decodeLimit, &failed);
    p.save();
    p.setClipRect(box);
    if (poster) paintPicture(p, box, *poster, false);
    p.restore();
    paintPlayBadge(p, box.center());
    return;
  }
  if (v.player) {
    const QImage frame = v.player->currentFrame();
    p.save();
    p.setClipRect(box);
    p.fillRect(box, Qt::black);
    // Until the player has a frame, the black ground and the badge stand alone.
    if (!frame.isNull()) paintPicture(p, box, frame, true);
    p.restore();
    paintPlayBadge(p, box.center());
    return;
  }
  const std::optional<DownloadedFileState> state = _host->downloadOf(m.uploadId);
  if (v.playerError || downloadedFileAs<DownloadedFileError>(state)) {
    const FileTileTexts& t = _host->texts();
    // A format that cannot be played offers to open the file; other failures, a failed download
    // among them, offer another try.
    return paintError(p, box, v.unsupported ? t.videoFormatUnsupportedTapToOpen : t.tapToRetryDownload, theme);
  }
  paintProgress(p, box, m.uploadId, theme);
}

void FileMessageTile::paintAudio(QPainter& p, const QRectF& box, const FileTileLayout& l) const {
  const AudioBubbleView a = _host->audioOf(_in.key, l.meta);
  const QColor ink = _in.textColor;
  const QPointF o = box.topLeft();
  // The layout's rectangles are relative to the tile, so each is moved to the box before drawing;
  // tapAt tests the pill unmoved, against local points.
  const QRectF button = l.button.translated(o);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(ink, 0.1));
  p.drawEllipse(button);
  if (a.loading)
    paintSpinner(p, button.center(), 22, 2, ink, spinnerPhase());
  else if (a.playing)
    paintPause(p, button.center(), 26, ink);
  else
    paintPlayTriangle(p, button.center() + QPointF(1.5, 0), 26, ink);
  const QRectF middle = l.middle.translated(o);
  const QRectF track(middle.left(), middle.center().y() - 1.5, middle.width(), 3);
  p.setBrush(withAlpha(ink, 0.2));
  p.drawRoundedRect(track, 2, 2);
  // At 0 nothing is drawn, as a rounded rectangle without width has no use. A bar of 0.5 on a
  // track of 160 fills 80.
  if (a.bar > 0) {
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * a.bar, 3), 2, 2);
  }
  p.setPen(withAlpha(ink, 0.7));
  p.setFont(l.timeFont);
  const qreal timeH = QFontMetricsF(l.timeFont).height();
  p.drawText(QRectF(middle.left(), middle.bottom() - timeH, middle.width() + 1, timeH), Qt::AlignLeft | Qt::AlignBottom, a.timeText);
  const QRectF pill = l.pill.translated(o);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(ink, 0.1));
  p.drawRoundedRect(pill, 14, 14);
  p.setPen(ink);
  p.setFont(l.pillFont);
  p.drawText(pill, Qt::AlignCenter, a.speedLabel);
}

// Returns the action for a point and does not run it; an empty function means there is nothing to
// tap. The actions capture the host and copies of key and meta, not the tile, so they still work
// after the tile is gone.
std::function<void()> FileMessageTile::tapAt(const QPointF& local, const FileTileLayout& l) const {
  if (!QRectF(QPointF(0, 0), l.size).contains(local)) return {};
  FileTileHost* host = _host;
  const FileMessageMeta m = l.meta;
  const QString key = _in.key;
  switch (l.view) {
    case FileTileView::image:
      // An optimistic message gets no action here, nor in the video, generic and container views.
      if (m.isOptimistic()) return {};
      return [host, m] { host->imageTap(m); };
    case FileTileView::video:
      if (m.isOptimistic()) return {};
      return [host, key, m] { host->videoTap(key, m); };
    case FileTileView::audio:
      // Tested before tappable, so the speed can be changed while the audio itself cannot be
      // started. Everywhere else in the row, not just on the button, a tap goes to the audio.
      if (l.pill.contains(local)) return [host] { host->speedTap(); };
      if (!host->audioOf(key, m).tappable) return {};
      return [host, key, m] { host->audioTap(key, m); };
    case FileTileView::generic:
      if (m.isOptimistic()) return {};
      return [host, m] { host->genericTap(m); };
    case FileTileView::container:
      if (m.isOptimistic() || !host->containerTappable(key, _in.hvEncryptedChat)) return {};
      return [host, key, m] { host->decryptTap(key, m); };
  }
  return {};
}

// Only pictures have a secondary action, under the same conditions as their tap: inside the tile
// and not optimistic.
std::function<void()> FileMessageTile::secondaryTapAt(const QPointF& local, const FileTileLayout& l) const {
  if (l.view != FileTileView::image || l.meta.isOptimistic() || !QRectF(QPointF(0, 0), l.size).contains(local)) return {};
  FileTileHost* host = _host;
  const FileMessageMeta m = l.meta;
  return [host, m] { host->imageSecondaryTap(m); };
}

}  // namespace app
