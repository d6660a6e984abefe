#include "ui/chat_detail_screen/composer/composer_text_layout.h"

#include <QTextDocument>
#include <QTextLayout>
#include <vector>

#include "app_ui_kit/paint.h"

namespace app::composer {

namespace {

struct LineSpan {
  int start = 0;
  int length = 0;
  QRectF rect;
  qreal naturalWidth = 0;
};

std::vector<LineSpan> linesOf(const QTextBlock& block) {
  std::vector<LineSpan> lines;
  const QTextLayout* layout = block.layout();
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    lines.push_back({line.textStart(), line.textLength(), line.rect(), line.naturalTextWidth()});
  }
  return lines;
}

// What an edit of [from, from + removed) -> [from, from + added) changed in
// the paragraph's lines: a line wholly before the edit, or wholly after it and
// only shifted, shows the same glyphs in the same place. In the first changed
// line, the text before the edit keeps its place when the line still starts
// where it did and is aligned to the left (aligned to the right, a line whose
// width changed moves as a whole): the change starts at the grapheme before
// the edit (less a glyph's possible overhang). Empty: nothing changed.
QRectF changedPart(const QTextLayout& layout, const std::vector<LineSpan>& before, const std::vector<LineSpan>& after,
                   int from, int removed, int added) {
  QRectF part;
  const bool leftAligned = !(layout.textOption().alignment() & (Qt::AlignRight | Qt::AlignHCenter));
  for (size_t i = 0; i < after.size(); ++i) {
    const LineSpan& o = before[i];
    const LineSpan& a = after[i];
    const bool samePlace = o.rect == a.rect && o.naturalWidth == a.naturalWidth && o.length == a.length;
    const bool beforeEdit = o.start + o.length <= from && a.start == o.start;
    const bool afterEdit = o.start >= from + removed && a.start == o.start + added - removed;
    if (samePlace && (beforeEdit || afterEdit)) continue;
    QRectF line(0, std::min(a.rect.top(), o.rect.top()), 1e9, 0);
    line.setBottom(std::max(a.rect.bottom(), o.rect.bottom()));
    if (part.isEmpty() && leftAligned && a.start == o.start && o.rect.x() == a.rect.x() && from > a.start) {
      const int kept = layout.previousCursorPosition(from);
      int cursor = std::max(kept, a.start);
      const qreal x = layout.lineAt(int(i)).cursorToX(&cursor);
      line.setLeft(std::max(0.0, x - line.height() / 2));
    }
    part = part.isEmpty() ? line : part.united(line);
  }
  return part;
}

}  // namespace

ComposerTextLayout::ComposerTextLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document), _blockCount(document->blockCount()) {}

void ComposerTextLayout::documentChanged(int from, int removed, int added) {
  QTextDocument* doc = document();
  const int blocks = std::exchange(_blockCount, doc->blockCount());
  const QTextBlock block = doc->findBlock(from);
  const bool oneParagraph = block.isValid() && blocks == _blockCount &&
                            doc->findBlock(std::max(0, from + removed + added - 1)) == block &&
                            block.layout()->lineCount() > 0;
  const bool leftToRightNow = oneParagraph && block.textFormats().size() <= 1 && !kit::holdsRightToLeft(block.text());
  const bool leftToRightBefore = removed == 0 || _leftToRightBlock == block.blockNumber();
  _leftToRightBlock = leftToRightNow ? block.blockNumber() : -1;
  if (!linesChanged || !leftToRightNow || !leftToRightBefore) {
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
    return;
  }
  const std::vector<LineSpan> before = linesOf(block);
  const QSizeF sizeBefore = documentSize();
  const qreal heightBefore = blockBoundingRect(block).height();
  {
    // Qt's layout repaints the whole paragraph; the lines compared below say what changed.
    const QSignalBlocker quiet(this);
    QPlainTextDocumentLayout::documentChanged(from, removed, added);
  }
  if (documentSize() != sizeBefore) emit documentSizeChanged(documentSize());
  const std::vector<LineSpan> after = linesOf(block);
  if (blockBoundingRect(block).height() != heightBefore || after.size() != before.size()) {
    // The paragraph grew or shrank: what follows it moves too.
    emit update(QRectF(0., -doc->documentMargin(), 1000000000., 1000000000.));
    return;
  }
  const QRectF part = changedPart(*block.layout(), before, after, from - block.position(), removed, added);
  if (!part.isEmpty()) linesChanged(block, part);
}

}  // namespace app::composer
