#include "app_ui_kit/markdown/markdown_document.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include "markdown_blocks.h"
#include "markdown_inlines.h"
#include "markdown_text.h"

namespace kit::markdown {

using namespace detail;

namespace {

// ---- From blocks to nodes ----

class TreeBuilder {
 public:
  TreeBuilder(const DocumentOptions& options, const ReferenceMap& refs, InlineScratch& scratch, ParseStats* stats)
      : _options(options), _refs(refs), _stats(stats), _scratch(scratch) {}

  // The blocks' texts are moved into the nodes: the tree is built once.
  void blocks(Block* parent, std::vector<Node>& out, bool tight) {
    reserveFor(parent->first, out);
    for (Block* child = parent->first; child; child = child->next) block(child, out, tight);
  }

 private:
  // Room in `out` for a node per block from `first` on: most blocks give one.
  static void reserveFor(const Block* first, std::vector<Node>& out) {
    size_t count = 0;
    for (const Block* b = first; b; b = b->next) ++count;
    if (out.capacity() < out.size() + count) out.reserve(out.size() + count);
  }

  // A new element at the end of `out`, made in place: `out` does not change
  // while the element's own children are added.
  static Node& element(std::vector<Node>& out, const QString& tag) {
    Node& n = out.emplace_back();
    n.tag = tag;
    return n;
  }

  void inlines(QString text, std::vector<Node>& out) { parseInlines(std::move(text), _options, _refs, _scratch, out, _stats); }

  // The text without leading and trailing blanks, cut in place: passed on,
  // not copied.
  static QString trimmed(QString&& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (isSpaceOrTab(s[b]) || s[b] == u'\n')) ++b;
    while (e > b && (isSpaceOrTab(s[e - 1]) || s[e - 1] == u'\n')) --e;
    s.truncate(e);
    s.remove(0, b);
    return std::move(s);
  }

  void paragraph(QString&& content, std::vector<Node>& out, bool tight, Node* checkBox) {
    if (tight) {
      if (checkBox) out.push_back(std::move(*checkBox));
      inlines(trimmed(std::move(content)), out);
    } else {
      Node& p = element(out, QStringLiteral("p"));
      if (checkBox) p.children.push_back(std::move(*checkBox));
      inlines(trimmed(std::move(content)), p.children);
    }
  }

  void block(Block* b, std::vector<Node>& out, bool tight) {
    switch (b->type) {
      case BlockType::Document:
        blocks(b, out, false);
        break;
      case BlockType::Paragraph:
        if (!b->content.isEmpty()) paragraph(std::move(b->content), out, tight, nullptr);
        break;
      case BlockType::Heading: {
        static const QString kHeadingTags[] = {QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
                                               QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6")};
        Node& heading = element(out, kHeadingTags[std::clamp(b->level, 1, 6) - 1]);
        inlines(trimmed(std::move(b->content)), heading.children);
        break;
      }
      case BlockType::ThematicBreak:
        out.push_back(Node::emptyElement(QStringLiteral("hr")));
        break;
      case BlockType::BlockQuote: {
        blocks(b, element(out, QStringLiteral("blockquote")).children, false);
        break;
      }
      case BlockType::List: {
        Node& list = element(out, b->list.ordered ? QStringLiteral("ol") : QStringLiteral("ul"));
        if (b->list.ordered && b->list.start != 1) list.attributes.append({QStringLiteral("start"), QString::number(b->list.start)});
        reserveFor(b->first, list.children);
        for (Block* item = b->first; item; item = item->next) listItem(item, list.children, b->list.tight);
        break;
      }
      case BlockType::Item:
        listItem(b, out, tight);
        break;
      case BlockType::CodeBlock: {
        QString text;
        Node code = Node::element(QStringLiteral("code"));
        if (b->fenced) {
          // The first line is the info string, the code the lines after it:
          // read on a view, the code is copied once.
          const QStringView lines = b->lines();
          const qsizetype newline = lines.indexOf(u'\n');
          const QStringView rawInfo = (newline < 0 ? lines : lines.first(newline)).trimmed();
          // Escapes and references are rare in an info string: decoded only when there.
          const bool decode = lineContains(rawInfo, u'\\') || lineContains(rawInfo, u'&');
          const QString unescaped = decode ? unescapeString(rawInfo.toString()) : QString();
          const QStringView info = decode ? QStringView(unescaped) : rawInfo;
          if (newline >= 0) {
            const QStringView body = lines.sliced(newline + 1);
            text.reserve(body.size() + 1);
            text.append(body);
            text.append(u'\n');
          }
          qsizetype wordEnd = 0;
          while (wordEnd < info.size() && !info[wordEnd].isSpace()) ++wordEnd;
          if (wordEnd > 0) {
            QString language;
            language.reserve(9 + wordEnd);
            language.append(QLatin1String("language-")).append(info.first(wordEnd));
            code.attributes.append({QStringLiteral("class"), language});
          }
        } else {
          text = std::move(b->content);
        }
        if (!text.isEmpty()) code.children.push_back(Node::textNode(escapeHtml(text)));
        out.push_back(Node::element(QStringLiteral("pre")));
        out.back().children.push_back(std::move(code));
        break;
      }
      case BlockType::HtmlBlock: {
        QString text = std::move(b->content);
        if (text.endsWith(u'\n')) text.chop(1);
        out.push_back(Node::textNode(escapeHtml(text)));
        break;
      }
      case BlockType::Table:
        table(b, out);
        break;
    }
  }

  void listItem(Block* item, std::vector<Node>& out, bool tight) {
    Node& li = element(out, QStringLiteral("li"));
    Block* first = item->first;
    if (_options.taskListItems && first && first->type == BlockType::Paragraph) {
      const QString& content = first->content;
      bool checked = false;
      if (const qsizetype boxLength = taskBoxLength(content, &checked)) {
        // The attribute lists are made once and shared by every task item.
        static const QList<QPair<QString, QString>> kBox{{QStringLiteral("type"), QStringLiteral("checkbox")}};
        static const QList<QPair<QString, QString>> kCheckedBox{{QStringLiteral("type"), QStringLiteral("checkbox")},
                                                                {QStringLiteral("checked"), QStringLiteral("true")}};
        static const QList<QPair<QString, QString>> kTaskItem{{QStringLiteral("class"), QStringLiteral("task-list-item")}};
        Node input = Node::emptyElement(QStringLiteral("input"));
        input.attributes = checked ? kCheckedBox : kBox;
        li.attributes = kTaskItem;
        // Room for the box, the text (mostly one node when tight) and the blocks after it.
        size_t after = 0;
        for (const Block* b = first->next; b; b = b->next) ++after;
        li.children.reserve((tight ? 2 : 1) + after);
        QString text = std::move(first->content);
        text.remove(0, boxLength);
        paragraph(std::move(text), li.children, tight, &input);
        first = first->next;
      }
    }
    reserveFor(first, li.children);
    for (Block* b = first; b; b = b->next) block(b, li.children, tight);
  }

  // A cell's attributes for the alignment of its column: made once and
  // shared by every cell.
  static const QList<QPair<QString, QString>>& alignmentAttributes(CellAlignment alignment) {
    static const std::array<QList<QPair<QString, QString>>, 4> kAttributes = [] {
      std::array<QList<QPair<QString, QString>>, 4> lists;
      for (const CellAlignment a : {CellAlignment::left, CellAlignment::center, CellAlignment::right})
        lists[size_t(a)] = {{QStringLiteral("align"), alignmentName(a)}};
      return lists;
    }();
    return kAttributes[size_t(alignment)];
  }

  // The rows and cells are read as views of the block's text; only a
  // cell's own text is copied, for its inline parse.
  void table(const Block* b, std::vector<Node>& out) {
    std::vector<QStringView>& lines = _tableLines;
    lines.clear();
    const QStringView content = b->lines();
    for (qsizetype from = 0; from <= content.size();) {
      qsizetype end = content.indexOf(u'\n', from);
      if (end < 0) end = content.size();
      lines.push_back(content.sliced(from, end - from));
      from = end + 1;
    }
    while (!lines.empty() && lines.back().trimmed().isEmpty()) lines.pop_back();
    if (lines.size() < 2) return;
    std::vector<CellAlignment>& alignments = _alignments;
    if (!delimiterRowAlignments(lines[1], &alignments)) alignments.clear();
    auto row = [&](QStringView line, const QString& cellTag, std::vector<Node>& rows) {
      Node& tr = element(rows, QStringLiteral("tr"));
      tr.children.reserve(alignments.size());
      size_t column = 0;
      forEachPipeCell(line, [&](QStringView text) {
        Node& cell = element(tr.children, cellTag);
        inlines(text.toString(), cell.children);
        if (column < alignments.size()) cell.attributes = alignmentAttributes(alignments[column]);
        ++column;
      });
    };
    Node& table = element(out, QStringLiteral("table"));
    table.children.reserve(2);
    row(lines[0], QStringLiteral("th"), element(table.children, QStringLiteral("thead")).children);
    if (lines.size() > 2) {
      Node& body = element(table.children, QStringLiteral("tbody"));
      body.children.reserve(lines.size() - 2);
      for (size_t i = 2; i < lines.size(); ++i) row(lines[i], QStringLiteral("td"), body.children);
    }
  }

  const DocumentOptions& _options;
  const ReferenceMap& _refs;
  ParseStats* _stats;
  InlineScratch& _scratch;
  // A table's lines and column alignments, kept from one table to the next.
  std::vector<QStringView> _tableLines;
  std::vector<CellAlignment> _alignments;
};

// The memory of a parse: its lines, blocks and inline nodes. Each thread keeps
// one for its next parse (a document is shared by threads), so a parse reuses
// the chunks of the last instead of making and freeing its own; a parse
// started inside another (from a syntax) makes one of its own. After a parse
// only the first few chunks of each kind stay.
struct ParseMemory {
  std::vector<QStringView> lines;
  // The top-level nodes while the tree is built; the list handed out is
  // allocated at the end. Allocated first, its large block made the
  // allocator merge every small block the last tree freed before this tree
  // could reuse them.
  std::vector<Node> topLevel;
  BlockTree tree;
  InlineScratch inlines;

  static constexpr size_t kKeptBlockChunks = 6;
  static constexpr size_t kKeptLines = 4096;
  static constexpr size_t kKeptTopLevel = 256;
  void release() {
    lines.clear();
    if (lines.capacity() > kKeptLines) std::vector<QStringView>().swap(lines);
    topLevel.clear();
    if (topLevel.capacity() > kKeptTopLevel) std::vector<Node>().swap(topLevel);
    tree.blocks.release(kKeptBlockChunks);
    tree.refs.clear();
    tree.document = nullptr;
    inlines.release();
  }
};

thread_local std::unique_ptr<ParseMemory> t_parseMemory;

// The thread's parse memory while a parse runs, handed back (released) at its end.
class ParseMemoryLease {
 public:
  ParseMemoryLease() : _memory(t_parseMemory ? std::move(t_parseMemory) : std::make_unique<ParseMemory>()) {}
  ~ParseMemoryLease() {
    _memory->release();
    t_parseMemory = std::move(_memory);
  }
  ParseMemoryLease(const ParseMemoryLease&) = delete;
  ParseMemoryLease& operator=(const ParseMemoryLease&) = delete;
  ParseMemory& operator*() { return *_memory; }

 private:
  std::unique_ptr<ParseMemory> _memory;
};

}  // namespace

MarkdownDocument::MarkdownDocument(DocumentOptions options) : _options(std::move(options)) {}
MarkdownDocument::~MarkdownDocument() = default;

namespace {

// Whether a block of characters holds a carriage return, a NUL or a
// surrogate: one pass without branches, which the compiler can do several
// characters at a time.
bool mayNeedNormalizing(const char16_t* block, qsizetype size) {
  unsigned found = 0;
  for (qsizetype k = 0; k < size; ++k) {
    const char16_t c = block[k];
    found |= unsigned(c == u'\r') | unsigned(c == 0) | unsigned(char16_t(c - 0xD800) < 0x800);
  }
  return found != 0;
}

// Whether a text holds a carriage return, a NUL or a lone surrogate.
bool needsNormalizing(QStringView text) {
  // Most texts hold none of those characters: whole blocks are passed over
  // up to the first that may.
  constexpr qsizetype kBlock = 32;
  qsizetype start = 0;
  const char16_t* data = text.utf16();
  while (start + kBlock <= text.size() && !mayNeedNormalizing(data + start, kBlock)) start += kBlock;
  for (qsizetype i = start; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // Most characters are neither a control character up to CR nor a surrogate.
    if (c > u'\r' && char16_t(c - 0xD800) >= 0x800) continue;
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
  ParseMemoryLease lease;
  ParseMemory& memory = *lease;
  // The lines are views of the text: none is copied.
  std::vector<QStringView>& lines = memory.lines;
  for (qsizetype from = 0;;) {
    const qsizetype end = normalized.indexOf(u'\n', from);
    if (end < 0) {
      if (from < normalized.size()) lines.push_back(QStringView(normalized).sliced(from));
      break;
    }
    lines.push_back(QStringView(normalized).sliced(from, end - from));
    from = end + 1;
  }
  parseBlocks(_options, lines, memory.tree);
  TreeBuilder builder(_options, memory.tree.refs, memory.inlines, stats);
  builder.blocks(memory.tree.document, memory.topLevel, false);
  return std::vector<Node>(std::make_move_iterator(memory.topLevel.begin()), std::make_move_iterator(memory.topLevel.end()));
}

}  // namespace kit::markdown
