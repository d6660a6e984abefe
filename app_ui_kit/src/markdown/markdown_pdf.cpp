/*
 * Turns markdown text into the list of print blocks that make up a PDF. The text is parsed to a
 * node tree, and one renderer walks it: block nodes become blocks, while inline nodes append
 * styled runs to a vector that the calling method then wraps in a paragraph or table cell. Styles
 * pass downwards and are copied before a change, so bold or a link colour ends with its own node.
 * Node text is HTML-escaped and gets unescaped on its way into a run. If the parser gives no tree,
 * the raw text is printed as a single block.
 */
#include "app_ui_kit/markdown/markdown_pdf.h"

#include <QRegularExpression>

#include "app_ui_kit/markdown/message_markdown.h"

namespace kit {
namespace {

using markdown::Node;
using print::BlockPtr;
using print::TextRun;
using print::TextStyle;

// Matches U+FE0E and U+FE0F, the invisible characters that ask for the text or emoji form of the
// character before them. The pattern is built once, on first use.
const QRegularExpression& variationSelectors() {
  static const QRegularExpression r(QStringLiteral("[\\x{fe0e}\\x{fe0f}]"));
  return r;
}

QString clean(QString text) { return text.remove(variationSelectors()); }

// Joins the text of all descendants in document order and drops their markup. The result is still
// escaped, so callers unescape it.
QString textContent(const Node& node) {
  if (node.isText()) return node.text;
  QString out;
  for (const Node& child : node.children) out += textContent(child);
  return out;
}

class PdfRenderer {
 public:
  PdfRenderer(const MarkdownPdfTheme& theme, TextStyle base) : theme_(theme), base_(std::move(base)) {}

  // Loose text nodes collect in `pending` until a tagged node or the end of the list flushes them
  // as one paragraph, which keeps the blocks in document order. With `rulesBreakPage`, a top-level
  // rule starts a new page instead of drawing a line.
  std::vector<BlockPtr> renderBlocks(const std::vector<Node>& nodes, bool rulesBreakPage) const {
    std::vector<BlockPtr> blocks;
    std::vector<TextRun> pending;
    auto flush = [&] {
      if (!pending.empty()) blocks.push_back(paragraph(std::move(pending)));
      // A moved-from vector has unspecified contents, so it is cleared before the next paragraph
      // reuses it.
      pending.clear();
    };
    for (const Node& node : nodes) {
      if (node.isText()) {
        appendText(MessageMarkdown::unescapeHtml(node.text), pending, base_);
        continue;
      }
      flush();
      if (rulesBreakPage && node.tag == u"hr") {
        // Rules in a row give one break: text, rule, rule, text becomes paragraph, break,
        // paragraph.
        if (blocks.empty() || !print::isPageBreak(blocks.back())) blocks.push_back(print::pageBreak());
        continue;
      }
      // A paragraph without runs comes back null; dropping it here also avoids a double gap around
      // it.
      if (BlockPtr block = renderBlock(node)) blocks.push_back(std::move(block));
    }
    flush();
    std::vector<BlockPtr> spaced;
    for (size_t i = 0; i < blocks.size(); ++i) {
      // Gaps go only between two ordinary blocks: A, B, break, C becomes A, gap, B, break, C, so
      // no page starts or ends with a gap beside the break.
      if (i > 0 && !print::isPageBreak(blocks[i - 1]) && !print::isPageBreak(blocks[i]))
        spaced.push_back(print::spacer(theme_.blockSpacing));
      spaced.push_back(blocks[i]);
    }
    return spaced;
  }

 private:
  BlockPtr paragraph(std::vector<TextRun> runs) const { return print::richText(std::move(runs), base_); }

  BlockPtr inlineParagraph(const Node& node, const TextStyle& style) const {
    std::vector<TextRun> runs;
    for (const Node& child : node.children) renderInline(child, runs, style);
    if (runs.empty()) return nullptr;
    return print::richText(std::move(runs), style);
  }

  TextStyle headingStyle(const QString& tag) const {
    TextStyle s = base_;
    s.bold = true;
    // With a base size of 10, h1 is 14.5, h2 is 13 and h3 is 11.5; h4 to h6 keep the base size and
    // differ from body text only by being bold.
    const qreal factor = tag == u"h1" ? 1.45 : tag == u"h2" ? 1.3 : tag == u"h3" ? 1.15 : 1.0;
    s.size *= factor;
    return s;
  }

  BlockPtr renderBlock(const Node& node) const {
    const QString& tag = node.tag;
    if (tag == u"p") return inlineParagraph(node, base_);
    // The size test makes reading `tag[1]` valid. A rule's tag, hr, also has two letters but fails
    // the digit range and goes on to its own case below.
    if (tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6')
      return inlineParagraph(node, headingStyle(tag));
    if (tag == u"blockquote") {
      TextStyle quoteStyle = base_;
      quoteStyle.color = theme_.quoteTextColor;
      // A second renderer with the quote colour as its base style makes everything nested in the
      // quote inherit that colour. Rules inside it stay drawn lines, because `false` is passed
      // whatever the outer call asked for.
      const PdfRenderer quote(theme_, quoteStyle);
      print::ContainerStyle box;
      box.fill = theme_.quoteBackground;
      box.barWidth = 2;
      box.barColor = theme_.quoteBarColor;
      box.padLeft = 8;
      box.padTop = 4;
      box.padRight = 6;
      box.padBottom = 4;
      return print::container(print::column(quote.renderBlocks(node.children, false)), box);
    }
    if (tag == u"pre") {
      QString code = clean(MessageMarkdown::unescapeHtml(textContent(node)));
      // Only trailing whitespace goes, so a final newline adds no empty line to the box while the
      // indentation of the first line is kept.
      qsizetype end = code.size();
      while (end > 0 && code[end - 1].isSpace()) --end;
      code.truncate(end);
      print::ContainerStyle box;
      box.fill = theme_.codeBackground;
      box.radius = 3;
      box.padLeft = box.padTop = box.padRight = box.padBottom = 6;
      return print::container(print::richText({TextRun{code, theme_.monoStyle, {}}}, theme_.monoStyle), box);
    }
    if (tag == u"ul" || tag == u"ol") return buildList(node, 0, tag == u"ol");
    if (tag == u"table") return buildTable(node);
    if (tag == u"hr") return print::horizontalRule(8, 0.8, theme_.ruleColor);
    return inlineParagraph(node, base_);
  }

  BlockPtr buildList(const Node& list, int depth, bool numbered) const {
    bool ok = false;
    int number = list.attribute(QStringLiteral("start")).toInt(&ok);
    // A missing or non-numeric `start` leaves `ok` false and counts from 1; testing `ok` rather
    // than the value lets a list start at 0.
    if (!ok) number = 1;
    std::vector<BlockPtr> rows;
    for (const Node& item : list.children) {
      if (item.isText() || item.tag != u"li") continue;
      if (!rows.empty()) rows.push_back(print::spacer(1.5));
      BlockPtr body = buildListItemBody(item, depth);
      // A task item shows the checkbox from its own content in place of a bullet or number, but in
      // a numbered list it still uses up a number.
      if (item.attribute(QStringLiteral("class")) == u"task-list-item") {
        rows.push_back(body);
      } else if (numbered) {
        rows.push_back(print::row({{print::richText({TextRun{QStringLiteral("%1.").arg(number), base_, {}}}, base_,
                                                    print::Align::right),
                                    20},
                                   {nullptr, 4},
                                   {body, -1}}));
      } else {
        // Bullets repeat by nesting depth: with three in the theme, depth 3 shows the first again.
        // The empty test prevents a modulo by zero.
        const QString bullet = theme_.bullets.isEmpty() ? QString() : theme_.bullets[depth % theme_.bullets.size()];
        rows.push_back(print::row({{print::richText({TextRun{bullet, base_, {}}}, base_), 12}, {nullptr, 4}, {body, -1}}));
      }
      if (numbered) ++number;
    }
    return print::column(std::move(rows));
  }

  // Builds an item's content from inline runs, paragraphs and nested lists, in order. It does not
  // return null for an empty item, so the marker still gets its row.
  BlockPtr buildListItemBody(const Node& item, int depth) const {
    std::vector<BlockPtr> blocks;
    std::vector<TextRun> pending;
    auto flush = [&] {
      if (!pending.empty()) blocks.push_back(paragraph(std::move(pending)));
      pending.clear();
    };
    for (const Node& child : item.children) {
      if (!child.isText() && (child.tag == u"ul" || child.tag == u"ol")) {
        flush();
        blocks.push_back(buildList(child, depth + 1, child.tag == u"ol"));
      } else if (!child.isText() && child.tag == u"p") {
        // The paragraph's runs join those already pending, so a checkbox placed before it stays in
        // the same paragraph. Flushing afterwards keeps two paragraphs apart.
        for (const Node& c : child.children) renderInline(c, pending, base_);
        flush();
      } else {
        renderInline(child, pending, base_);
      }
    }
    flush();
    if (blocks.empty()) return print::spacer(0);
    if (blocks.size() == 1) return blocks.front();
    return print::column(std::move(blocks));
  }

  BlockPtr buildTable(const Node& table) const {
    // The three helpers return pointers into the node tree, valid as long as `table` is.
    auto section = [&](const QString& tag) -> const Node* {
      for (const Node& c : table.children)
        if (!c.isText() && c.tag == tag) return &c;
      return nullptr;
    };
    auto rowsOf = [](const Node* s) {
      std::vector<const Node*> rows;
      if (s)
        for (const Node& c : s->children)
          if (!c.isText() && c.tag == u"tr") rows.push_back(&c);
      return rows;
    };
    auto cellsOf = [](const Node* tr) {
      std::vector<const Node*> cells;
      for (const Node& c : tr->children)
        if (!c.isText() && (c.tag == u"td" || c.tag == u"th")) cells.push_back(&c);
      return cells;
    };
    const auto headerRows = rowsOf(section(QStringLiteral("thead")));
    const auto bodyRows = rowsOf(section(QStringLiteral("tbody")));
    std::vector<print::Align> aligns;
    // Column alignment comes from the first header row alone and applies to body cells by index; a
    // cell beyond the header's columns is left-aligned.
    if (!headerRows.empty())
      for (const Node* cell : cellsOf(headerRows.front())) {
        const QString a = cell->attribute(QStringLiteral("align"));
        aligns.push_back(a == u"center" ? print::Align::center : a == u"right" ? print::Align::right : print::Align::left);
      }
    auto makeRow = [&](const Node* tr, const TextStyle& style) {
      std::vector<print::TableCell> cells;
      const auto nodes = cellsOf(tr);
      for (size_t i = 0; i < nodes.size(); ++i) {
        print::TableCell cell;
        cell.style = style;
        cell.align = i < aligns.size() ? aligns[i] : print::Align::left;
        for (const Node& c : nodes[i]->children) renderInline(c, cell.runs, style);
        cells.push_back(std::move(cell));
      }
      return cells;
    };
    TextStyle bold = base_;
    bold.bold = true;
    std::vector<print::TableCell> header;
    if (!headerRows.empty()) header = makeRow(headerRows.front(), bold);
    std::vector<std::vector<print::TableCell>> body;
    for (const Node* tr : bodyRows) body.push_back(makeRow(tr, base_));
    if (header.empty() && body.empty()) return print::spacer(0);
    print::TableStyle style;
    style.lineWidth = 0.5;
    style.lineColor = theme_.ruleColor;
    style.headerFill = theme_.codeBackground;
    style.padH = 4;
    style.padV = 2;
    return print::table(std::move(header), std::move(body), style);
  }

  // Appends the runs of one inline node, recursing into its children. `s` starts as a copy of the
  // parent's style, so nested marks add up: em inside strong is both bold and italic.
  void renderInline(const Node& node, std::vector<TextRun>& runs, const TextStyle& style) const {
    if (node.isText()) {
      appendText(MessageMarkdown::unescapeHtml(node.text), runs, style);
      return;
    }
    const QString& tag = node.tag;
    TextStyle s = style;
    if (tag == u"strong" || tag == u"em" || tag == u"del" || tag == u"u") {
      if (tag == u"strong") s.bold = true;
      if (tag == u"em") s.italic = true;
      if (tag == u"del") s.strike = true;
      if (tag == u"u") s.underline = true;
      for (const Node& child : node.children) renderInline(child, runs, s);
    } else if (tag == u"code") {
      TextStyle mono = theme_.monoStyle;
      // Code takes the surrounding size, so it grows inside a heading, but its other properties
      // come from the theme.
      mono.size = style.size;
      mono.background = theme_.codeBackground;
      const QString code = clean(MessageMarkdown::unescapeHtml(textContent(node)));
      if (!code.isEmpty()) runs.push_back(TextRun{code, mono, {}});
    } else if (tag == u"input") {
      if (node.attribute(QStringLiteral("type")) != u"checkbox") return;
      const bool checked = node.attribute(QStringLiteral("checked")) == u"true";
      runs.push_back(TextRun{(checked ? theme_.tickedBox : theme_.emptyBox) + u' ', style, {}});
    } else if (tag == u"a") {
      const QString target = MessageMarkdown::normalizeHref(node.attribute(QStringLiteral("href")));
      const QString label = clean(MessageMarkdown::unescapeHtml(textContent(node)));
      appendLink(runs, style, label.isEmpty() ? target : label, target);
      // The target is spelled out so that it can be read on paper: label "docs" with target T
      // prints as "docs (T)". A label equal to the target is printed once.
      if (!label.isEmpty() && label != target && !target.isEmpty())
        runs.push_back(TextRun{QStringLiteral(" (") + target + u')', style, {}});
    } else if (tag == u"br") {
      runs.push_back(TextRun{QStringLiteral("\n"), style, {}});
    } else if (tag == u"img") {
      const QString alt = MessageMarkdown::unescapeHtml(node.attribute(QStringLiteral("alt")));
      if (!alt.isEmpty()) appendText(alt, runs, style);
    } else {
      for (const Node& child : node.children) renderInline(child, runs, style);
    }
  }

  void appendLink(std::vector<TextRun>& runs, const TextStyle& style, const QString& label, const QString& target) const {
    if (label.isEmpty()) return;
    TextStyle s = style;
    s.color = theme_.linkColor;
    s.underline = true;
    s.underlineColor = theme_.linkColor;
    runs.push_back(TextRun{label, s, target});
  }

  // Splits plain text into ordinary runs and links for the bare addresses in it. `position` marks
  // the end of what has been emitted, so text between matches is neither lost nor repeated.
  void appendText(const QString& raw, std::vector<TextRun>& runs, const TextStyle& style) const {
    const QString text = clean(raw);
    if (text.isEmpty()) return;
    qsizetype position = 0;
    auto it = MessageMarkdown::autoLinkPattern().globalMatch(text);
    while (it.hasNext()) {
      const auto match = it.next();
      if (match.capturedStart() > position)
        runs.push_back(TextRun{text.mid(position, match.capturedStart() - position), style, {}});
      QString address, tail;
      MessageMarkdown::splitTrailingPunctuation(match.captured(), &address, &tail);
      if (!address.isEmpty()) {
        appendLink(runs, style, address, MessageMarkdown::normalizeHref(address));
        // Stepping back over the tail returns the punctuation to the plain text: for an address
        // followed by a full stop, the next run begins with the stop.
        position = match.capturedEnd() - tail.size();
      } else {
        runs.push_back(TextRun{match.captured(), style, {}});
        position = match.capturedEnd();
      }
    }
    if (position < text.size()) runs.push_back(TextRun{text.mid(position), style, {}});
  }

  // Held by reference, so the theme must outlive the renderer; the base style is its own copy.
  const MarkdownPdfTheme& theme_;
  TextStyle base_;
};

}  // namespace

std::vector<BlockPtr> MarkdownPdf::render(const QString& text, const MarkdownPdfTheme& theme, bool rulesBreakPage) {
  if (text.isEmpty()) return {};
  const auto nodes = MessageMarkdown::parse(text);
  if (!nodes) return {print::richText({TextRun{text, theme.baseStyle, {}}}, theme.baseStyle)};
  return PdfRenderer(theme, theme.baseStyle).renderBlocks(*nodes, rulesBreakPage);
}

}  // namespace kit
