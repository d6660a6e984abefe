#pragma once
// A flow-layout PDF builder on QPdfWriter, QPainter and QTextLayout: blocks
// are laid out into horizontal slices, slices flow onto pages (forced breaks,
// groups kept on one page when they fit), and every page gets its header and
// footer with the page number and count. Qt shapes the text (Arabic,
// Bengali), falls back through the style's font families and embeds subsets.
// Building touches no widget, so it runs on a worker thread.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPaintDevice;

namespace print {

// Sizes in points (1/72 inch).
struct PageFormat {
  qreal width = 595.28;
  qreal height = 841.89;
  qreal marginTop = 56.69;
  qreal marginBottom = 56.69;
  qreal marginLeft = 56.69;
  qreal marginRight = 56.69;

  static PageFormat a4();
  static PageFormat a5();
  static PageFormat letter();
  static PageFormat legal();
  bool isLandscape() const { return width > height; }
  PageFormat landscape() const;
  PageFormat portrait() const;
  // Each margin raised to at least `minimum`; a larger one stays.
  PageFormat withMinimumMargins(qreal minimum) const;
  bool operator==(const PageFormat&) const = default;
};

struct TextStyle {
  // The face first, then the fallbacks in order.
  QStringList families;
  qreal size = 11;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  QColor color = Qt::black;
  QColor underlineColor;  // invalid: the text colour
  QColor background;      // invalid: none
  qreal lineSpacing = 0;  // extra points between lines
};

struct TextRun {
  QString text;
  TextStyle style;
  // A link target; only http, https, mailto and tel targets become link
  // annotations, any other prints as text.
  QString link;
};

bool isAnnotatedLinkTarget(const QString& target);

enum class Align { left, center, right };

// One horizontal strip of laid-out content, the unit that moves to the next
// page. Decorations are the fills and bars of the containers around it,
// outermost first; consecutive slices of one container on a page share one
// drawn fill.
struct Decoration {
  int id = 0;
  qreal x = 0;
  qreal width = 0;
  QColor fill;
  qreal barWidth = 0;
  QColor barColor;
  qreal radius = 0;
};

struct Slice {
  qreal height = 0;
  qreal x = 0;
  std::function<void(QPainter&, QPointF)> paint;  // given the slice's top left
  std::vector<Decoration> decorations;
  bool pageBreak = false;
  int group = 0;  // non-zero: kept on one page with its neighbours of the same id
};

struct LayoutContext {
  QPaintDevice* device = nullptr;
  int* nextId = nullptr;
  int newId() { return ++*nextId; }
};

class Block {
 public:
  virtual ~Block() = default;
  virtual void layout(qreal width, LayoutContext& context, std::vector<Slice>& out) const = 0;
};
using BlockPtr = std::shared_ptr<const Block>;

// Paragraphs split between lines.
BlockPtr richText(std::vector<TextRun> runs, TextStyle rootStyle, Align align = Align::left);
BlockPtr spacer(qreal height);
// A box `height` high with a line of `thickness` across its middle.
BlockPtr horizontalRule(qreal height, qreal thickness, QColor color);
BlockPtr pageBreak();
bool isPageBreak(const BlockPtr& block);

struct ContainerStyle {
  QColor fill;
  qreal barWidth = 0;  // a bar on the left edge only
  QColor barColor;
  qreal radius = 0;
  qreal padLeft = 0, padTop = 0, padRight = 0, padBottom = 0;
};
// Splits across pages; the fill and bar go on on every page.
BlockPtr container(BlockPtr child, ContainerStyle style);
BlockPtr column(std::vector<BlockPtr> children);
// Children side by side: a width below 0 takes what the fixed ones leave.
struct RowItem {
  BlockPtr block;
  qreal width = -1;
};
BlockPtr row(std::vector<RowItem> items);
// Fitted inside maxWidth x maxHeight (at most the column's width), centred;
// scaled down, and up only with `enlarge` (one image pixel is one point).
BlockPtr picture(QImage image, qreal maxWidth, qreal maxHeight, bool enlarge = false);
// The children stay on one page when they fit on an empty one.
BlockPtr keepTogether(std::vector<BlockPtr> children);

struct TableCell {
  std::vector<TextRun> runs;
  TextStyle style;
  Align align = Align::left;
};
struct TableStyle {
  qreal lineWidth = 0.5;
  QColor lineColor;
  QColor headerFill;
  qreal padH = 4, padV = 2;
};
// Equal columns; the header row (may be empty) is drawn first with its fill.
// Splits between rows, and a row taller than a page between its lines.
BlockPtr table(std::vector<TableCell> header, std::vector<std::vector<TableCell>> body,
               TableStyle style);

// Total height at `width`.
qreal measure(const BlockPtr& block, qreal width, QPaintDevice* device);

struct PdfDocument {
  QString title;
  PageFormat format;
  std::vector<BlockPtr> content;
  // Built per page with its number (from 1) and the count; none for no header.
  std::function<BlockPtr(int page, int count)> header;
  std::function<BlockPtr(int page, int count)> footer;
};

class PdfBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The PDF bytes, its text maps giving the letters written (pdf_text_map.h);
// throws PdfBuildError.
QByteArray buildPdf(const PdfDocument& document);

}  // namespace print
