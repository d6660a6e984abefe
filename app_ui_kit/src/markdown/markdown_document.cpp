#include "app_ui_kit/markdown/markdown_document.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "markdown_arena.h"
#include "markdown_inlines.h"
#include "markdown_text.h"

namespace kit::markdown {

QString Node::attribute(const QString& name) const {
  for (const auto& a : attributes) {
    if (a.first == name) return a.second;
  }
  return {};
}

Node Node::textNode(const QString& escapedText) {
  Node n;
  n.text = escapedText;
  n.hasChildren = false;
  return n;
}

Node Node::element(const QString& tag, std::vector<Node> children) {
  Node n;
  n.tag = tag;
  n.children = std::move(children);
  return n;
}

Node Node::emptyElement(const QString& tag) {
  Node n;
  n.tag = tag;
  n.hasChildren = false;
  return n;
}

QString escapeHtml(const QString& text) {
  const auto escaped = [](char16_t c) -> const char* {
    return c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : c == u'"' ? "&quot;" : nullptr;
  };
  qsizetype first = 0;
  while (first < text.size() && !escaped(text[first].unicode())) ++first;
  if (first == text.size()) return text;  // most text has nothing to escape: shared, not copied
  // The runs between the escaped characters are copied whole.
  QString out;
  out.reserve(text.size() + 8);
  qsizetype from = 0;
  for (qsizetype i = first; i < text.size(); ++i) {
    const char* entity = escaped(text[i].unicode());
    if (!entity) continue;
    out.append(QStringView(text).mid(from, i - from));
    out.append(QLatin1String(entity));
    from = i + 1;
  }
  out.append(QStringView(text).mid(from));
  return out;
}

int treeDepth(const std::vector<Node>& nodes) {
  int depth = 0;
  for (const Node& n : nodes) depth = std::max(depth, n.isText() || n.children.empty() ? 1 : 1 + treeDepth(n.children));
  return depth;
}

using namespace detail;

namespace {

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
  QString content;
  ListData list;
  int level = 0;
  bool fenced = false;
  QChar fenceChar;
  int fenceLength = 0;
  int fenceOffset = 0;
  int htmlType = 0;
  bool awaitingDelimiterRow = false;

  Block* lastChild() const { return last; }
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

// A position in the current line, with the columns tabs stand for.
struct Cursor {
  QStringView line;
  qsizetype offset = 0;
  int column = 0;
  bool partiallyConsumedTab = false;
  qsizetype nextNonspace = 0;
  int nextNonspaceColumn = 0;
  int indent = 0;
  bool indented = false;
  bool blank = false;

  qsizetype size() const { return line.size(); }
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
        cols += 4 - cols % 4;
      } else {
        break;
      }
    }
    blank = i >= line.size();
    nextNonspace = i;
    nextNonspaceColumn = cols;
    indent = nextNonspaceColumn - column;
    indented = indent >= 4;
  }

  void advanceNextNonspace() {
    offset = nextNonspace;
    column = nextNonspaceColumn;
    partiallyConsumedTab = false;
  }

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

// ---- Line tests ----

bool isThematicBreak(QStringView s) {
  QChar marker;
  int count = 0;
  for (QChar c : s) {
    if (isSpaceOrTab(c)) continue;
    if (marker.isNull()) {
      if (c != u'*' && c != u'-' && c != u'_') return false;
      marker = c;
    }
    if (c != marker) return false;
    ++count;
  }
  return count >= 3;
}

// "#" to "######" followed by a space, a tab or the line end: the level, or 0.
int atxLevel(QStringView s) {
  int n = 0;
  while (n < s.size() && s[n] == u'#') ++n;
  if (n < 1 || n > 6) return 0;
  if (n < s.size() && !isSpaceOrTab(s[n])) return 0;
  return n;
}

QString atxContent(QStringView rest) {
  // The closing sequence: spaces, "#"s, spaces at the end (or the whole rest).
  qsizetype end = rest.size();
  while (end > 0 && isSpaceOrTab(rest[end - 1])) --end;
  qsizetype hashes = end;
  while (hashes > 0 && rest[hashes - 1] == u'#') --hashes;
  if (hashes < end && (hashes == 0 || isSpaceOrTab(rest[hashes - 1]))) end = hashes;
  QStringView content = rest.left(end);
  qsizetype b = 0;
  while (b < content.size() && isSpaceOrTab(content[b])) ++b;
  qsizetype e = content.size();
  while (e > b && isSpaceOrTab(content[e - 1])) --e;
  return content.mid(b, e - b).toString();
}

// A setext underline: its level, or 0.
int setextLevel(QStringView s) {
  if (s.isEmpty() || (s[0] != u'=' && s[0] != u'-')) return 0;
  const QChar marker = s[0];
  qsizetype i = 0;
  while (i < s.size() && s[i] == marker) ++i;
  while (i < s.size() && isSpaceOrTab(s[i])) ++i;
  if (i != s.size()) return 0;
  return marker == u'=' ? 1 : 2;
}

// An opening fence: its character and length, or length 0.
int fenceLength(QStringView s, QChar* fenceChar) {
  if (s.isEmpty() || (s[0] != u'`' && s[0] != u'~')) return 0;
  const QChar c = s[0];
  int n = 0;
  while (n < s.size() && s[n] == c) ++n;
  if (n < 3) return 0;
  if (c == u'`' && s.mid(n).contains(u'`')) return 0;
  *fenceChar = c;
  return n;
}

bool isClosingFence(QStringView s, QChar fenceChar, int minLength) {
  int n = 0;
  while (n < s.size() && s[n] == fenceChar) ++n;
  if (n < minLength) return false;
  for (qsizetype i = n; i < s.size(); ++i) {
    if (!isSpaceOrTab(s[i])) return false;
  }
  return true;
}

const QRegularExpression& htmlBlockOpen(int type) {
  static const QRegularExpression patterns[] = {
      QRegularExpression(QStringLiteral(R"(^<(?:script|pre|textarea|style)(?:\s|>|$))"), QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(QStringLiteral("^<!--")),
      QRegularExpression(QStringLiteral(R"(^<[?])")),
      QRegularExpression(QStringLiteral("^<![A-Za-z]")),
      QRegularExpression(QStringLiteral(R"(^<!\[CDATA\[)")),
      QRegularExpression(
          QStringLiteral(R"(^<[/]?(?:address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|h[123456]|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|nav|noframes|ol|optgroup|option|p|param|search|section|summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul)(?:\s|[/]?[>]|$))"),
          QRegularExpression::CaseInsensitiveOption),
      QRegularExpression(
          QStringLiteral(R"(^(?:<[A-Za-z][A-Za-z0-9-]*(?:\s+[a-zA-Z_:][a-zA-Z0-9_.:-]*(?:\s*=\s*(?:[^"'=<>`\x00-\x20]+|'[^']*'|"[^"]*"))?)*\s*/?>|</[A-Za-z][A-Za-z0-9-]*\s*[>])\s*$)"),
          QRegularExpression::CaseInsensitiveOption),
  };
  return patterns[type - 1];
}

bool htmlBlockCloses(int type, QStringView s) {
  switch (type) {
    case 1: {
      static const QRegularExpression close(QStringLiteral("</(?:script|pre|textarea|style)>"), QRegularExpression::CaseInsensitiveOption);
      return close.match(s).hasMatch();
    }
    case 2: return s.contains(QLatin1String("-->"));
    case 3: return s.contains(QLatin1String("?>"));
    case 4: return s.contains(u'>');
    case 5: return s.contains(QLatin1String("]]>"));
    default: return false;
  }
}

// ---- Pipe tables ----

enum class CellAlignment : char { none, left, center, right };

// The alignments of a delimiter row, or false when the line is none.
bool delimiterRowAlignments(QStringView line, std::vector<CellAlignment>* alignments) {
  if (!line.contains(u'|')) return false;
  alignments->clear();
  bool valid = true;
  forEachPipeCell(line, [&](QStringView cell) {
    if (!valid) return;
    qsizetype b = 0;
    qsizetype e = cell.size();
    const bool left = b < e && cell[b] == u':';
    if (left) ++b;
    const bool right = e > b && cell[e - 1] == u':';
    if (right) --e;
    for (qsizetype i = b; i < e && valid; ++i) valid = cell[i] == u'-';
    valid = valid && e > b;
    alignments->push_back(left && right ? CellAlignment::center
                          : left        ? CellAlignment::left
                          : right       ? CellAlignment::right
                                        : CellAlignment::none);
  });
  return valid && !alignments->empty();
}

QString alignmentName(CellAlignment alignment) {
  switch (alignment) {
    case CellAlignment::left: return QStringLiteral("left");
    case CellAlignment::center: return QStringLiteral("center");
    case CellAlignment::right: return QStringLiteral("right");
    case CellAlignment::none: break;
  }
  return {};
}

qsizetype tableCellCount(QStringView line) {
  qsizetype count = 0;
  forEachPipeCell(line, [&count](QStringView) { ++count; });
  return count;
}

// A task box at the start of a list item's text: up to three spaces, "[ ]",
// "[x]" or "[X]", and a space or a tab. Its length, or 0.
qsizetype taskBoxLength(QStringView content, bool* checked) {
  qsizetype i = 0;
  while (i < 3 && i < content.size() && content[i] == u' ') ++i;
  if (content.size() - i < 4 || content[i] != u'[' || content[i + 2] != u']' || !isSpaceOrTab(content[i + 3])) return 0;
  const QChar mark = content[i + 1];
  if (mark != u' ' && mark != u'x' && mark != u'X') return 0;
  *checked = mark != u' ';
  return i + 4;
}

// ---- The block phase ----

class BlockParser {
 public:
  BlockParser(const DocumentOptions& options, const std::vector<QStringView>& lines) : _options(options), _lines(lines) {
    _doc = _blocks.make();
    _doc->type = BlockType::Document;
    _tip = _doc;
  }

  Block* run() {
    for (size_t i = 0; i < _lines.size(); ++i) {
      _lineNumber = int(i) + 1;
      incorporateLine(_lines[i]);
    }
    while (_tip) finalize(_tip);
    return _doc;
  }

  ReferenceMap& refs() { return _refs; }

 private:
  void touch(Block* b) {
    for (; b; b = b->parent) b->endLine = _lineNumber;
  }

  Block* addChild(BlockType type) {
    while (!_tip->canContain(type)) finalize(_tip);
    Block* child = _blocks.make();
    child->type = type;
    child->parent = _tip;
    child->startLine = _lineNumber;
    child->nesting = _tip->nesting + (child->isContainer() ? 1 : 0);
    if (_tip->last) _tip->last->next = child;
    else _tip->first = child;
    _tip->last = child;
    _tip = child;
    touch(child);
    return child;
  }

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
      _c.offset += 1;
      const int charsToTab = 4 - _c.column % 4;
      _tip->content += QString(charsToTab, u' ');
    }
    _tip->content += _c.line.mid(_c.offset);
    _tip->content += u'\n';
  }

  // 0: matched, 1: not matched, 2: the line is used up (closing fence).
  int continues(Block* b) {
    switch (b->type) {
      case BlockType::Document:
      case BlockType::List: return 0;
      case BlockType::BlockQuote:
        if (!_c.indented && _c.at(_c.nextNonspace) == u'>') {
          _c.advanceNextNonspace();
          _c.advanceOffset(1, false);
          if (isSpaceOrTab(_c.at(_c.offset))) _c.advanceOffset(1, true);
          touch(b);
          return 0;
        }
        return 1;
      case BlockType::Item:
        if (_c.blank) {
          if (!b->first) return 1;
          _c.advanceNextNonspace();
        } else if (_c.indent >= b->list.markerOffset + b->list.padding) {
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
            finalize(b);
            return 2;
          }
          for (int i = b->fenceOffset; i > 0 && isSpaceOrTab(_c.at(_c.offset)); --i) _c.advanceOffset(1, true);
        } else if (_c.indent >= 4) {
          _c.advanceOffset(4, true);
        } else if (_c.blank) {
          _c.advanceNextNonspace();
        } else {
          return 1;
        }
        return 0;
      case BlockType::HtmlBlock: return _c.blank && (b->htmlType == 6 || b->htmlType == 7) ? 1 : 0;
      case BlockType::Paragraph:
      case BlockType::Table: return _c.blank ? 1 : 0;
    }
    return 1;
  }

  void incorporateLine(QStringView line) {
    _c = Cursor{};
    _c.line = line;
    Block* container = _doc;
    _oldTip = _tip;
    while (Block* last = container->lastChild()) {
      if (!last->open) break;
      container = last;
      _c.findNextNonspace();
      const int r = continues(container);
      if (r == 1) {
        container = container->parent;
        break;
      }
      if (r == 2) return;
    }
    _allClosed = container == _oldTip;
    _lastMatchedContainer = container;
    bool matchedLeaf = container->type != BlockType::Paragraph && container->type != BlockType::Table &&
                       container->acceptsLines();
    if (container->type == BlockType::Table && container->awaitingDelimiterRow) {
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
          literalParagraph = true;
          if (container->type == BlockType::Table) {
            closeUnmatchedBlocks();
            finalize(container);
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
      addLine();  // lazy continuation
      touch(_tip);
      return;
    }
    closeUnmatchedBlocks();
    const BlockType t = container->type;
    if (container->acceptsLines()) {
      addLine();
      const bool blankInCode = _c.blank && t == BlockType::CodeBlock && !container->fenced;
      if (!blankInCode) touch(container);
      if (t == BlockType::HtmlBlock && container->htmlType >= 1 && container->htmlType <= 5 &&
          htmlBlockCloses(container->htmlType, line.mid(_c.offset))) {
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
        b->fenceOffset = _c.indent;
        _c.advanceNextNonspace();
        _c.advanceOffset(n, false);
        return 2;
      }
      // Pipe table.
      if (_options.pipeTables && rest.contains(u'|') && startsTable(container, rest)) {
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
          _c.offset = _c.size();
          return 2;
        }
      }
      // HTML block.
      if (c == u'<') {
        for (int type = 1; type <= 7; ++type) {
          if (type == 7 && (container->type == BlockType::Paragraph ||
                            (!_allClosed && !_c.blank && _tip->type == BlockType::Paragraph))) {
            continue;
          }
          if (htmlBlockOpen(type).match(rest).hasMatch()) {
            closeUnmatchedBlocks();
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
          while (container->content.startsWith(u'[')) {
            const qsizetype used = parseReferenceDefinition(container->content, _refs);
            if (used == 0) break;
            container->content.remove(0, used);
          }
          if (!container->content.isEmpty()) {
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
        if (_tip->type != BlockType::List || _tip->list.ordered != data.ordered || _tip->list.marker != data.marker) {
          Block* list = addChild(BlockType::List);
          list->list = data;
        }
        Block* item = addChild(BlockType::Item);
        item->list = data;
        return 1;
      }
    }
    // Indented code.
    if (_c.indented && _tip->type != BlockType::Paragraph && _tip->type != BlockType::Table && !_c.blank) {
      _c.advanceOffset(4, true);
      closeUnmatchedBlocks();
      addChild(BlockType::CodeBlock);
      return 2;
    }
    return 0;
  }

  bool parseListMarker(Block* container, ListData* data) {
    if (_c.indent >= 4) return false;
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
      qsizetype i = start;
      while (i < ln.size() && isAsciiDigit(ln[i]) && i - start < 10) ++i;
      const qsizetype digits = i - start;
      if (digits > 9 || i >= ln.size() || (ln[i] != u'.' && ln[i] != u')')) return false;
      const int number = ln.mid(start, digits).toInt();
      if (container->type == BlockType::Paragraph && number != 1) return false;
      data->ordered = true;
      data->start = number;
      data->marker = ln[i];
      markerLength = digits + 1;
    } else {
      return false;
    }
    const QChar next = _c.at(start + markerLength);
    if (!next.isNull() && !isSpaceOrTab(next)) return false;
    if (container->type == BlockType::Paragraph) {
      bool onlySpace = true;
      for (qsizetype i = start + markerLength; i < ln.size() && onlySpace; ++i) onlySpace = isSpaceOrTab(ln[i]);
      if (onlySpace) return false;
    }
    _c.advanceNextNonspace();
    _c.advanceOffset(int(markerLength), true);
    const int spacesStartColumn = _c.column;
    const qsizetype spacesStartOffset = _c.offset;
    const bool tabBefore = _c.partiallyConsumedTab;
    do {
      _c.advanceOffset(1, true);
    } while (_c.column - spacesStartColumn < 5 && isSpaceOrTab(_c.at(_c.offset)));
    const bool blankItem = _c.offset >= ln.size();
    const int spacesAfterMarker = _c.column - spacesStartColumn;
    if (spacesAfterMarker >= 5 || spacesAfterMarker < 1 || blankItem) {
      data->padding = int(markerLength) + 1;
      _c.column = spacesStartColumn;
      _c.offset = spacesStartOffset;
      _c.partiallyConsumedTab = tabBefore;
      if (isSpaceOrTab(_c.at(_c.offset))) _c.advanceOffset(1, true);
    } else {
      data->padding = int(markerLength) + spacesAfterMarker;
    }
    data->markerOffset = _c.indent;
    return true;
  }

  // The header line of a table: the next line, as the open containers see
  // it, is a delimiter row with as many cells.
  bool startsTable(Block* container, QStringView rest) {
    if (size_t(_lineNumber) >= _lines.size()) return false;
    std::vector<Block*> chain;
    for (Block* b = container; b; b = b->parent) {
      if (b->isContainer()) chain.push_back(b);
    }
    std::reverse(chain.begin(), chain.end());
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
    std::vector<CellAlignment> alignments;
    return delimiterRowAlignments(next.line.mid(next.nextNonspace), &alignments) &&
           qsizetype(alignments.size()) == tableCellCount(rest);
  }

  void finalize(Block* b) {
    b->open = false;
    switch (b->type) {
      case BlockType::Paragraph: {
        while (b->content.startsWith(u'[')) {
          const qsizetype used = parseReferenceDefinition(b->content, _refs);
          if (used == 0) break;
          b->content.remove(0, used);
        }
        // A paragraph of definitions only gives no node, but still counts
        // as a block when a list's looseness is decided.
        const bool blank = std::all_of(b->content.cbegin(), b->content.cend(),
                                       [](QChar c) { return isSpaceOrTab(c) || c == u'\n'; });
        if (blank) b->content.clear();
        break;
      }
      case BlockType::CodeBlock:
        if (!b->fenced) {
          // Trailing blank lines are not part of indented code.
          QStringList lines = b->content.split(u'\n');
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
  Arena<Block> _blocks;
  Block* _doc = nullptr;
  Block* _tip = nullptr;
  Block* _oldTip = nullptr;
  Block* _lastMatchedContainer = nullptr;
  bool _allClosed = true;
  int _lineNumber = 0;
  Cursor _c;
  ReferenceMap _refs;
};

// ---- From blocks to nodes ----

class TreeBuilder {
 public:
  TreeBuilder(const DocumentOptions& options, const ReferenceMap& refs, ParseStats* stats)
      : _options(options), _refs(refs), _stats(stats), _scratch(options) {}

  void blocks(const Block* parent, std::vector<Node>& out, bool tight) {
    for (const Block* child = parent->first; child; child = child->next) block(child, out, tight);
  }

 private:
  void inlines(const QString& text, std::vector<Node>& out) { parseInlines(text, _options, _refs, _scratch, out, _stats); }

  static QString trimmed(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (isSpaceOrTab(s[b]) || s[b] == u'\n')) ++b;
    while (e > b && (isSpaceOrTab(s[e - 1]) || s[e - 1] == u'\n')) --e;
    return s.mid(b, e - b);
  }

  void paragraph(const QString& content, std::vector<Node>& out, bool tight, Node* checkBox) {
    if (tight) {
      if (checkBox) out.push_back(std::move(*checkBox));
      inlines(trimmed(content), out);
    } else {
      Node p = Node::element(QStringLiteral("p"));
      if (checkBox) p.children.push_back(std::move(*checkBox));
      inlines(trimmed(content), p.children);
      out.push_back(std::move(p));
    }
  }

  void block(const Block* b, std::vector<Node>& out, bool tight) {
    switch (b->type) {
      case BlockType::Document:
        blocks(b, out, false);
        break;
      case BlockType::Paragraph:
        if (!b->content.isEmpty()) paragraph(b->content, out, tight, nullptr);
        break;
      case BlockType::Heading: {
        static const QString kHeadingTags[] = {QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
                                               QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6")};
        Node heading = Node::element(kHeadingTags[std::clamp(b->level, 1, 6) - 1]);
        inlines(trimmed(b->content), heading.children);
        out.push_back(std::move(heading));
        break;
      }
      case BlockType::ThematicBreak:
        out.push_back(Node::emptyElement(QStringLiteral("hr")));
        break;
      case BlockType::BlockQuote: {
        Node q = Node::element(QStringLiteral("blockquote"));
        blocks(b, q.children, false);
        out.push_back(std::move(q));
        break;
      }
      case BlockType::List: {
        Node list = Node::element(b->list.ordered ? QStringLiteral("ol") : QStringLiteral("ul"));
        if (b->list.ordered && b->list.start != 1) list.attributes.append({QStringLiteral("start"), QString::number(b->list.start)});
        for (const Block* item = b->first; item; item = item->next) listItem(item, list.children, b->list.tight);
        out.push_back(std::move(list));
        break;
      }
      case BlockType::Item:
        listItem(b, out, tight);
        break;
      case BlockType::CodeBlock: {
        QString text = b->content;
        Node code = Node::element(QStringLiteral("code"));
        if (b->fenced) {
          const qsizetype newline = text.indexOf(u'\n');
          const QString info = unescapeString(text.left(newline).trimmed());
          text = newline < 0 ? QString() : text.mid(newline + 1);
          qsizetype wordEnd = 0;
          while (wordEnd < info.size() && !info[wordEnd].isSpace()) ++wordEnd;
          if (wordEnd > 0) code.attributes.append({QStringLiteral("class"), QStringLiteral("language-") + info.left(wordEnd)});
        }
        if (!text.isEmpty()) code.children.push_back(Node::textNode(escapeHtml(text)));
        out.push_back(Node::element(QStringLiteral("pre")));
        out.back().children.push_back(std::move(code));
        break;
      }
      case BlockType::HtmlBlock: {
        QString text = b->content;
        if (text.endsWith(u'\n')) text.chop(1);
        out.push_back(Node::textNode(escapeHtml(text)));
        break;
      }
      case BlockType::Table:
        table(b, out);
        break;
    }
  }

  void listItem(const Block* item, std::vector<Node>& out, bool tight) {
    Node li = Node::element(QStringLiteral("li"));
    const Block* first = item->first;
    if (_options.taskListItems && first && first->type == BlockType::Paragraph) {
      const QString& content = first->content;
      bool checked = false;
      if (const qsizetype boxLength = taskBoxLength(content, &checked)) {
        Node input = Node::emptyElement(QStringLiteral("input"));
        input.attributes.append({QStringLiteral("type"), QStringLiteral("checkbox")});
        if (checked) input.attributes.append({QStringLiteral("checked"), QStringLiteral("true")});
        li.attributes.append({QStringLiteral("class"), QStringLiteral("task-list-item")});
        paragraph(content.mid(boxLength), li.children, tight, &input);
        first = first->next;
      }
    }
    for (const Block* b = first; b; b = b->next) block(b, li.children, tight);
    out.push_back(std::move(li));
  }

  // The rows and cells are read as views of the block's text; only a
  // cell's own text is copied, for its inline parse.
  void table(const Block* b, std::vector<Node>& out) {
    std::vector<QStringView> lines;
    const QStringView content(b->content);
    for (qsizetype from = 0; from <= content.size();) {
      qsizetype end = content.indexOf(u'\n', from);
      if (end < 0) end = content.size();
      lines.push_back(content.sliced(from, end - from));
      from = end + 1;
    }
    while (!lines.empty() && lines.back().trimmed().isEmpty()) lines.pop_back();
    if (lines.size() < 2) return;
    std::vector<CellAlignment> alignments;
    if (!delimiterRowAlignments(lines[1], &alignments)) alignments.clear();
    auto row = [&](QStringView line, const QString& cellTag) {
      Node tr = Node::element(QStringLiteral("tr"));
      size_t column = 0;
      forEachPipeCell(line, [&](QStringView text) {
        Node cell = Node::element(cellTag);
        inlines(text.toString(), cell.children);
        if (column < alignments.size() && alignments[column] != CellAlignment::none)
          cell.attributes.append({QStringLiteral("align"), alignmentName(alignments[column])});
        tr.children.push_back(std::move(cell));
        ++column;
      });
      return tr;
    };
    Node table = Node::element(QStringLiteral("table"));
    table.children.reserve(2);
    table.children.push_back(Node::element(QStringLiteral("thead")));
    table.children.back().children.push_back(row(lines[0], QStringLiteral("th")));
    if (lines.size() > 2) {
      Node body = Node::element(QStringLiteral("tbody"));
      body.children.reserve(lines.size() - 2);
      for (size_t i = 2; i < lines.size(); ++i) body.children.push_back(row(lines[i], QStringLiteral("td")));
      table.children.push_back(std::move(body));
    }
    out.push_back(std::move(table));
  }

  const DocumentOptions& _options;
  const ReferenceMap& _refs;
  ParseStats* _stats;
  InlineScratch _scratch;
};

}  // namespace

MarkdownDocument::MarkdownDocument(DocumentOptions options) : _options(std::move(options)) {}
MarkdownDocument::~MarkdownDocument() = default;

namespace {

// Whether a text holds a carriage return, a NUL or a lone surrogate.
bool needsNormalizing(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\r' || c == 0) return true;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      ++i;
    } else if (QChar::isSurrogate(c)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<Node> MarkdownDocument::parse(const QString& text, ParseStats* stats) const {
  if (text.isEmpty()) return {};
  // Most texts need none of the replacements: they are then not copied.
  QString normalized = text;
  if (needsNormalizing(text)) {
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(u'\r', u'\n');
    normalized.replace(QChar(0), QChar(0xFFFD));
    // Well-formed UTF-16 from here on: a lone surrogate becomes U+FFFD, so the
    // patterns of the syntaxes can skip checking the text again at every position.
    for (qsizetype i = 0; i < normalized.size(); ++i) {
      const QChar c = normalized[i];
      if (c.isHighSurrogate() && i + 1 < normalized.size() && normalized[i + 1].isLowSurrogate()) {
        ++i;
      } else if (c.isSurrogate()) {
        normalized[i] = QChar(0xFFFD);
      }
    }
  }
  // The lines are views of the text: none is copied.
  std::vector<QStringView> lines;
  lines.reserve(size_t(normalized.size() / 32 + 1));
  for (qsizetype from = 0;;) {
    const qsizetype end = normalized.indexOf(u'\n', from);
    if (end < 0) {
      if (from < normalized.size()) lines.push_back(QStringView(normalized).sliced(from));
      break;
    }
    lines.push_back(QStringView(normalized).sliced(from, end - from));
    from = end + 1;
  }
  BlockParser parser(_options, lines);
  const Block* doc = parser.run();
  TreeBuilder builder(_options, parser.refs(), stats);
  std::vector<Node> out;
  builder.blocks(doc, out, false);
  return out;
}

}  // namespace kit::markdown
