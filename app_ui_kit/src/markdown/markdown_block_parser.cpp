// The block phase of the markdown parser, line by line as CommonMark reads
// it: open containers are matched, new blocks started, the rest of the line
// added to the innermost block.
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>

#include "markdown_blocks.h"
#include "markdown_text.h"

namespace kit::markdown::detail {

namespace {

// Whether "]:" occurs in the text (a plain loop: the texts are short).
bool holdsLabelEnd(QStringView text) {
  // Starting at 1 keeps text[i - 1] in range; an empty or one-character text gives false.
  for (qsizetype i = 1; i < text.size(); ++i)
    if (text[i] == u':' && text[i - 1] == u']') return true;
  return false;
}

// A position in the current line, with the columns tabs stand for.
struct Cursor {
  QStringView line;
  qsizetype offset = 0;
  // Columns count from the line's start with tab stops every four, so offset and column drift
  // apart after a tab.
  int column = 0;
  // Set while column stands inside a tab that offset still points at. The tab's remaining columns
  // are not lost: addLine turns them into spaces.
  bool partiallyConsumedTab = false;
  // From here to blank, the values are those of the last findNextNonspace call. Moving the cursor
  // does not refresh them, so the scan must be run again before they are tested at a new position.
  qsizetype nextNonspace = 0;
  int nextNonspaceColumn = 0;
  int indent = 0;
  bool indented = false;
  bool blank = false;

  qsizetype size() const { return line.size(); }
  // Past the end this gives a null QChar, so callers can compare the next character without a
  // bounds check.
  QChar at(qsizetype i) const { return i < line.size() ? line[i] : QChar(); }

  void findNextNonspace() {
    qsizetype i = offset;
    int cols = column;
    while (i < line.size()) {
      const QChar c = line[i];
      if (c == u' ') {
        ++i;
        ++cols;
      } else if (c == u'\t') {
        ++i;
        // A tab reaches the next multiple of four: from column 2 it adds 2, from column 4 it adds
        // 4.
        cols += 4 - cols % 4;
      } else {
        break;
      }
    }
    blank = i >= line.size();
    nextNonspace = i;
    nextNonspaceColumn = cols;
    // Measured from the cursor, not from the line's start: inside a quote or an item it is the
    // indentation left after the container's own prefix.
    indent = nextNonspaceColumn - column;
    indented = indent >= 4;
  }

  void advanceNextNonspace() {
    offset = nextNonspace;
    column = nextNonspaceColumn;
    partiallyConsumedTab = false;
  }

  // Moves by characters, or by columns when `columns` is set; the two differ only on tabs. At
  // column 2 before a tab, one column leads to column 3 with offset still on the tab; one more
  // reaches column 4 and steps past it. Stops at the line's end, whatever is left of count.
  void advanceOffset(int count, bool columns) {
    while (count > 0 && offset < line.size()) {
      const QChar c = line[offset];
      if (c == u'\t') {
        const int charsToTab = 4 - column % 4;
        if (columns) {
          partiallyConsumedTab = charsToTab > count;
          const int advance = std::min(count, charsToTab);
          column += advance;
          offset += partiallyConsumedTab ? 0 : 1;
          count -= advance;
        } else {
          partiallyConsumedTab = false;
          column += charsToTab;
          offset += 1;
          count -= 1;
        }
      } else {
        partiallyConsumedTab = false;
        ++offset;
        ++column;
        --count;
      }
    }
  }
};

// Keeps the tree and its innermost open block, _tip, across lines. Each line goes through
// incorporateLine, which asks continues() about each open block, tryStarts() about new ones, and
// then hands the rest to addLine(). Blocks that did not match stay open until
// closeUnmatchedBlocks(), because a line may still continue a paragraph inside them. Blocks are
// closed innermost first through finalize(), which completes their text and moves _tip to the
// parent. An instance serves one run.
class BlockParser {
 public:
  BlockParser(const DocumentOptions& options, const std::vector<QStringView>& lines, Arena<Block>& blocks, ReferenceMap& refs)
      : _options(options), _lines(lines), _blocks(blocks), _refs(refs) {
    _doc = _blocks.make();
    _doc->type = BlockType::Document;
    _tip = _doc;
  }

  Block* run() {
    for (size_t i = 0; i < _lines.size(); ++i) {
      // Counted from 1, so _lines[_lineNumber] is the line after the current one; startsTable
      // relies on this.
      _lineNumber = int(i) + 1;
      incorporateLine(_lines[i]);
    }
    while (_tip) finalize(_tip);
    return _doc;
  }

 private:
  // Extends the ancestors too, so that a list item ends where its deepest content ends. finalize
  // compares these line numbers to find blank lines between blocks.
  void touch(Block* b) {
    for (; b; b = b->parent) b->endLine = _lineNumber;
  }

  // Open blocks that cannot hold `type` are closed first: a paragraph after a list ends the list.
  // The climb ends because a document takes everything but an item, and an item is added only once
  // _tip is a list.
  Block* addChild(BlockType type) {
    while (!_tip->canContain(type)) finalize(_tip);
    Block* child = _blocks.make();
    child->type = type;
    child->parent = _tip;
    child->startLine = _lineNumber;
    // A leaf has its parent's level; only containers count towards kMaxBlockNesting.
    child->nesting = _tip->nesting + (child->isContainer() ? 1 : 0);
    if (_tip->last) _tip->last->next = child;
    else _tip->first = child;
    _tip->last = child;
    _tip = child;
    touch(child);
    return child;
  }

  // Closes from the old tip up to the last matched container, which must be the tip itself or one
  // of its ancestors. Afterwards _tip is that container, so callers run this before addChild or
  // before reading _tip as the parent. Further calls for the same line do nothing.
  void closeUnmatchedBlocks() {
    if (_allClosed) return;
    while (_oldTip != _lastMatchedContainer) {
      Block* parent = _oldTip->parent;
      finalize(_oldTip);
      _oldTip = parent;
    }
    _allClosed = true;
  }

  void addLine() {
    if (_c.partiallyConsumedTab) {
      // The rest of a split tab is paid out as spaces: at column 6 two columns remain, so two
      // spaces are written. They do not exist in the source text, so the pending view has to be
      // copied into content before they are appended.
      _c.offset += 1;
      const int charsToTab = 4 - _c.column % 4;
      _tip->makeContent();
      _tip->content += QString(charsToTab, u' ');
    }
    // An empty rest is still a view into the source text, so a blank line does not break the run
    // that Block::addLine extends by comparing pointers.
    _tip->addLine(_c.line.sliced(std::min(_c.offset, _c.line.size())));
  }

  // 0: matched, 1: not matched, 2: the line is used up (closing fence).
  int continues(Block* b) {
    switch (b->type) {
      case BlockType::Document:
      // A list has no prefix of its own and always matches; it is closed when a block other than
      // an item is added to it.
      case BlockType::List: return 0;
      case BlockType::BlockQuote:
        if (!_c.indented && _c.at(_c.nextNonspace) == u'>') {
          _c.advanceNextNonspace();
          _c.advanceOffset(1, false);
          // One column after the ">" belongs to the marker. It is taken as a column, so a wider
          // tab leaves its other columns to the content.
          if (isSpaceOrTab(_c.at(_c.offset))) _c.advanceOffset(1, true);
          touch(b);
          return 0;
        }
        return 1;
      case BlockType::Item:
        if (_c.blank) {
          // An item that began with an empty line ends at the next blank one: after "-" and a
          // blank line, an indented "foo" is no longer part of it.
          if (!b->first) return 1;
          _c.advanceNextNonspace();
        } else if (_c.indent >= b->list.markerOffset + b->list.padding) {
          // The content column of the item: "  - a" has offset 2 and padding 2, so its later lines
          // need four columns, and these are removed here.
          _c.advanceOffset(b->list.markerOffset + b->list.padding, true);
        } else {
          return 1;
        }
        return 0;
      case BlockType::Heading:
      case BlockType::ThematicBreak: return 1;
      case BlockType::CodeBlock:
        if (b->fenced) {
          if (!_c.indented && _c.at(_c.nextNonspace) == b->fenceChar &&
              isClosingFence(_c.line.mid(_c.nextNonspace), b->fenceChar, b->fenceLength)) {
            touch(b);
            // This already moves _tip to the parent; the result 2 makes incorporateLine stop, so
            // the fence is not added as code.
            finalize(b);
            return 2;
          }
          // Removes no more indentation than the opening fence had: with a fence indented by 2, a
          // line with three spaces keeps one.
          for (int i = b->fenceOffset; i > 0 && isSpaceOrTab(_c.at(_c.offset)); --i) _c.advanceOffset(1, true);
        } else if (_c.indent >= 4) {
          _c.advanceOffset(4, true);
        } else if (_c.blank) {
          // A blank line with fewer than four columns stays in the code; finalize drops it if no
          // code follows.
          _c.advanceNextNonspace();
        } else {
          return 1;
        }
        return 0;
      // Only types 6 and 7 end at a blank line. Types 1 to 5 end through htmlBlockCloses, once the
      // line has been added.
      case BlockType::HtmlBlock: return _c.blank && (b->htmlType == 6 || b->htmlType == 7) ? 1 : 0;
      case BlockType::Paragraph:
      case BlockType::Table: return _c.blank ? 1 : 0;
    }
    return 1;
  }

  void incorporateLine(QStringView line) {
    _c = Cursor{};
    _c.line = line;
    // The remembered pipe position belongs to one line and would be wrong for the next.
    _pipeSearchedFrom = kNotLookedFor;
    Block* container = _doc;
    _oldTip = _tip;
    while (Block* last = container->lastChild()) {
      // Only the last child can still be open, so following last children visits the whole open
      // chain.
      if (!last->open) break;
      container = last;
      _c.findNextNonspace();
      const int r = continues(container);
      if (r == 1) {
        // The failed block is unmatched, so new blocks are tried in its parent.
        container = container->parent;
        break;
      }
      if (r == 2) return;
    }
    _allClosed = container == _oldTip;
    _lastMatchedContainer = container;
    // A matched code or HTML block takes the line as it is, with no new blocks tried. Paragraphs
    // and tables are left out because other blocks may interrupt them.
    bool matchedLeaf = container->type != BlockType::Paragraph && container->type != BlockType::Table &&
                       container->acceptsLines();
    if (container->type == BlockType::Table && container->awaitingDelimiterRow) {
      // startsTable has already checked this line when it read the header. It is taken without
      // trying other starts, so a row beginning with "- " does not open a list.
      container->awaitingDelimiterRow = false;
      matchedLeaf = true;
      _c.findNextNonspace();
      _c.advanceNextNonspace();
    }
    bool literalParagraph = false;
    while (!matchedLeaf) {
      _c.findNextNonspace();
      const QStringView rest = line.mid(_c.nextNonspace);
      // A block begins here unless the line may continue a paragraph.
      if (container->type != BlockType::Paragraph && !_c.blank && !_c.indented) {
        bool literal = false;
        for (const auto& syntax : _options.blockSyntaxes) literal = literal || syntax->startsParagraph(rest);
        if (literal) {
          // Also keeps the line from being joined to an open paragraph in an unmatched container
          // below.
          literalParagraph = true;
          if (container->type == BlockType::Table) {
            closeUnmatchedBlocks();
            finalize(container);
            // finalize has moved _tip to the table's parent, where the new paragraph goes.
            container = _tip;
          }
          _c.advanceNextNonspace();
          break;
        }
      }
      const int r = tryStarts(container, rest);
      if (r == 0) {
        _c.advanceNextNonspace();
        break;
      }
      container = _tip;
      if (r == 2) matchedLeaf = true;
    }
    // What is left of the line.
    if (!_allClosed && !_c.blank && _tip->type == BlockType::Paragraph && !literalParagraph) {
      // The unmatched containers stay open: after "> a", the line "b" joins the paragraph inside
      // the quote. Any block started above would have closed them and set _allClosed.
      addLine();  // lazy continuation
      touch(_tip);
      return;
    }
    closeUnmatchedBlocks();
    const BlockType t = container->type;
    if (container->acceptsLines()) {
      addLine();
      const bool blankInCode = _c.blank && t == BlockType::CodeBlock && !container->fenced;
      // A blank line in indented code does not extend the block, so the gap before a following
      // block still makes a list loose.
      if (!blankInCode) touch(container);
      if (t == BlockType::HtmlBlock && container->htmlType >= 1 && container->htmlType <= 5 &&
          htmlBlockCloses(container->htmlType, line.mid(_c.offset))) {
        // Tested after the line is added, so the closing line is part of the block, and a block
        // can open and close on one line.
        finalize(container);
      }
    } else if (_c.offset < line.size() && !_c.blank) {
      addChild(BlockType::Paragraph);
      _c.advanceNextNonspace();
      addLine();
    }
  }

  // 0: nothing starts, 1: a container started, 2: a leaf started.
  int tryStarts(Block* container, QStringView rest) {
    // The order of the tests decides ambiguous lines: "---" under a paragraph is a setext heading
    // before it is a thematic break, and "* * *" is a thematic break before it is a list item.
    // With the result 0 the cursor has not moved.
    const QChar c = rest.isEmpty() ? QChar() : rest[0];
    if (!_c.indented) {
      // Block quote.
      if (c == u'>' && container->nesting < kMaxBlockNesting) {
        _c.advanceNextNonspace();
        _c.advanceOffset(1, false);
        if (isSpaceOrTab(_c.at(_c.offset))) _c.advanceOffset(1, true);
        closeUnmatchedBlocks();
        addChild(BlockType::BlockQuote);
        return 1;
      }
      // Fenced code.
      QChar fenceChar;
      if (const int n = fenceLength(rest, &fenceChar)) {
        closeUnmatchedBlocks();
        Block* b = addChild(BlockType::CodeBlock);
        b->fenced = true;
        b->fenceChar = fenceChar;
        b->fenceLength = n;
        // Between 0 and 3, since an indented line does not get here.
        b->fenceOffset = _c.indent;
        _c.advanceNextNonspace();
        // The rest of the line is added as the block's first line; the tree builder reads the info
        // string from there.
        _c.advanceOffset(n, false);
        return 2;
      }
      // Pipe table.
      if (_options.pipeTables && pipeFrom(_c.nextNonspace) && startsTable(container, rest)) {
        closeUnmatchedBlocks();
        Block* b = addChild(BlockType::Table);
        b->awaitingDelimiterRow = true;
        return 2;
      }
      // ATX heading.
      if (c == u'#') {
        if (const int level = atxLevel(rest)) {
          _c.advanceNextNonspace();
          closeUnmatchedBlocks();
          Block* b = addChild(BlockType::Heading);
          b->level = level;
          b->content = atxContent(rest.mid(level));
          // Nothing may be left of the line, or incorporateLine would make a paragraph of it.
          _c.offset = _c.size();
          return 2;
        }
      }
      // HTML block.
      if (c == u'<') {
        for (int type = 1; type <= 7; ++type) {
          if (type == 7 && (container->type == BlockType::Paragraph ||
                            (!_allClosed && !_c.blank && _tip->type == BlockType::Paragraph))) {
            // Type 7 cannot interrupt a paragraph, neither a matched one nor one the line could
            // continue lazily.
            continue;
          }
          if (htmlBlockOpen(type).match(rest).hasMatch()) {
            closeUnmatchedBlocks();
            // The cursor stays before the indentation, so leading spaces are kept in the block's
            // text.
            Block* b = addChild(BlockType::HtmlBlock);
            b->htmlType = type;
            return 2;
          }
        }
      }
      // Setext heading.
      if (container->type == BlockType::Paragraph) {
        if (const int level = setextLevel(rest)) {
          closeUnmatchedBlocks();
          container->makeContent();
          // Leading link definitions are not heading text: they go into _refs first, one per
          // round, until the parser consumes nothing.
          while (container->content.startsWith(u'[')) {
            const qsizetype used = parseReferenceDefinition(container->content, _refs);
            if (used == 0) break;
            container->content.remove(0, used);
          }
          if (!container->content.isEmpty()) {
            // The paragraph becomes the heading in place, keeping its start line and its position.
            // If only definitions were there, it stays an empty paragraph and the tests below
            // still run, so "---" can become a thematic break.
            container->type = BlockType::Heading;
            container->level = level;
            container->content = container->content.trimmed();
            touch(container);
            _c.offset = _c.size();
            return 2;
          }
        }
      }
      // Thematic break.
      if ((c == u'*' || c == u'-' || c == u'_') && isThematicBreak(rest)) {
        closeUnmatchedBlocks();
        addChild(BlockType::ThematicBreak);
        _c.offset = _c.size();
        return 2;
      }
    }
    // List item.
    if (!_c.indented || container->type == BlockType::List) {
      ListData data;
      if (parseListMarker(container, &data)) {
        closeUnmatchedBlocks();
        // Read after the unmatched blocks are closed, when _tip is the matched container. Another
        // marker starts another list: "- a" followed by "+ b" gives two, as addChild closes the
        // first.
        if (_tip->type != BlockType::List || _tip->list.ordered != data.ordered || _tip->list.marker != data.marker) {
          Block* list = addChild(BlockType::List);
          // The list takes its start number from its first item; later numbers are not compared.
          list->list = data;
        }
        Block* item = addChild(BlockType::Item);
        item->list = data;
        return 1;
      }
    }
    // Indented code.
    if (_c.indented && _tip->type != BlockType::Paragraph && _tip->type != BlockType::Table && !_c.blank) {
      // Only four columns are removed: six spaces leave two in the code. An open paragraph rules
      // this block out even when its container did not match, since the line then continues the
      // paragraph.
      _c.advanceOffset(4, true);
      closeUnmatchedBlocks();
      addChild(BlockType::CodeBlock);
      return 2;
    }
    return 0;
  }

  // On failure the cursor is unmoved, but data may be partly filled and must be discarded. On
  // success the cursor stands where the item's content begins.
  bool parseListMarker(Block* container, ListData* data) {
    if (_c.indent >= 4) return false;
    // Inside a list only the item adds a level; elsewhere a new list and its item need two.
    const int room = container->type == BlockType::List ? 1 : 2;
    if (container->nesting + room > kMaxBlockNesting) return false;
    const QStringView ln = _c.line;
    const qsizetype start = _c.nextNonspace;
    const QChar c = _c.at(start);
    qsizetype markerLength = 0;
    if (c == u'*' || c == u'+' || c == u'-') {
      data->ordered = false;
      data->marker = c;
      markerLength = 1;
    } else if (isAsciiDigit(c)) {
      // Up to ten digits are read so that a tenth can be seen and refused; nine always fit an int.
      qsizetype i = start;
      while (i < ln.size() && isAsciiDigit(ln[i]) && i - start < 10) ++i;
      const qsizetype digits = i - start;
      if (digits > 9 || i >= ln.size() || (ln[i] != u'.' && ln[i] != u')')) return false;
      const int number = ln.mid(start, digits).toInt();
      // Only the number 1 may interrupt a paragraph, so a wrapped line beginning with "1986. "
      // stays text.
      if (container->type == BlockType::Paragraph && number != 1) return false;
      data->ordered = true;
      data->start = number;
      data->marker = ln[i];
      markerLength = digits + 1;
    } else {
      return false;
    }
    const QChar next = _c.at(start + markerLength);
    // A null character is the line's end and is allowed; "-foo" and "1.5" are no markers.
    if (!next.isNull() && !isSpaceOrTab(next)) return false;
    if (container->type == BlockType::Paragraph) {
      bool onlySpace = true;
      for (qsizetype i = start + markerLength; i < ln.size() && onlySpace; ++i) onlySpace = isSpaceOrTab(ln[i]);
      // An empty item cannot interrupt a paragraph.
      if (onlySpace) return false;
    }
    _c.advanceNextNonspace();
    _c.advanceOffset(int(markerLength), true);
    // Saved to go back to just behind the marker when the spaces turn out not to set the padding.
    const int spacesStartColumn = _c.column;
    const qsizetype spacesStartOffset = _c.offset;
    const bool tabBefore = _c.partiallyConsumedTab;
    do {
      _c.advanceOffset(1, true);
    } while (_c.column - spacesStartColumn < 5 && isSpaceOrTab(_c.at(_c.offset)));
    const bool blankItem = _c.offset >= ln.size();
    const int spacesAfterMarker = _c.column - spacesStartColumn;
    if (spacesAfterMarker >= 5 || spacesAfterMarker < 1 || blankItem) {
      // With five or more columns after the marker, the item's content is indented code: "-     x"
      // gets padding 2 and leaves four spaces before the x. An empty item also counts a single
      // column.
      data->padding = int(markerLength) + 1;
      _c.column = spacesStartColumn;
      _c.offset = spacesStartOffset;
      _c.partiallyConsumedTab = tabBefore;
      if (isSpaceOrTab(_c.at(_c.offset))) _c.advanceOffset(1, true);
    } else {
      // One to four columns all count: "10.  a" has a marker of 3 and two spaces, so padding 5.
      data->padding = int(markerLength) + spacesAfterMarker;
    }
    // indent still holds the value from before the marker, as advancing the cursor does not change
    // it.
    data->markerOffset = _c.indent;
    return true;
  }

  // Whether the line holds a "|" from `offset` on. Starts are tried at each
  // container of a line: the line is searched once.
  bool pipeFrom(qsizetype offset) {
    // An earlier result holds while the offset has not passed the pipe found: in "- a | b" the
    // pipe at 4, found from 0, also answers for the item's content at 2. A failed search holds for
    // every later offset.
    if (_pipeSearchedFrom == kNotLookedFor || offset < _pipeSearchedFrom || (_pipe >= 0 && _pipe < offset)) {
      _pipe = _c.line.indexOf(u'|', offset);
      _pipeSearchedFrom = offset;
    }
    return _pipe >= 0;
  }

  // The header line of a table: the next line, as the open containers see
  // it, is a delimiter row with as many cells.
  bool startsTable(Block* container, QStringView rest) {
    // The last line has no delimiter row after it, so it cannot be a header.
    if (size_t(_lineNumber) >= _lines.size()) return false;
    // The open containers, outermost first (within the nesting bound: never
    // on the heap).
    QVarLengthArray<Block*, kMaxBlockNesting + 2> chain;
    // Includes containers started on the current line, whose prefix the next line must also
    // satisfy.
    for (Block* b = container; b; b = b->parent) {
      if (b->isContainer()) chain.push_back(b);
    }
    std::reverse(chain.begin(), chain.end());
    // A cursor of its own lets the next line be read ahead without changing _c or any block. The
    // steps follow those of continues(), but there is no lazy continuation: inside a quote the
    // delimiter row needs its own ">".
    Cursor next;
    next.line = _lines[size_t(_lineNumber)];
    for (Block* b : chain) {
      next.findNextNonspace();
      if (b->type == BlockType::BlockQuote) {
        if (next.indented || next.at(next.nextNonspace) != u'>') return false;
        next.advanceNextNonspace();
        next.advanceOffset(1, false);
        if (isSpaceOrTab(next.at(next.offset))) next.advanceOffset(1, true);
      } else if (b->type == BlockType::Item) {
        if (next.blank || next.indent < b->list.markerOffset + b->list.padding) return false;
        next.advanceOffset(b->list.markerOffset + b->list.padding, true);
      }
    }
    next.findNextNonspace();
    if (next.indented) return false;
    const qsizetype cells = delimiterRowCells(next.line.mid(next.nextNonspace));
    return cells > 0 && cells == tableCellCount(rest);
  }

  // Completes a block's text or, for a list, its tightness. Children must be closed before their
  // parent, since _tip moves to the parent whatever it was before.
  void finalize(Block* b) {
    b->open = false;
    // Tables and fenced code are read as views of their lines by the tree
    // builder; the other blocks' texts are made here.
    if (b->type != BlockType::Paragraph && b->type != BlockType::Table && !(b->type == BlockType::CodeBlock && b->fenced))
      b->makeContent();
    switch (b->type) {
      case BlockType::Paragraph: {
        // A link reference definition starts with its label and a ":".
        if (b->hasPendingLines && (!b->pendingLines.startsWith(u'[') || !holdsLabelEnd(b->pendingLines))) {
          // No link reference definition: the text without its trailing
          // blanks is copied once (none when it is blank).
          QStringView text = b->pendingLines;
          while (!text.isEmpty() && (isSpaceOrTab(text.back()) || text.back() == u'\n')) text.chop(1);
          // A blank text leaves content empty, and the tree builder then makes no node.
          if (!text.isEmpty()) b->content = text.toString();
          b->pendingLines = {};
          b->hasPendingLines = false;
          break;
        }
        b->makeContent();
        while (b->content.startsWith(u'[')) {
          const qsizetype used = parseReferenceDefinition(b->content, _refs);
          // What remains is no definition and stays as the paragraph's text.
          if (used == 0) break;
          b->content.remove(0, used);
        }
        // A paragraph of definitions only gives no node, but still counts
        // as a block when a list's looseness is decided.
        const bool blank = std::all_of(b->content.cbegin(), b->content.cend(),
                                       [](QChar c) { return isSpaceOrTab(c) || c == u'\n'; });
        if (blank) {
          b->content.clear();
        } else {
          // The tree builder trims the text for its inline parse: trimmed
          // here, in place, the text is then passed on without a copy.
          qsizetype end = b->content.size();
          while (end > 0 && (isSpaceOrTab(b->content[end - 1]) || b->content[end - 1] == u'\n')) --end;
          b->content.truncate(end);
        }
        break;
      }
      case BlockType::CodeBlock:
        if (!b->fenced) {
          // Trailing blank lines are not part of indented code.
          QStringList lines = b->content.split(u'\n');
          // Each line ends with a line feed, so the split leaves an empty last entry: "a\n\n"
          // gives "a", "" and "", and ends up as "a\n".
          lines.removeLast();
          while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
          b->content = lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
        }
        break;
      case BlockType::List: {
        bool tight = true;
        for (const Block* item = b->first; item && tight; item = item->next) {
          if (item->next && item->endLine + 1 < item->next->startLine) tight = false;
          for (const Block* c = item->first; c && c->next && tight; c = c->next) {
            if (c->endLine + 1 < c->next->startLine) tight = false;
          }
        }
        b->list.tight = tight;
        break;
      }
      default: break;
    }
    _tip = b->parent;
  }

  const DocumentOptions& _options;
  const std::vector<QStringView>& _lines;
  // Owns the blocks; all Block pointers here are plain links into it.
  Arena<Block>& _blocks;
  Block* _doc = nullptr;
  Block* _tip = nullptr;
  Block* _oldTip = nullptr;
  Block* _lastMatchedContainer = nullptr;
  // True once no unmatched block is left open for the current line.
  bool _allClosed = true;
  int _lineNumber = 0;
  Cursor _c;
  static constexpr qsizetype kNotLookedFor = -2;
  // The first "|" of the current line from _pipeSearchedFrom on, -1 for none.
  qsizetype _pipe = -1;
  qsizetype _pipeSearchedFrom = kNotLookedFor;
  ReferenceMap& _refs;
};

}  // namespace

// The text behind `lines` must outlive the reading of the tree, since fenced code and tables keep
// views of it. The references are complete only after the run, so inline text is parsed
// afterwards.
void parseBlocks(const DocumentOptions& options, const std::vector<QStringView>& lines, BlockTree& tree) {
  BlockParser parser(options, lines, tree.blocks, tree.refs);
  tree.document = parser.run();
}

}  // namespace kit::markdown::detail
