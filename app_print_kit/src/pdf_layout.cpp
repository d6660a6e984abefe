/*
 * Turns a tree of blocks into PDF bytes in three steps. Each block's layout appends slices to one
 * shared list, each slice with a height and a closure that paints it later; containers, rows and
 * tables lay out their children first and then adjust or join the slices they got. paginate then
 * assigns the slices to pages, and buildPdf paints header, decorations, slices and footer page by
 * page. Layout has to measure with the same PDF writer that is painted on, since font metrics
 * depend on the device. The finished bytes pass through the text map step last.
 */
#include "app_print_kit/pdf_layout.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>

#include "app_print_kit/pdf_text_map.h"
#include "app_ui_kit/rich_text/text_span.h"

namespace print {

// The empty braces take the defaults of PageFormat, which are the A4 values.
PageFormat PageFormat::a4() { return {}; }
PageFormat PageFormat::a5() { return {419.53, 595.28, 56.69, 56.69, 56.69, 56.69}; }
PageFormat PageFormat::letter() { return {612, 792, 72, 72, 72, 72}; }
PageFormat PageFormat::legal() { return {612, 1008, 72, 72, 72, 72}; }

// Only the paper sides are swapped: A4 becomes 841.89 x 595.28, and each margin stays with its own
// edge of the page.
PageFormat PageFormat::landscape() const {
  if (isLandscape()) return *this;
  PageFormat f = *this;
  std::swap(f.width, f.height);
  return f;
}

PageFormat PageFormat::portrait() const {
  if (!isLandscape()) return *this;
  PageFormat f = *this;
  std::swap(f.width, f.height);
  return f;
}

PageFormat PageFormat::withMinimumMargins(qreal minimum) const {
  PageFormat f = *this;
  f.marginTop = std::max(f.marginTop, minimum);
  f.marginBottom = std::max(f.marginBottom, minimum);
  f.marginLeft = std::max(f.marginLeft, minimum);
  f.marginRight = std::max(f.marginRight, minimum);
  return f;
}

// A target without a scheme, such as a bare path, has an empty scheme here and prints as plain
// text.
bool isAnnotatedLinkTarget(const QString& target) {
  const QString scheme = QUrl(target).scheme().toLower();
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel";
}

namespace {

// Binding the font to the device makes its point size resolve at that device's resolution; without
// a device the default one applies. An empty family list gives an empty name instead of an
// out-of-range access.
QFont fontFor(const TextStyle& style, QPaintDevice* device) {
  QFont font(style.families.value(0), -1, -1, false);
  font.setFamilies(style.families);
  font.setPointSizeF(style.size);
  font.setBold(style.bold);
  font.setItalic(style.italic);
  font.setUnderline(style.underline);
  font.setStrikeOut(style.strike);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return device ? QFont(font, device) : font;
}

// QTextLayout aligns to the edge it is given: the leading edge (of a paragraph
// set left, the default) is the right one for right-to-left text.
Qt::Alignment qtAlign(Align align, Qt::LayoutDirection direction) {
  switch (align) {
    case Align::center: return Qt::AlignHCenter;
    case Align::right: return Qt::AlignRight;
    case Align::left: break;
  }
  return direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
}

// Decorations hold their own x and do not follow the slice's, so both are moved. Slices before
// `from` belong to earlier siblings in the same list and stay where they are.
void shift(std::vector<Slice>& slices, size_t from, qreal dx) {
  for (size_t i = from; i < slices.size(); ++i) {
    slices[i].x += dx;
    for (Decoration& d : slices[i].decorations) d.x += dx;
  }
}

// A paragraph shaped once as a whole and handed out line by line, one slice per line, which is
// what lets it split between pages.
class RichTextBlock final : public Block {
 public:
  RichTextBlock(std::vector<TextRun> runs, TextStyle root, Align align)
      : runs_(std::move(runs)), root_(std::move(root)), align_(align) {}

  void layout(qreal width, LayoutContext& context, std::vector<Slice>& out) const override {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const TextRun& run : runs_) {
      if (run.text.isEmpty()) continue;
      QTextCharFormat format;
      format.setFont(fontFor(run.style, context.device), QTextCharFormat::FontPropertiesAll);
      format.setForeground(run.style.color);
      if (run.style.underline && run.style.underlineColor.isValid())
        format.setUnderlineColor(run.style.underlineColor);
      if (run.style.background.isValid()) format.setBackground(run.style.background);
      if (!run.link.isEmpty() && isAnnotatedLinkTarget(run.link)) {
        format.setAnchor(true);
        format.setAnchorHref(run.link);
      }
      QString piece = run.text;
      // QTextLayout breaks a line at the line separator, not at a line feed. One character
      // replaces one, so the format ranges still fit.
      piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
      // The range starts at the text's length before the piece is added: runs "ab" and "cd" start
      // at 0 and 2. Appending first would shift each format past its run.
      formats.append({int(text.size()), int(piece.size()), format});
      text += piece;
    }
    // A paragraph without text yields no slice and takes no height; a blank gap needs a spacer.
    if (text.isEmpty()) return;
    // Shared because the paint closures run long after this method has returned, and a QTextLine
    // is only a handle into its layout.
    auto layout = std::make_shared<QTextLayout>(text, fontFor(root_, context.device), context.device);
    // The paragraph's base direction is its first strong character's, as on
    // screen; QTextOption starts with the interface's.
    const Qt::LayoutDirection direction = kit::firstStrongDirection(text).value_or(Qt::LeftToRight);
    QTextOption option(qtAlign(align_, direction));
    option.setTextDirection(direction);
    // A word wider than the column is broken inside, so that it does not run over the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->beginLayout();
    qreal y = 0;
    std::vector<QTextLine> lines;
    for (;;) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height() + root_.lineSpacing;
      lines.push_back(line);
    }
    layout->endLayout();
    for (size_t i = 0; i < lines.size(); ++i) {
      const int index = int(i);
      Slice slice;
      // The extra spacing goes between lines and not after the last: three lines of 14 with a
      // spacing of 2 give slices of 16, 16 and 14.
      slice.height = lines[i].height() + (i + 1 < lines.size() ? root_.lineSpacing : 0);
      slice.paint = [layout, index](QPainter& painter, QPointF at) {
        const QTextLine line = layout->lineAt(index);
        // Drawing adds the line's own y within the paragraph, so it is subtracted first. A line at
        // y 32 to be painted at 100 gets the origin 68 and lands at 100 on whichever page it
        // falls.
        line.draw(&painter, at - QPointF(0, line.y()));
      };
      out.push_back(std::move(slice));
    }
  }

 private:
  std::vector<TextRun> runs_;
  TextStyle root_;
  Align align_;
};

// The slice has no paint closure, so whoever paints slices has to test for one before calling it.
class SpacerBlock final : public Block {
 public:
  explicit SpacerBlock(qreal height) : height_(height) {}
  void layout(qreal, LayoutContext&, std::vector<Slice>& out) const override {
    Slice slice;
    slice.height = height_;
    out.push_back(std::move(slice));
  }

 private:
  qreal height_;
};

class RuleBlock final : public Block {
 public:
  RuleBlock(qreal height, qreal thickness, QColor color)
      : height_(height), thickness_(thickness), color_(color) {}
  void layout(qreal width, LayoutContext&, std::vector<Slice>& out) const override {
    Slice slice;
    slice.height = height_;
    slice.paint = [width, h = height_, t = thickness_, c = color_](QPainter& painter, QPointF at) {
      // A height of 10 with a thickness of 1 leaves 4.5 above and below the line.
      painter.fillRect(QRectF(at.x(), at.y() + (h - t) / 2, width, t), c);
    };
    out.push_back(std::move(slice));
  }

 private:
  qreal height_, thickness_;
  QColor color_;
};

// A marker without height or paint; paginate acts on it and never places it on a page.
class BreakBlock final : public Block {
 public:
  void layout(qreal, LayoutContext&, std::vector<Slice>& out) const override {
    Slice slice;
    slice.pageBreak = true;
    out.push_back(std::move(slice));
  }
};

// Draws nothing itself: it tags each slice of its child and its padding with one decoration id,
// and paintDecorations later joins the slices with that id into one fill per page.
class ContainerBlock final : public Block {
 public:
  ContainerBlock(BlockPtr child, ContainerStyle style) : child_(std::move(child)), style_(style) {}
  void layout(qreal width, LayoutContext& context, std::vector<Slice>& out) const override {
    Decoration decoration;
    decoration.id = context.newId();
    decoration.width = width;
    decoration.fill = style_.fill;
    decoration.barWidth = style_.barWidth;
    decoration.barColor = style_.barColor;
    decoration.radius = style_.radius;
    const size_t first = out.size();
    if (style_.padTop > 0) out.push_back(Slice{style_.padTop, 0, {}, {}, false, 0});
    const size_t inner = out.size();
    // With a width of 400, a bar of 3 and side paddings of 8, the child gets 381 points and moves
    // right by 11.
    const qreal left = style_.padLeft + style_.barWidth;
    if (child_) child_->layout(std::max<qreal>(1, width - left - style_.padRight), context, out);
    // Done before this container's own decoration is added, so the child's content and inner fills
    // move in while this fill stays at the outer edge.
    shift(out, inner, left);
    if (style_.padBottom > 0) out.push_back(Slice{style_.padBottom, 0, {}, {}, false, 0});
    for (size_t i = first; i < out.size(); ++i) {
      Decoration d = decoration;
      d.x = 0;
      // Inner containers have added theirs by now, so inserting at the front keeps the list
      // outermost first, the order the painting depends on.
      out[i].decorations.insert(out[i].decorations.begin(), d);
    }
  }

 private:
  BlockPtr child_;
  ContainerStyle style_;
};

class ColumnBlock final : public Block {
 public:
  explicit ColumnBlock(std::vector<BlockPtr> children) : children_(std::move(children)) {}
  void layout(qreal width, LayoutContext& context, std::vector<Slice>& out) const override {
    for (const BlockPtr& child : children_)
      if (child) child->layout(width, context, out);
  }

 protected:
  std::vector<BlockPtr> children_;
};

// The id is written after the children are laid out, so it replaces the id of a group nested
// inside: the outermost group decides.
class GroupBlock final : public Block {
 public:
  explicit GroupBlock(std::vector<BlockPtr> children) : children_(std::move(children)) {}
  void layout(qreal width, LayoutContext& context, std::vector<Slice>& out) const override {
    const int id = context.newId();
    const size_t first = out.size();
    for (const BlockPtr& child : children_)
      if (child) child->layout(width, context, out);
    for (size_t i = first; i < out.size(); ++i) out[i].group = id;
  }

 private:
  std::vector<BlockPtr> children_;
};

// Side by side columns of slices joined line by line: the i-th slices of all
// columns form one slice as high as the highest of them.
struct Lane {
  // Measured from the left edge of the row; the lane's slices are laid out as if it began at 0.
  qreal x = 0;
  qreal width = 0;
  std::vector<Slice> slices;
};

// Lanes with line heights 14, 14, 14 and 20 give three slices of 20, 14 and 14. The lanes are
// moved into shared storage that the closures keep alive, so the caller's vector must not be used
// afterwards.
void zipLanes(std::vector<Lane>& lanes, std::vector<Slice>& out,
              const std::function<void(QPainter&, QPointF, qreal, size_t, size_t)>& around = {}) {
  size_t count = 0;
  for (const Lane& lane : lanes) count = std::max(count, lane.slices.size());
  auto shared = std::make_shared<std::vector<Lane>>(std::move(lanes));
  for (size_t i = 0; i < count; ++i) {
    Slice slice;
    for (const Lane& lane : *shared)
      if (i < lane.slices.size()) {
        slice.height = std::max(slice.height, lane.slices[i].height);
        // Neither breaks nor group ids of the lanes reach the joined slice, since it has to move
        // as one. To keep a whole row on one page, wrap the row itself in a group.
        slice.pageBreak = false;
        for (Decoration d : lane.slices[i].decorations) {
          d.x += lane.x;
          slice.decorations.push_back(d);
        }
      }
    const qreal height = slice.height;
    slice.paint = [shared, i, count, height, around](QPainter& painter, QPointF at) {
      // Runs before the lanes' content, so a cell's fill and lines lie under its text.
      if (around) around(painter, at, height, i, count);
      for (const Lane& lane : *shared) {
        if (i >= lane.slices.size()) continue;
        const Slice& s = lane.slices[i];
        if (s.paint) s.paint(painter, at + QPointF(lane.x + s.x, 0));
      }
    };
    out.push_back(std::move(slice));
  }
}

class RowBlock final : public Block {
 public:
  explicit RowBlock(std::vector<RowItem> items) : items_(std::move(items)) {}
  void layout(qreal width, LayoutContext& context, std::vector<Slice>& out) const override {
    qreal fixed = 0;
    int flexible = 0;
    for (const RowItem& item : items_) {
      if (item.width < 0)
        ++flexible;
      else
        fixed += item.width;
    }
    // With a width of 400 and one fixed child of 100, two flexible children get 150 each. If the
    // fixed ones leave nothing, each still gets 1 point, so no layout runs with a zero or negative
    // width.
    const qreal flexWidth = flexible ? std::max<qreal>(1, (width - fixed) / flexible) : 0;
    std::vector<Lane> lanes;
    qreal x = 0;
    for (const RowItem& item : items_) {
      Lane lane;
      lane.x = x;
      lane.width = item.width < 0 ? flexWidth : item.width;
      // An item without a block still takes up its width, which makes it a horizontal gap.
      if (item.block) item.block->layout(lane.width, context, lane.slices);
      x += lane.width;
      lanes.push_back(std::move(lane));
    }
    zipLanes(lanes, out);
  }

 private:
  std::vector<RowItem> items_;
};

class PictureBlock final : public Block {
 public:
  PictureBlock(QImage image, qreal maxWidth, qreal maxHeight, bool enlarge)
      : image_(std::move(image)), maxWidth_(maxWidth), maxHeight_(maxHeight), enlarge_(enlarge) {}
  void layout(qreal width, LayoutContext&, std::vector<Slice>& out) const override {
    if (image_.isNull()) return;
    const qreal boxW = std::min(width, maxWidth_);
    // The tighter side decides: 800 x 400 pixels in a box of 400 x 300 gives min(0.5, 0.75), so
    // 400 x 200 points. A 50 x 50 image would fit at 6, but stays at 1 unless it may be enlarged.
    const qreal fit = std::min(boxW / image_.width(), maxHeight_ / image_.height());
    const qreal scale = enlarge_ ? fit : std::min<qreal>(1, fit);
    const QSizeF size(image_.width() * scale, image_.height() * scale);
    Slice slice;
    slice.height = size.height();
    slice.paint = [image = image_, size, width](QPainter& painter, QPointF at) {
      // Centred in the whole column, not in the maxWidth box.
      painter.drawImage(QRectF(QPointF(at.x() + (width - size.width()) / 2, at.y()), size), image);
    };
    out.push_back(std::move(slice));
  }

 private:
  QImage image_;
  qreal maxWidth_, maxHeight_;
  bool enlarge_;
};

// Each table row is a set of lanes joined by zipLanes, with one lane per column and one slice per
// text line, so a page can end between two rows or between the lines of a tall one. The header is
// laid out once, ahead of the body.
class TableBlock final : public Block {
 public:
  TableBlock(std::vector<TableCell> header, std::vector<std::vector<TableCell>> body, TableStyle style)
      : header_(std::move(header)), body_(std::move(body)), style_(std::move(style)) {}

  void layout(qreal width, LayoutContext& context, std::vector<Slice>& out) const override {
    size_t columns = header_.size();
    // The longest row sets the column count; shorter rows, the header included, are filled up with
    // empty cells.
    for (const auto& r : body_) columns = std::max(columns, r.size());
    if (columns == 0) return;
    const qreal cellWidth = width / qreal(columns);
    auto addRow = [&](const std::vector<TableCell>& cells, QColor fill, bool firstRow) {
      std::vector<Lane> lanes;
      for (size_t c = 0; c < columns; ++c) {
        Lane lane;
        lane.x = c * cellWidth + style_.padH;
        lane.width = cellWidth - 2 * style_.padH;
        if (c < cells.size()) {
          richText(cells[c].runs, cells[c].style, cells[c].align)
              ->layout(std::max<qreal>(1, lane.width), context, lane.slices);
        }
        // An empty or missing cell then has padding, line and padding like a one-line cell, and
        // its row still gets the height of both paddings.
        if (lane.slices.empty()) lane.slices.push_back(Slice{0, 0, {}, {}, false, 0});
        // Vertical padding belongs to the first and last line of the cell.
        lane.slices.insert(lane.slices.begin(), Slice{style_.padV, 0, {}, {}, false, 0});
        lane.slices.push_back(Slice{style_.padV, 0, {}, {}, false, 0});
        lanes.push_back(std::move(lane));
      }
      // Copied because the closure runs at paint time and should not depend on this block still
      // existing.
      const TableStyle st = style_;
      auto around = [st, width, columns, cellWidth, fill, firstRow](QPainter& painter, QPointF at, qreal h,
                                                                    size_t i, size_t count) {
        if (fill.isValid()) painter.fillRect(QRectF(at.x(), at.y(), width, h), fill);
        const qreal t = st.lineWidth;
        // One more line than there are columns. Inner lines are centred on the column boundary,
        // while the outer two stay inside the table: with a width of 400 and a line of 0.5, the
        // last one covers 399.5 to 400.
        for (size_t c = 0; c <= columns; ++c) {
          const qreal x = std::min(at.x() + c * cellWidth, at.x() + width - t / 2);
          painter.fillRect(QRectF(x - (c == 0 ? 0 : t / 2), at.y(), t, h), st.lineColor);
        }
        // Only the table's first row draws a top line; each later row sits under the bottom line
        // of the row before it, so no line is drawn twice.
        if (i == 0 && firstRow) painter.fillRect(QRectF(at.x(), at.y(), width, t), st.lineColor);
        if (i + 1 == count) painter.fillRect(QRectF(at.x(), at.y() + h - t / 2, width, t), st.lineColor);
      };
      zipLanes(lanes, out, around);
    };
    bool first = true;
    if (!header_.empty()) {
      addRow(header_, style_.headerFill, true);
      first = false;
    }
    for (const auto& r : body_) {
      // Without a header, the first body row draws the table's top line.
      addRow(r, QColor(), first);
      first = false;
    }
  }

 private:
  std::vector<TableCell> header_;
  std::vector<std::vector<TableCell>> body_;
  TableStyle style_;
};

// Points into the slice list given to paginate, so that list must outlive the pages and stay
// unchanged. The y counts from the top of the content area.
struct PlacedSlice {
  const Slice* slice;
  qreal y;
};

// Slices onto pages of `contentHeight`: a forced break starts a new page
// (none on an empty page, none at the end), a group that does not fit the rest of the page
// starts a new one when it fits an empty page, and is laid out without that
// rule when it does not.
std::vector<std::vector<PlacedSlice>> paginate(const std::vector<Slice>& slices, qreal contentHeight) {
  // Starts with one page, so a document without content still gives a page with its header and
  // footer.
  std::vector<std::vector<PlacedSlice>> pages(1);
  qreal y = 0;
  auto newPage = [&] {
    pages.emplace_back();
    y = 0;
  };
  // A break takes effect when content follows it, so a trailing one adds no
  // empty page.
  bool breakPending = false;
  for (size_t i = 0; i < slices.size(); ++i) {
    const Slice& s = slices[i];
    if (s.pageBreak) {
      // Ignored while the page is empty, and several breaks in a row count as one.
      breakPending = breakPending || !pages.back().empty();
      continue;
    }
    if (breakPending) {
      newPage();
      breakPending = false;
    }
    // True only at the first slice of a group, where the whole height is added up ahead; the
    // slices after it follow the normal rule.
    if (s.group != 0 && (i == 0 || slices[i - 1].group != s.group)) {
      qreal groupHeight = 0;
      for (size_t j = i; j < slices.size() && slices[j].group == s.group; ++j) groupHeight += slices[j].height;
      // With 700 points per page and y at 500, a group of 300 moves to a new page. One of 800
      // would not fit there either, so it starts at 500 and splits.
      if (y + groupHeight > contentHeight && !pages.back().empty() && groupHeight <= contentHeight) newPage();
    }
    // The small allowance keeps rounding in the summed heights from pushing out a slice that just
    // fits. A slice taller than a page is placed on an empty one anyway, where another new page
    // would not help.
    if (y + s.height > contentHeight + 0.01 && !pages.back().empty()) newPage();
    pages.back().push_back({&s, y});
    y += s.height;
  }
  return pages;
}

void paintDecorations(QPainter& painter, const std::vector<PlacedSlice>& page, QPointF origin) {
  // Each decoration id drawn once over its extent on this page, outer first.
  struct Extent {
    Decoration d;
    qreal top, bottom;
    size_t depth;
  };
  std::vector<Extent> extents;
  for (const PlacedSlice& p : page) {
    for (size_t k = 0; k < p.slice->decorations.size(); ++k) {
      const Decoration& d = p.slice->decorations[k];
      // The first slice with an id sets the top and each later one moves the bottom. This is done
      // per page, so a container split over two pages gets a complete rounded box on both.
      auto it = std::find_if(extents.begin(), extents.end(), [&](const Extent& e) { return e.d.id == d.id; });
      if (it == extents.end())
        extents.push_back({d, p.y, p.y + p.slice->height, k});
      else
        it->bottom = p.y + p.slice->height;
    }
  }
  // The depth is the position in the slice's list, where outer containers come first; painting in
  // that order lays inner fills over outer ones.
  std::stable_sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.depth < b.depth; });
  // Keeps the antialiasing setting to the decorations; text and table lines are painted with the
  // painter's previous hints.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const Extent& e : extents) {
    const QRectF rect(origin.x() + e.d.x, origin.y() + e.top, e.d.width, e.bottom - e.top);
    if (e.d.fill.isValid()) {
      QPainterPath path;
      path.addRoundedRect(rect, e.d.radius, e.d.radius);
      painter.fillPath(path, e.d.fill);
    }
    if (e.d.barWidth > 0) painter.fillRect(QRectF(rect.topLeft(), QSizeF(e.d.barWidth, rect.height())), e.d.barColor);
  }
  painter.restore();
}

// Owns the output chain. The buffer writes into bytes_ and the writer into the buffer, so the
// members are declared in that order and destroyed in reverse.
class ContentDevice {
 public:
  ContentDevice() : buffer_(&bytes_) {
    buffer_.open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(&buffer_);
    // At 72 dots per inch one device unit is one point, so layout sizes need no conversion.
    writer_->setResolution(72);
  }
  QPdfWriter& writer() { return *writer_; }
  // The writer is dropped before the bytes are handed out, so writer() must not be called after
  // this, and painting must have ended before it.
  QByteArray take() {
    writer_.reset();
    return bytes_;
  }

 private:
  QByteArray bytes_;
  QBuffer buffer_;
  std::unique_ptr<QPdfWriter> writer_;
};

}  // namespace

BlockPtr richText(std::vector<TextRun> runs, TextStyle rootStyle, Align align) {
  return std::make_shared<RichTextBlock>(std::move(runs), std::move(rootStyle), align);
}
BlockPtr spacer(qreal height) { return std::make_shared<SpacerBlock>(height); }
BlockPtr horizontalRule(qreal height, qreal thickness, QColor color) {
  return std::make_shared<RuleBlock>(height, thickness, color);
}
BlockPtr pageBreak() { return std::make_shared<BreakBlock>(); }
// Recognises only a bare break; one inside a column or another block is not found. A null block
// gives false.
bool isPageBreak(const BlockPtr& block) { return dynamic_cast<const BreakBlock*>(block.get()) != nullptr; }
BlockPtr container(BlockPtr child, ContainerStyle style) {
  return std::make_shared<ContainerBlock>(std::move(child), style);
}
BlockPtr column(std::vector<BlockPtr> children) { return std::make_shared<ColumnBlock>(std::move(children)); }
BlockPtr row(std::vector<RowItem> items) { return std::make_shared<RowBlock>(std::move(items)); }
BlockPtr picture(QImage image, qreal maxWidth, qreal maxHeight, bool enlarge) {
  return std::make_shared<PictureBlock>(std::move(image), maxWidth, maxHeight, enlarge);
}
BlockPtr keepTogether(std::vector<BlockPtr> children) { return std::make_shared<GroupBlock>(std::move(children)); }
BlockPtr table(std::vector<TableCell> header, std::vector<std::vector<TableCell>> body, TableStyle style) {
  return std::make_shared<TableBlock>(std::move(header), std::move(body), std::move(style));
}

// Lays the block out and throws the slices away, so a counter of its own is enough for the ids. A
// null block measures 0.
qreal measure(const BlockPtr& block, qreal width, QPaintDevice* device) {
  int ids = 0;
  LayoutContext context{device, &ids};
  std::vector<Slice> slices;
  if (block) block->layout(width, context, slices);
  qreal h = 0;
  for (const Slice& s : slices) h += s.height;
  return h;
}

QByteArray buildPdf(const PdfDocument& document) {
  const PageFormat& f = document.format;
  const qreal contentWidth = f.width - f.marginLeft - f.marginRight;
  if (contentWidth <= 1 || f.height - f.marginTop - f.marginBottom <= 1)
    throw PdfBuildError("the page leaves no room for content");

  ContentDevice device;
  QPdfWriter& writer = device.writer();
  writer.setTitle(document.title);
  writer.setCreator(QStringLiteral("Pelorin Chat"));
  writer.setPageSize(QPageSize(QSizeF(f.width, f.height), QPageSize::Point, QString(), QPageSize::ExactMatch));
  // With no margins on the writer, the painter's origin is the corner of the paper, and the
  // format's margins are added by hand in the positions below.
  writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

  // One counter for the whole content: if two containers shared an id, paintDecorations would join
  // their fills into one.
  int ids = 0;
  LayoutContext context{&writer, &ids};
  std::vector<Slice> slices;
  for (const BlockPtr& block : document.content)
    if (block) block->layout(contentWidth, context, slices);

  // Header and footer keep their height whatever the numbers say, so one
  // pagination serves both passes.
  auto heightOf = [&](const std::function<BlockPtr(int, int)>& make) {
    return make ? measure(make(1, 1), contentWidth, &writer) : 0;
  };
  const qreal headerHeight = heightOf(document.header);
  const qreal footerHeight = heightOf(document.footer);
  // For A4, 841.89 less two margins of 56.69 leaves 728.51; a header of 20 and a footer of 15
  // bring it to 693.51.
  const qreal contentHeight = f.height - f.marginTop - f.marginBottom - headerHeight - footerHeight;
  if (contentHeight <= 1) throw PdfBuildError("the header and footer leave no room for content");
  const auto pages = paginate(slices, contentHeight);

  QPainter painter;
  if (!painter.begin(&writer)) throw PdfBuildError("cannot start the PDF");
  const int count = int(pages.size());
  for (int n = 0; n < count; ++n) {
    // Beginning the painter has already opened the first page, so only the later ones are added.
    if (n > 0 && !writer.newPage()) throw PdfBuildError("cannot add a page");
    // Header and footer are laid out anew for each page because their text may hold the page
    // number. They are placed at a fixed top and take no part in the pagination.
    auto paintBlock = [&](const BlockPtr& block, qreal top) {
      int localIds = 0;
      LayoutContext local{&writer, &localIds};
      std::vector<Slice> own;
      if (block) block->layout(contentWidth, local, own);
      qreal y = top;
      for (const Slice& s : own) {
        if (s.paint) s.paint(painter, QPointF(f.marginLeft + s.x, y));
        y += s.height;
      }
    };
    if (document.header) paintBlock(document.header(n + 1, count), f.marginTop);
    const QPointF origin(f.marginLeft, f.marginTop + headerHeight);
    // Fills and bars go first, or they would cover the text of the slices.
    paintDecorations(painter, pages[n], origin);
    for (const PlacedSlice& p : pages[n])
      if (p.slice->paint) p.slice->paint(painter, origin + QPointF(p.slice->x, p.y));
    // The footer's place comes from the full content height, so it stays at the bottom on a page
    // that is only partly filled.
    if (document.footer) paintBlock(document.footer(n + 1, count), f.marginTop + headerHeight + contentHeight);
  }
  // Ending the painter completes the PDF and has to come before take(), which destroys the writer
  // it paints on.
  painter.end();
  return withOriginalTextMaps(device.take());
}

}  // namespace print
