// The span tree of a message text: one renderer per call walks the message
// document's nodes, blocks at the top level separated by gaps, quotes, code
// blocks, lists, tables and rules as embedded boxes, and text runs through
// the recognisers in turn (mention tokens, addresses, bare user ids, phones).
#include <algorithm>

#include "app_ui_kit/markdown/message_markdown.h"
#include "app_ui_kit/markdown/phone_links.h"
#include "app_ui_kit/rich_text/text_boxes.h"
#include "utils/mention_parser.h"
#include "utils/message_markdown.h"

namespace app {

namespace {

using kit::TextSpan;
using kit::SpanStyle;
using kit::markdown::Node;

// Tints the quoted text and, at lower opacity, gives the quote's bar and fill.
const QColor kQuotePurple(0xAB, 0x23, 0xD8);

// Replaces the colour's own alpha instead of multiplying it.
QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// The change is made on a copy, so a nested style never leaks into the siblings that share the
// base.
SpanStyle styleWith(const SpanStyle& base, const std::function<void(SpanStyle&)>& change) {
  SpanStyle s = base;
  change(s);
  return s;
}

// The whole text under a node, still escaped.
QString wholeText(const Node& n) {
  // Escapes are left for the caller to undo once on the joined string; undoing them twice would
  // turn "&amp;lt;" into "<" instead of "&lt;".
  if (n.isText()) return n.text;
  QString out;
  for (const Node& c : n.children) out += wholeText(c);
  return out;
}

// Adjacent text nodes joined into one, so recognisers see whole runs.
const std::vector<Node>& coalesced(const std::vector<Node>& nodes, std::vector<Node>& storage) {
  // Without two text nodes side by side the input itself is returned and nothing is copied.
  // Otherwise the result is `storage`, which the caller must keep alive for as long as it reads
  // the nodes.
  bool adjacent = false;
  for (size_t i = 1; i < nodes.size() && !adjacent; ++i) adjacent = nodes[i - 1].isText() && nodes[i].isText();
  if (!adjacent) return nodes;
  storage.clear();
  for (const Node& n : nodes) {
    if (n.isText() && !storage.empty() && storage.back().isText())
      storage.back().text += n.text;
    else
      storage.push_back(n);
  }
  return storage;
}

// The digit check also bounds the index into the heading factors, which has six entries.
bool isHeading(const QString& tag) { return tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6'; }

// Turns nodes into spans by recursion. Block nodes either become one embedded box or pass their
// children to the inline methods, which hand the style down and append to the caller's `out` in
// reading order. The colours stay fixed for one renderer; a quote gets a renderer of its own.
class SpanRenderer {
 public:
  // The callbacks are kept by reference, so they must outlive the renderer.
  SpanRenderer(SpanStyle base, QColor codeBackground, QColor codeText, QColor link, QColor quoteBar, QColor quoteFill,
               QColor quoteText, const MessageSpanCallbacks& callbacks)
      : _base(std::move(base)), _codeBackground(codeBackground), _codeText(codeText), _link(link), _quoteBar(quoteBar),
        _quoteFill(quoteFill), _quoteText(quoteText), _callbacks(callbacks) {}

  TextSpan renderRoot(const std::vector<Node>& nodes) {
    TextSpan root = TextSpan::ofText(QString(), _base);
    bool elementBefore = false;
    for (const Node& n : nodes) {
      if (!n.isText()) {
        // The first line feed ends the previous block's line, the second makes a low line that
        // serves as the gap. Only elements count: a text node between two elements adds no gap and
        // does not cancel the one before the next element.
        if (elementBefore) {
          root.children.push_back(TextSpan::ofText(QStringLiteral("\n"), _base));
          TextSpan gap = TextSpan::ofText(QStringLiteral("\n"), styleWith(_base, [](SpanStyle& s) {
            s.fontSize = 8;
            s.lineHeight = 1.0;
          }));
          gap.endsBlock = true;
          root.children.push_back(std::move(gap));
        }
        elementBefore = true;
      }
      renderBlock(n, root.children);
    }
    return root;
  }

 private:
  // Used for rules and table colours, which need a definite colour even when the base style sets
  // none.
  QColor baseColor() const { return _base.color.value_or(QColor(Qt::gray)); }

  void renderBlock(const Node& n, std::vector<TextSpan>& out) {
    if (n.isText()) {
      appendInlineText(MessageMarkdown::unescapeHtml(n.text), _base, out);
    } else if (isHeading(n.tag)) {
      static const qreal kFactors[] = {1.3, 1.2, 1.1, 1.0, 1.0, 1.0};
      // The digit picks the factor: "h2" gives index 1, so 1.2, and a base size of 15 becomes 18.
      // From "h4" on only the weight differs from body text.
      const qreal factor = kFactors[n.tag[1].unicode() - u'1'];
      const SpanStyle heading = styleWith(_base, [&](SpanStyle& s) {
        s.weight = 700;
        // A base style without a size has nothing to scale; the heading is then marked by weight
        // alone.
        if (s.fontSize) s.fontSize = *s.fontSize * factor;
      });
      renderChildren(n, heading, out);
    } else if (n.tag == u"blockquote") {
      const SpanStyle quoteBase = styleWith(_base, [&](SpanStyle& s) { s.color = _quoteText; });
      // Inside the quote the quote's text colour takes the place of the base colour, and code is
      // drawn in it on a 12 percent tint of the same colour. A quote within the quote goes through
      // the same branch again and gets its own box.
      SpanRenderer nested(quoteBase, withAlpha(_quoteText, 0.12), _quoteText, _link, _quoteBar, _quoteFill, _quoteText,
                          _callbacks);
      out.push_back(TextSpan::ofBox(std::make_shared<kit::QuoteBox>(_quoteBar, _quoteFill, nested.renderRoot(n.children))));
    } else if (n.tag == u"pre") {
      // The text goes into the box whole, past the recognisers, so an address or mention token
      // inside a code block stays as written.
      out.push_back(TextSpan::ofBox(std::make_shared<kit::CodeBlockBox>(
          _codeText, _codeBackground, MessageMarkdown::unescapeHtml(wholeText(n)), _base)));
    } else if (n.tag == u"table") {
      out.push_back(TextSpan::ofBox(buildTable(n)));
    } else if (n.tag == u"ul" || n.tag == u"ol") {
      out.push_back(TextSpan::ofBox(buildList(n, 0, n.tag == u"ol")));
    } else if (n.tag == u"hr") {
      out.push_back(TextSpan::ofBox(std::make_shared<kit::RuleBox>(withAlpha(baseColor(), 0.4), 1, 6)));
    } else {
      // Paragraphs and block tags not handled above end up here: their children are drawn in the
      // base style and the tag itself leaves no trace.
      renderChildren(n, _base, out);
    }
  }

  void renderChildren(const Node& n, const SpanStyle& style, std::vector<TextSpan>& out) {
    // Declared outside the loop because the joined nodes may live in it while they are being
    // walked.
    std::vector<Node> storage;
    for (const Node& c : coalesced(n.children, storage)) renderInline(c, style, out);
  }

  void renderInline(const Node& n, const SpanStyle& style, std::vector<TextSpan>& out) {
    if (n.isText()) {
      appendInlineText(MessageMarkdown::unescapeHtml(n.text), style, out);
    } else if (n.tag == u"strong") {
      // Each of these branches changes the style it was given, not the base, so nested emphasis
      // adds up: "strong" inside "em" is both bold and italic.
      renderChildren(n, styleWith(style, [](SpanStyle& s) { s.weight = 700; }), out);
    } else if (n.tag == u"em") {
      renderChildren(n, styleWith(style, [](SpanStyle& s) { s.italic = true; }), out);
    } else if (n.tag == u"del") {
      renderChildren(n, styleWith(style, [](SpanStyle& s) { s.lineThrough = true; }), out);
    } else if (n.tag == u"u") {
      renderChildren(n, styleWith(style, [](SpanStyle& s) { s.underline = true; }), out);
    } else if (n.tag == u"code") {
      // Size and weight come from the surrounding style, so code inside a heading keeps the
      // heading's size. The recognisers are not run over it.
      out.push_back(TextSpan::ofText(MessageMarkdown::unescapeHtml(wholeText(n)), styleWith(style, [&](SpanStyle& s) {
                                       s.family = QStringLiteral("monospace");
                                       s.color = _codeText;
                                       s.background = _codeBackground;
                                     })));
    } else if (n.tag == u"input") {
      // The task list checkbox is drawn as a character in the text; other input types draw
      // nothing.
      if (n.attribute(QStringLiteral("type")) == u"checkbox")
        out.push_back(TextSpan::ofText(n.attribute(QStringLiteral("checked")) == u"true" ? QStringLiteral("☑ ")
                                                                                         : QStringLiteral("☐ "),
                                       style));
    } else if (n.tag == u"a") {
      renderLink(n, style, out);
    } else if (n.tag == u"br") {
      out.push_back(TextSpan::ofText(QStringLiteral("\n"), style));
    } else if (n.tag == u"img") {
      // The image is represented by its alternative text, which passes through the recognisers
      // like other text; without one nothing is added.
      const QString alt = n.attribute(QStringLiteral("alt"));
      if (!alt.isEmpty()) appendInlineText(MessageMarkdown::unescapeHtml(alt), style, out);
    } else {
      renderChildren(n, style, out);
    }
  }

  SpanStyle linkStyle(const SpanStyle& style) const {
    return styleWith(style, [&](SpanStyle& s) {
      s.color = _link;
      s.underline = true;
      s.decorationColor = _link;
    });
  }

  // `handWritten` tells a link whose shown text was chosen by the writer from an address found in
  // the text, where the two agree.
  TextSpan linkSpan(const QString& text, const QString& target, bool handWritten, const SpanStyle& style) const {
    TextSpan span = TextSpan::ofText(text, linkStyle(style));
    kit::SpanLink link;
    link.target = target;
    link.label = text;
    link.handWritten = handWritten;
    // A link without a target keeps the link style but gets no tap handler.
    if (!target.isEmpty()) link.onTap = _callbacks.onLinkTap;
    span.link = std::move(link);
    return span;
  }

  // A card link drawn by the builder, when it can draw that user.
  bool appendCardLink(const QString& target, const SpanStyle& style, std::vector<TextSpan>& out) const {
    // A false result means nothing was appended, whether the builder is absent, the target is no
    // calling card or the builder gave none; the caller then draws an ordinary link.
    if (!_callbacks.cardLinkSpanBuilder) return false;
    const std::optional<QString> userId = MessageMarkdown::cardLinkUserId(target);
    if (!userId) return false;
    std::optional<TextSpan> span = _callbacks.cardLinkSpanBuilder(*userId, style);
    if (!span) return false;
    out.push_back(std::move(*span));
    return true;
  }

  void renderLink(const Node& n, const SpanStyle& style, std::vector<TextSpan>& out) const {
    const QString target = kit::MessageMarkdown::normalizeHref(n.attribute(QStringLiteral("href")));
    // Only addresses the parser found itself may turn into a card. A hand-written link keeps the
    // text its writer gave it, even when its target is a calling card.
    const bool autoLink = n.attribute(QStringLiteral("autolink")) == u"true";
    if (autoLink && appendCardLink(target, style, out)) return;
    const QString text = MessageMarkdown::unescapeHtml(wholeText(n));
    // A link with no text, such as one around an empty label, shows its target so that there is
    // something to see and tap.
    out.push_back(linkSpan(text.isEmpty() ? target : text, target, !autoLink, style));
  }

  // Text runs: lines, then mention tokens, addresses, bare ids and phones.
  void appendInlineText(const QString& text, const SpanStyle& style, std::vector<TextSpan>& out) {
    if (text.isEmpty()) return;
    if (!text.contains(u'\n')) {
      appendMentions(text, style, out);
      return;
    }
    // Each line feed becomes two: one at the normal size that ends the line and one of size 4 that
    // adds a little space. For "a\nb" the spans are "a", the two feeds and "b"; an empty line adds
    // only its feeds. Splitting first also means that no recogniser sees a match running across
    // lines.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) {
        out.push_back(TextSpan::ofText(QStringLiteral("\n"), style));
        out.push_back(TextSpan::ofText(QStringLiteral("\n"), styleWith(style, [](SpanStyle& s) {
                                         s.fontSize = 4;
                                         s.lineHeight = 1.0;
                                       })));
      }
      if (!lines[i].isEmpty()) appendMentions(lines[i], style, out);
    }
  }

  using Walk = void (*)(const QString&, const std::function<void(const MentionMatch&)>&,
                       const std::function<void(const QString&)>&);
  using Next = void (SpanRenderer::*)(const QString&, const SpanStyle&, std::vector<TextSpan>&);

  // Users found by `walk` drawn by `builder` (the text as written when it
  // gives none); the pieces between go on to `next`.
  void appendUsers(const QString& piece, const SpanStyle& style, Walk walk, const UserSpanBuilder& builder, Next next,
                   std::vector<TextSpan>& out) {
    if (piece.isEmpty()) return;
    // Without a builder the piece is passed on uncut, so the later recognisers see the ids as part
    // of the surrounding text.
    if (!builder) {
      (this->*next)(piece, style, out);
      return;
    }
    walk(
        piece,
        [&](const MentionMatch& m) {
          // A user the builder cannot draw is written out as plain text and goes no further, so
          // digits inside an id are not taken for a phone number by a later recogniser.
          if (std::optional<TextSpan> span = builder(m.userId, style))
            out.push_back(std::move(*span));
          else
            out.push_back(TextSpan::ofText(piece.mid(m.start, m.end - m.start), style));
        },
        [&](const QString& text) { (this->*next)(text, style, out); });
  }

  // First in the chain, so a token is claimed before the looser recognisers can read part of it as
  // something else. Each stage passes on only what it did not claim.
  void appendMentions(const QString& line, const SpanStyle& style, std::vector<TextSpan>& out) {
    appendUsers(line, style, &MentionParser::walk, _callbacks.mentionSpanBuilder, &SpanRenderer::appendAddresses, out);
  }

  void appendAddresses(const QString& piece, const SpanStyle& style, std::vector<TextSpan>& out) {
    // Most pieces hold no address (the parser linked those it found): the
    // pattern is not run over them.
    if (!MessageMarkdown::mayHoldAddress(piece)) {
      appendBareIds(piece, style, out);
      return;
    }
    QString pending;  // text before the next address, with the last address's tail
    qsizetype from = 0;
    auto it = MessageMarkdown::autoLinkPattern().globalMatch(piece);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      pending += piece.mid(from, m.capturedStart() - from);
      from = m.capturedEnd();
      QString address, tail;
      MessageMarkdown::splitTrailingPunctuation(m.captured(), &address, &tail);
      // The match was nothing but trailing punctuation: it is written as plain text, after the
      // pending text to keep the order.
      if (address.isEmpty()) {
        appendBareIds(pending, style, out);
        pending.clear();
        out.push_back(TextSpan::ofText(m.captured(), style));
        continue;
      }
      // Must come before the link is appended, because spans are shown in the order they are
      // pushed; only then may `pending` take the new tail.
      appendBareIds(pending, style, out);
      pending = tail;
      const QString target = kit::MessageMarkdown::normalizeHref(address);
      if (!appendCardLink(target, style, out)) out.push_back(linkSpan(address, target, false, style));
    }
    pending += piece.mid(from);
    // Covers the text after the last address, and the whole piece when the quick test let it
    // through but the pattern found nothing.
    appendBareIds(pending, style, out);
  }

  // Shares the card link builder, so a bare id and a card link to the same user are drawn alike.
  // Running after the addresses keeps it from cutting an id out of a link.
  void appendBareIds(const QString& piece, const SpanStyle& style, std::vector<TextSpan>& out) {
    appendUsers(piece, style, &MentionParser::walkBare, _callbacks.cardLinkSpanBuilder, &SpanRenderer::appendPhones, out);
  }

  // The end of the chain: what is no phone number becomes plain text here. The matches are taken
  // to come in text order, as `from` only moves forward.
  void appendPhones(const QString& piece, const SpanStyle& style, std::vector<TextSpan>& out) {
    if (piece.isEmpty()) return;
    qsizetype from = 0;
    for (const kit::PhoneLinkMatch& m : kit::PhoneLinks::allMatches(piece)) {
      if (m.start > from) out.push_back(TextSpan::ofText(piece.mid(from, m.start - from), style));
      out.push_back(linkSpan(piece.mid(m.start, m.end - m.start), m.target, false, style));
      from = m.end;
    }
    if (from < piece.size()) out.push_back(TextSpan::ofText(piece.mid(from), style));
  }

  std::shared_ptr<kit::ListBox> buildList(const Node& list, int depth, bool numbered) {
    bool ok = false;
    int number = list.attribute(QStringLiteral("start")).toInt(&ok);
    // A missing or unreadable "start" attribute counts from 1.
    if (!ok) number = 1;
    static const QString kBullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
    std::vector<kit::ListBox::Row> rows;
    for (const Node& item : list.children) {
      // Children that are not items are skipped without using up a number.
      if (item.tag != u"li") continue;
      kit::ListBox::Row row;
      row.markerStyle = _base;
      // A task item gets no marker, since its checkbox is drawn as part of the body.
      if (!item.attribute(QStringLiteral("class")).contains(QStringLiteral("task-list-item"))) {
        if (numbered) {
          row.marker = QString::number(number) + u'.';
          row.markerWidth = 26;
          row.markerAtEnd = true;
        } else {
          // The bullets repeat every three levels: depth 3 shows the same one as depth 0.
          row.marker = kBullets[depth % 3];
          row.markerWidth = 18;
        }
      }
      // Task items count too, though they show no number: in a list starting at 3, an ordinary
      // item after one task item reads "4.".
      ++number;
      row.body = buildListItemBody(item, depth);
      rows.push_back(std::move(row));
    }
    return std::make_shared<kit::ListBox>(std::move(rows));
  }

  std::vector<TextSpan> buildListItemBody(const Node& item, int depth) {
    std::vector<TextSpan> parts;
    TextSpan current = TextSpan::ofText(QString(), _base);
    // Finishes the line of inline spans being gathered and starts a new one. The reset is needed
    // because `current` has been moved from; an empty line is dropped, so calling this twice adds
    // nothing.
    auto close = [&] {
      if (!current.children.empty()) parts.push_back(std::move(current));
      current = TextSpan::ofText(QString(), _base);
    };
    std::vector<Node> storage;
    // Handles both item forms. Each paragraph of a loose item becomes a part of its own, while the
    // inline nodes of a tight item gather in one part until a nested list or the end closes it:
    // "a" followed by a list gives the text part, then the list's box.
    for (const Node& c : coalesced(item.children, storage)) {
      if (c.tag == u"p") {
        renderChildren(c, _base, current.children);
        close();
      } else if (c.tag == u"ul" || c.tag == u"ol") {
        // The text before the nested list has to be closed first, or it would end up below the
        // list.
        close();
        parts.push_back(TextSpan::ofBox(buildList(c, depth + 1, c.tag == u"ol")));
      } else {
        renderInline(c, _base, current.children);
      }
    }
    close();
    // An empty item still gets one empty part, so its row has a body beside the marker.
    if (parts.empty()) parts.push_back(TextSpan::ofText(QString(), _base));
    return parts;
  }

  std::shared_ptr<kit::TableBox> buildTable(const Node& table) {
    const Node* head = nullptr;
    const Node* body = nullptr;
    for (const Node& c : table.children) {
      if (c.tag == u"thead" && !head) head = &c;
      if (c.tag == u"tbody" && !body) body = &c;
    }
    const Node* headRow = nullptr;
    if (head)
      for (const Node& r : head->children)
        if (r.tag == u"tr") {
          headRow = &r;
          break;
        }
    auto cellsOf = [](const Node& row) {
      std::vector<const Node*> cells;
      for (const Node& c : row.children)
        if (c.tag == u"td" || c.tag == u"th") cells.push_back(&c);
      return cells;
    };
    std::vector<std::vector<const Node*>> bodyRows;
    // Without a "tbody" the rows are looked for directly under the table; those inside a "thead"
    // are not reached that way, so the header is not repeated as a body row.
    for (const Node& r : (body ? body : &table)->children)
      if (r.tag == u"tr") bodyRows.push_back(cellsOf(r));
    const std::vector<const Node*> headCells = headRow ? cellsOf(*headRow) : std::vector<const Node*>{};

    // The widest row sets the column count. With two header cells and a body row of three there
    // are 3 columns: the header and shorter rows are filled up with empty cells, and the third
    // column keeps the start alignment. No cell is dropped, and `align` is never shorter than the
    // header.
    size_t columns = headCells.size();
    for (const auto& r : bodyRows) columns = std::max(columns, r.size());
    std::vector<kit::TableBox::Align> align(columns, kit::TableBox::Align::start);
    for (size_t i = 0; i < headCells.size(); ++i) {
      const QString a = headCells[i]->attribute(QStringLiteral("align"));
      align[i] = a == u"left"     ? kit::TableBox::Align::left
                 : a == u"center" ? kit::TableBox::Align::center
                 : a == u"right"  ? kit::TableBox::Align::right
                                  : kit::TableBox::Align::start;
    }
    // A null cell stands for a missing one and gives an empty span, which keeps the later columns
    // in place.
    auto cellSpan = [&](const Node* cell, const SpanStyle& style) {
      TextSpan span = TextSpan::ofText(QString(), style);
      if (cell) renderChildren(*cell, style, span.children);
      return span;
    };
    std::vector<TextSpan> header;
    // A table without header cells passes an empty header rather than a row of blanks.
    if (!headCells.empty() && columns > 0) {
      const SpanStyle bold = styleWith(_base, [](SpanStyle& s) { s.weight = 700; });
      for (size_t i = 0; i < columns; ++i) header.push_back(cellSpan(i < headCells.size() ? headCells[i] : nullptr, bold));
    }
    std::vector<std::vector<TextSpan>> rows;
    for (const auto& r : bodyRows) {
      std::vector<TextSpan> row;
      for (size_t i = 0; i < columns; ++i) row.push_back(cellSpan(i < r.size() ? r[i] : nullptr, _base));
      rows.push_back(std::move(row));
    }
    return std::make_shared<kit::TableBox>(std::move(header), std::move(rows), std::move(align),
                                           withAlpha(baseColor(), 0.3), withAlpha(baseColor(), 0.08));
  }

  SpanStyle _base;
  QColor _codeBackground, _codeText, _link, _quoteBar, _quoteFill, _quoteText;
  const MessageSpanCallbacks& _callbacks;
};

}  // namespace

kit::TextSpan MessageMarkdown::toTextSpan(const QString& text, const kit::SpanStyle& baseStyle,
                                          const QColor& codeBackground, const QColor& codeText,
                                          const QColor& linkColor, const QColor& quoteBarColor,
                                          const QColor& quoteFillColor, const QColor& quoteTextColor,
                                          const MessageSpanCallbacks& callbacks) {
  // Returned early, but still with the base style on the root span.
  if (text.isEmpty()) return TextSpan::ofText(QString(), baseStyle);
  const std::optional<std::vector<Node>> nodes = parse(text);
  // When parsing fails the reader still sees the text, markup characters included, but without
  // links or mentions.
  if (!nodes) return TextSpan::ofText(text, baseStyle);
  SpanRenderer renderer(baseStyle, codeBackground, codeText, linkColor, quoteBarColor, quoteFillColor, quoteTextColor,
                        callbacks);
  return renderer.renderRoot(*nodes);
}

MessageQuoteChrome MessageMarkdown::quoteChromeForBubble(bool dark, const QColor& textColor) {
  const qreal t = dark ? 0.14 : 0.10;
  // Moves each channel a share `t` of the way from the text colour to the purple. For black text
  // in a light bubble, red goes from 0 towards 171 by a tenth, to about 17 of 255. Alpha moves
  // towards opaque instead: 0.5 becomes 0.55.
  auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
  QColor quoteText = QColor::fromRgbF(mix(textColor.redF(), kQuotePurple.redF()), mix(textColor.greenF(), kQuotePurple.greenF()),
                                      mix(textColor.blueF(), kQuotePurple.blueF()), mix(textColor.alphaF(), 1.0f));
  return {quoteText, withAlpha(kQuotePurple, dark ? 0.7 : 0.6), withAlpha(kQuotePurple, dark ? 0.16 : 0.10)};
}

}  // namespace app
