#pragma once
// The block phase of the markdown parser: the lines of a text become a tree of
// blocks (containers, paragraphs, headings, code, tables), with the link
// reference definitions they hold. The tree builder turns it into nodes.

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <vector>

#include "app_ui_kit/markdown/markdown_document.h"
#include "markdown_arena.h"
#include "markdown_inlines.h"

namespace kit::markdown::detail {

enum class BlockType { Document, BlockQuote, List, Item, Paragraph, Heading, ThematicBreak, CodeBlock, HtmlBlock, Table };

struct ListData {
  bool ordered = false;
  QChar marker;  // the bullet, or the delimiter of an ordered item
  int start = 1;
  int markerOffset = 0;
  int padding = 0;
  bool tight = true;
};

struct Block {
  BlockType type = BlockType::Document;
  Block* parent = nullptr;
  // The children, in order (the parse's arena holds the blocks).
  Block* first = nullptr;
  Block* last = nullptr;
  Block* next = nullptr;
  bool open = true;
  int startLine = 0;
  int endLine = 0;
  int nesting = 0;  // container levels down to and including this block
  // The lines added, each followed by a line feed; see pendingLines.
  QString content;
  // Lines added but not yet copied into `content` (which is then empty): a
  // view of the text from the first line's rest to the last line's end, as
  // long as each line added starts right after the line feed ending the one
  // before. Most paragraphs and code blocks are such runs: they are copied
  // once, at their full length, instead of growing line by line.
  QStringView pendingLines;
  bool hasPendingLines = false;
  ListData list;
  int level = 0;
  bool fenced = false;
  QChar fenceChar;
  int fenceLength = 0;
  int fenceOffset = 0;
  int htmlType = 0;
  bool awaitingDelimiterRow = false;

  Block* lastChild() const { return last; }
  // Adds one line (its rest from the cursor's offset) to the block's text.
  void addLine(QStringView piece) {
    if (content.isEmpty() && !hasPendingLines) {
      pendingLines = piece;
      hasPendingLines = true;
    } else if (hasPendingLines && piece.data() == pendingLines.data() + pendingLines.size() + 1) {
      pendingLines = QStringView(pendingLines.data(), piece.data() + piece.size());
    } else {
      makeContent();
      content += piece;
      content += u'\n';
    }
  }
  // The lines added, joined by line feeds, without the last line's: a view
  // of the pending lines or of `content`.
  QStringView lines() const {
    if (hasPendingLines) return pendingLines;
    return QStringView(content).chopped(content.endsWith(u'\n') ? 1 : 0);
  }
  // Copies the pending lines into `content`.
  void makeContent() {
    if (!hasPendingLines) return;
    content.reserve(pendingLines.size() + 1);
    content.append(pendingLines);
    content.append(u'\n');
    pendingLines = {};
    hasPendingLines = false;
  }

  bool isContainer() const {
    return type == BlockType::Document || type == BlockType::BlockQuote || type == BlockType::List || type == BlockType::Item;
  }
  bool canContain(BlockType t) const {
    switch (type) {
      case BlockType::Document:
      case BlockType::BlockQuote:
      case BlockType::Item: return t != BlockType::Item;
      case BlockType::List: return t == BlockType::Item;
      default: return false;
    }
  }
  bool acceptsLines() const {
    return type == BlockType::Paragraph || type == BlockType::CodeBlock || type == BlockType::HtmlBlock ||
           type == BlockType::Table;
  }
};

// A parse's blocks and link references; `document` is the root block.
struct BlockTree {
  Arena<Block> blocks;
  ReferenceMap refs;
  Block* document = nullptr;
};

// Runs the block phase over `lines` (views of the normalized text) into `tree`.
void parseBlocks(const DocumentOptions& options, const std::vector<QStringView>& lines, BlockTree& tree);

// ---- Line tests ----

bool isThematicBreak(QStringView s);
// "#" to "######" followed by a space, a tab or the line end: the level, or 0.
int atxLevel(QStringView s);
// The heading text after the "#"s, without the closing sequence.
QString atxContent(QStringView rest);
// A setext underline: its level, or 0.
int setextLevel(QStringView s);
// An opening fence: its character and length, or length 0.
int fenceLength(QStringView s, QChar* fenceChar);
bool isClosingFence(QStringView s, QChar fenceChar, int minLength);
// The start condition of an HTML block of `type` (1 to 7).
const QRegularExpression& htmlBlockOpen(int type);
bool htmlBlockCloses(int type, QStringView s);

// ---- Pipe tables and task items ----

enum class CellAlignment : char { none, left, center, right };

// The alignments of a delimiter row, or false when the line is none.
bool delimiterRowAlignments(QStringView line, std::vector<CellAlignment>* alignments);
// The number of cells of a delimiter row, or 0 when the line is none.
qsizetype delimiterRowCells(QStringView line);
QString alignmentName(CellAlignment alignment);
qsizetype tableCellCount(QStringView line);
// A task box at the start of a list item's text: up to three spaces, "[ ]",
// "[x]" or "[X]", and a space or a tab. Its length, or 0.
qsizetype taskBoxLength(QStringView content, bool* checked);

}  // namespace kit::markdown::detail
