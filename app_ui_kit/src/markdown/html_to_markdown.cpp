/*
 * Parses pasted HTML with gumbo and rewrites it as Markdown, or gives nothing when the result
 * would carry no formatting worth keeping. One recursive walk collects inline text as pending
 * runs; block elements flush those runs into a list of blocks, which is joined into text at the
 * end. Marks, links and whitespace mode travel down the walk by value, while the current item,
 * heading and required gap are converter state that must be flushed before it changes. Quotes and
 * table cells are converted by nested converters that share the class rules and the per-document
 * caches.
 */
#include "app_ui_kit/markdown/html_to_markdown.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app_ui_kit/markdown/markdown_table_codec.h"
#include "html_paste.h"

namespace kit {

namespace html_paste {

namespace {

// ---- the converter ---------------------------------------------------------

class Converter {
 public:
  // Rules and known are held by reference and must outlive the converter. A nested converter is
  // given the depth and block count reached so far, so both limits run on across the nesting
  // instead of starting again.
  Converter(const ClassRules& rules, KnownTexts& known, int depth, int blocks = 0)
      : _rules(rules), _known(known), _depth(depth), _blocksAround(blocks) {}

  // The last flush picks up text that no closing block element has flushed, such as bare text at
  // the end of the body.
  void convert(const GumboNode* root) {
    walk(root, Ctx{});
    flush(0);
  }

  // Two tests: some block must be more than a plain paragraph, and a lone block must also gain
  // from Markdown. So a single heading or list item counts when its text is mixed or has a link,
  // while two paragraphs with one marked word between them count at once. With no blocks the first
  // test fails, which keeps front() off an empty vector.
  bool hasFormatting() const {
    const bool any = std::any_of(_blocks.begin(), _blocks.end(), [](const Block& b) {
      return b.kind != Kind::paragraph || b.marks != 0 || b.hasLink;
    });
    if (!any) return false;
    if (_blocks.size() >= 2) return true;
    const Block& b = _blocks.front();
    switch (b.kind) {
      case Kind::table: return true;
      case Kind::rule: return false;
      case Kind::quote: return b.formatted;
      default: return b.mixed || b.hasLink;
    }
  }

  QString serialize() const {
    QString out;
    for (size_t i = 0; i < _blocks.size(); ++i) {
      if (i > 0) {
        const Block& a = _blocks[i - 1];
        const Block& b = _blocks[i];
        // Items and paragraphs of one list stay on adjacent lines; a different list number forces
        // a blank line, so two neighbouring lists do not merge.
        if (listy(a) && listy(b) && a.list == b.list) out += u'\n';
        else if (a.kind == Kind::paragraph && b.kind == Kind::paragraph && b.gapBefore < 2) out += u'\n';
        else out += QLatin1String("\n\n");
      }
      out += blockText(_blocks[i]);
    }
    return out;
  }

  bool empty() const { return _blocks.empty(); }

 private:
  void walk(const GumboNode* node, const Ctx& ctx) {
    const GumboVector* kids = childrenOf(node);
    if (!kids) return;
    for (unsigned i = 0; i < kids->length; ++i) {
      const auto* child = static_cast<const GumboNode*>(kids->data[i]);
      if (isText(child)) addText(textData(child), ctx);
      else if (isElement(child)) element(child, ctx);
    }
  }

  // Later writes win: for class="a b" on a p the order is .a, p.a, .b, p.b, and the inline style
  // last. Class names are lowercased here, so the lookup depends on lowercase keys in the rules.
  Declarations computedStyle(const GumboNode* el, const QString& name) const {
    Declarations own = inlineStyle(el);
    if (_rules.isEmpty()) return own;
    const auto cls = attribute(el, "class");
    if (!cls || cls->isEmpty()) return own;
    Declarations style;
    for (const QString& c : cls->toLower().split(whitespaceRun(), Qt::SkipEmptyParts)) {
      for (const QString& key : {u'.' + c, name + u'.' + c}) {
        const auto it = _rules.constFind(key);
        if (it == _rules.constEnd()) continue;
        for (const auto& [property, value] : *it) style[property] = value;
      }
    }
    for (const auto& [property, value] : own) style[property] = value;
    return style;
  }

  // Targets without one of these schemes, such as relative paths or fragments, give nothing. The
  // caller then leaves the link as inherited, and the anchor's text is still converted.
  static std::optional<QString> linkTarget(const GumboNode* a) {
    static const QRegularExpression scheme(QStringLiteral("^(?:https?|ftp|mailto|tel):"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto href = attribute(a, "href");
    if (!href) return std::nullopt;
    const QString target = href->trimmed();
    if (!scheme.match(target).hasMatch()) return std::nullopt;
    return target;
  }

  // The tag is applied before the style so that CSS can undo it: a b element with font-weight
  // normal ends up not bold. The parent's context is copied, so changes reach descendants but not
  // siblings.
  static Ctx inherit(const Ctx& parent, const GumboNode* el, const QString& name, const Declarations& style) {
    Ctx ctx = parent;
    if (name == u"b" || name == u"strong") ctx.marks |= kBold;
    else if (name == u"i" || name == u"em") ctx.marks |= kItalic;
    else if (name == u"u" || name == u"ins") ctx.marks |= kUnderline;
    else if (name == u"s" || name == u"strike" || name == u"del") ctx.marks |= kStrike;
    else if (name == u"code" || name == u"kbd" || name == u"samp" || name == u"tt") ctx.marks |= kCode;
    else if (name == u"a") {
      if (auto target = linkTarget(el)) ctx.link = std::move(target);
    }
    auto value = [&](const char* property) -> std::optional<QString> {
      const auto it = style.find(QString::fromLatin1(property));
      if (it == style.end()) return std::nullopt;
      return it->second;
    };
    // 700 sets bold and 500 clears it, even when inherited. A word not listed here, such as
    // "inherit", leaves the mark as it was.
    if (const auto weight = value("font-weight")) {
      bool number = false;
      const double w = weight->toDouble(&number);
      if (*weight == u"bold" || *weight == u"bolder" || (number && w >= 600)) ctx.marks |= kBold;
      else if (number || *weight == u"normal" || *weight == u"lighter") ctx.marks &= ~kBold;
    }
    if (const auto fontStyle = value("font-style")) {
      if (*fontStyle == u"italic" || *fontStyle == u"oblique") ctx.marks |= kItalic;
      else if (*fontStyle == u"normal") ctx.marks &= ~kItalic;
    }
    // Both properties are searched as one string, so either is enough. Decoration can add a mark
    // but not remove one: "none" leaves an inherited underline in place.
    const QString decoration = value("text-decoration").value_or(QString()) + u' ' +
                               value("text-decoration-line").value_or(QString());
    if (decoration.contains(QLatin1String("underline"))) ctx.marks |= kUnderline;
    if (decoration.contains(QLatin1String("line-through"))) ctx.marks |= kStrike;
    if (const auto ws = value("white-space"))
      ctx.preserveWhitespace = ws->startsWith(QLatin1String("pre")) || *ws == u"break-spaces";
    // Read after white-space, so it decides when both properties are present.
    if (const auto collapse = value("white-space-collapse")) ctx.preserveWhitespace = *collapse != u"collapse";
    return ctx;
  }

  void element(const GumboNode* el, const Ctx& parent) {
    const QString name = localName(el);
    if (skipSet().contains(name)) return;
    const Declarations style = computedStyle(el, name);
    const auto display = style.find(QStringLiteral("display"));
    if (display != style.end() && display->second == u"none") return;
    const auto msoList = style.find(QStringLiteral("mso-list"));
    if (msoList != style.end() && msoList->second == u"ignore") return;
    const Ctx ctx = inherit(parent, el, name, style);
    // At the limit the recursion stops and the whole subtree becomes flat text in the current run.
    // The text is cached by node because a subtree can be visited twice: once while a table's
    // cells are converted, and again if that table is then walked as plain content.
    if (_depth >= kMaxDepth) {
      auto it = _known.belowDepthLimit.find(el);
      if (it == _known.belowDepthLimit.end()) it = _known.belowDepthLimit.emplace(el, textContent(el, true)).first;
      addText(it->second, ctx);
      return;
    }
    ++_depth;
    dispatch(el, name, style, ctx);
    --_depth;
  }

  void dispatch(const GumboNode* el, const QString& name, const Declarations& style, const Ctx& ctx) {
    if (name == u"br") {
      // Pushed directly as a run: addText would collapse the newline to a space unless whitespace
      // is preserved.
      _pending.push_back({QStringLiteral("\n"), 0, std::nullopt});
    } else if (name == u"hr") {
      flush(2);
      Block rule;
      rule.kind = Kind::rule;
      emitBlock(std::move(rule));
      _boundary = 2;
    } else if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
      heading(el, ctx, name[1].unicode() - u'0');
    } else if (name == u"p") {
      paragraph(el, style, ctx);
    } else if (name == u"ul" || name == u"ol") {
      list(el, ctx, name == u"ol");
    } else if (name == u"li") {
      listItem(el, ctx);
    } else if (name == u"blockquote" && _blocksAround < kMaxPastedBlockNesting) {
      quote(el, ctx);
    } else if (name == u"pre") {
      pre(el);
    } else if (name == u"table" && _blocksAround < kMaxPastedBlockNesting) {
      table(el, ctx);
    } else if (blockContainers().contains(name) || name == u"blockquote" || name == u"table") {
      // Quotes and tables past the nesting limit also land here, so their content is kept as
      // ordinary lines without starting another converter.
      flush(1);
      walk(el, ctx);
      flush(1);
    } else {
      walk(el, ctx);
    }
  }

  // Every run of blanks (space, tab, CR, LF, FF) as one space.
  static QString collapseWhitespace(const QString& data) {
    QString out;
    out.reserve(data.size());
    bool blank = false;
    for (const QChar c : data) {
      const char16_t u = c.unicode();
      if (u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\f') {
        if (!blank) out += u' ';
        blank = true;
      } else {
        out += c;
        blank = false;
      }
    }
    return out;
  }

  // No-break spaces are replaced first because collapseWhitespace does not treat them as blanks.
  // Bold is dropped again for headings since an inner b element or style can set it after
  // heading() cleared it. Underline is dropped inside links.
  void addText(QString data, const Ctx& ctx) {
    if (data.isEmpty()) return;
    data.replace(QChar(0xA0), u' ');
    if (ctx.preserveWhitespace) data.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    else data = collapseWhitespace(data);
    int marks = ctx.marks;
    if (ctx.inHeading) marks &= ~kBold;
    if (ctx.link) marks &= ~kUnderline;
    _pending.push_back({std::move(data), marks, ctx.link});
  }

  // Turns the pending runs into one block. The boundary is the gap wanted after it: 1 for a new
  // line, 2 for a blank line. With nothing pending the larger gap wins, so a p closing with 2
  // followed by a div opening with 1 keeps the blank line.
  void flush(int boundary, bool wordList = false) {
    if (_pending.empty()) {
      _boundary = std::max(_boundary, boundary);
      return;
    }
    std::vector<Run> runs;
    runs.swap(_pending);
    const Inline in = buildInline(runs);
    if (in.text.isEmpty()) {
      // Runs that come to no text still count if they hold a line break: a div containing just a
      // br between two text divs raises the gap to 2 and shows as a blank line.
      const bool lineBreak = std::any_of(runs.begin(), runs.end(), [](const Run& r) { return r.text.contains(u'\n'); });
      _boundary = std::max(_boundary, lineBreak ? 2 : boundary);
      return;
    }
    Block b;
    b.text = in.text;
    // A heading takes precedence over an open list item and must fit on one line, hence the
    // replaced newlines.
    if (_heading) {
      b.kind = Kind::heading;
      b.level = *_heading;
      b.text.replace(u'\n', u' ');
    } else if (_item && !_item->used) {
      b.kind = Kind::item;
      b.indent = _item->indent;
      b.marker = _item->marker;
      b.list = _item->list;
      _item->used = true;
    } else {
      b.indent = _item ? _item->contentIndent : 0;
      b.list = _item ? _item->list : 0;
      b.gapBefore = _boundary;
    }
    b.marks = in.marks;
    b.mixed = in.mixed;
    b.hasLink = in.hasLink;
    emitBlock(std::move(b), wordList);
    _boundary = boundary;
  }

  // A block that is not a Word list item ends the Word list: the next such item then gets a new
  // list number, and its indents and counters start afresh.
  void emitBlock(Block b, bool wordList = false) {
    if (!wordList) {
      _wordIndent.clear();
      _wordNumber.clear();
      _lastWordId.reset();
    }
    _blocks.push_back(std::move(b));
  }

  // The first flush must come before _heading is set, or earlier text would become part of the
  // heading; the last must come before it is restored, because flush reads it to choose the block
  // kind.
  void heading(const GumboNode* el, const Ctx& ctx, int level) {
    flush(2);
    const std::optional<int> saved = _heading;
    _heading = level;
    Ctx inner = ctx;
    inner.marks &= ~kBold;
    inner.inHeading = true;
    walk(el, inner);
    flush(2);
    _heading = saved;
  }

  void paragraph(const GumboNode* el, const Declarations& style, const Ctx& ctx) {
    flush(2);
    // Tested before the outline level, so a paragraph that has both becomes a list item. The item
    // is flushed while _item still points to it, and then the enclosing item is put back.
    if (std::optional<Item> item = wordListItem(el, style)) {
      std::optional<Item> saved = std::move(_item);
      _item = std::move(item);
      walk(el, ctx);
      flush(2, true);
      _item = std::move(saved);
      return;
    }
    const auto outline = style.find(QStringLiteral("mso-outline-level"));
    if (outline != style.end()) {
      bool whole = false;
      const int level = outline->second.toInt(&whole);
      // Markdown has six heading levels; values outside 1 to 6 and non-numeric ones fall through
      // to an ordinary paragraph.
      if (whole && level >= 1 && level <= 6) {
        heading(el, ctx, level);
        return;
      }
    }
    walk(el, ctx);
    flush(2);
  }

  void list(const GumboNode* el, const Ctx& ctx, bool ordered) {
    // Must run before the indent is chosen: flushing the item's own text is what sets used.
    flush(2);
    int indent = 0;
    // Below an item that has printed "- a" the nested list is indented by 2, to the item's
    // content. If the item has no text yet there is no marker line to nest under, so the list
    // takes the item's own indent.
    if (_item) indent = _item->used ? _item->contentIndent : _item->indent;
    else if (!_lists.empty()) indent = _lists.back().indent + (_lists.back().ordered ? 3 : 2);
    // Nested lists keep the number of the outermost one, which lets serialize join their lines
    // without blank lines between them.
    if (!_item && _lists.empty()) ++_listCounter;
    int start = 1;
    if (ordered) {
      bool number = false;
      const int n = attribute(el, "start").value_or(QString()).trimmed().toInt(&number);
      if (number) start = n;
    }
    _lists.push_back({ordered, start, indent});
    walk(el, ctx);
    flush(2);
    _lists.pop_back();
    _boundary = 2;
  }

  // An li outside a list becomes a bullet at indent 0. The new item replaces the enclosing one
  // during the walk, and the enclosing one returns afterwards with its used flag intact.
  void listItem(const GumboNode* el, const Ctx& ctx) {
    flush(1);
    const int indent = _lists.empty() ? 0 : _lists.back().indent;
    const bool ordered = !_lists.empty() && _lists.back().ordered;
    const auto found = _known.itemCheckboxes.find(el);
    const GumboNode* checkbox = found == _known.itemCheckboxes.end() ? nullptr : found->second;
    Item item;
    item.list = _listCounter;
    item.indent = indent;
    if (checkbox) {
      // The presence of the attribute is what counts, not its value.
      item.marker = gumbo_get_attribute(&checkbox->v.element.attributes, "checked") ? QStringLiteral("- [x] ")
                                                                                      : QStringLiteral("- [ ] ");
      // Content lines up after "- "; the task box is text of the item and adds no indent.
      item.contentIndent = indent + 2;
    } else if (ordered) {
      item.marker = QString::number(_lists.back().start) + QStringLiteral(". ");
      // The width follows the number: "9. " indents content by 3, "10. " by 4.
      item.contentIndent = indent + int(item.marker.size());
    } else {
      item.marker = QStringLiteral("- ");
      item.contentIndent = indent + 2;
    }
    std::optional<Item> saved = std::move(_item);
    _item = std::move(item);
    walk(el, ctx);
    flush(1);
    const bool used = _item->used;
    _item = std::move(saved);
    // Empty items and task items do not use up a number: with start 3, the items a, empty, b
    // become "3. a" and "4. b".
    if (used && !checkbox && ordered) ++_lists.back().start;
  }

  // Recognises a paragraph that Word wrote as a list item: it has an mso-list style and a
  // descendant styled "mso-list: ignore" that holds the visible marker. The marker is read here,
  // and element() skips that descendant, so it does not appear again in the item's text.
  std::optional<Item> wordListItem(const GumboNode* el, const Declarations& style) {
    static const QRegularExpression levelPattern(QStringLiteral("level(\\d+)"));
    static const QRegularExpression idPattern(QStringLiteral("^l\\d+"));
    static const QRegularExpression digitsMarker(QStringLiteral("^\\(?(\\d+)[.)]$"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    static const QRegularExpression lettersMarker(QStringLiteral("^\\(?[A-Za-zА-Яа-яЁё]{1,4}[.)]$"));
    const auto msoList = style.find(QStringLiteral("mso-list"));
    if (msoList == style.end()) return std::nullopt;
    const GumboNode* markerEl = findDescendant(el, [](const GumboNode* n) {
      if (!gumbo_get_attribute(&n->v.element.attributes, "style")) return false;
      const Declarations d = inlineStyle(n);
      const auto it = d.find(QStringLiteral("mso-list"));
      return it != d.end() && it->second == u"ignore";
    });
    if (!markerEl) return std::nullopt;
    const QString& value = msoList->second;
    // From "l0 level2 lfo1" this takes level 2 and list id "l0"; without a level it assumes 1.
    const QRegularExpressionMatch levelMatch = levelPattern.match(value);
    const int level = levelMatch.hasMatch() ? levelMatch.captured(1).toInt() : 1;
    const QRegularExpressionMatch idMatch = idPattern.match(value);
    const QString listId = idMatch.hasMatch() ? idMatch.captured(0) : QString();
    const QString markerText = textContent(markerEl, false).replace(QChar(0xA0), u' ').trimmed();
    const QRegularExpressionMatch written = digitsMarker.match(markerText);
    // "3." and "(3)" give their number directly. "1.2.", "b)" or "iv." still count as numbered but
    // take the next counter value; any other marker becomes a bullet.
    const bool numbered = written.hasMatch() || markerText.contains(digit) || lettersMarker.match(markerText).hasMatch();
    // A changed id starts a new list at level 1 only; on deeper levels it is treated as a sub-list
    // of the current one.
    if (!_lastWordId || (level == 1 && listId != *_lastWordId)) ++_listCounter;
    _lastWordId = listId;
    // Returning to a shallower level forgets the deeper ones, so after "a.", "b." under item 1, an
    // "a." under item 2 is numbered 1 again. The same level is kept, which lets its count go on.
    for (auto it = _wordIndent.begin(); it != _wordIndent.end();) it = it->first > level ? _wordIndent.erase(it) : std::next(it);
    for (auto it = _wordNumber.begin(); it != _wordNumber.end();) it = it->first > level ? _wordNumber.erase(it) : std::next(it);
    Item item;
    item.list = _listCounter;
    if (numbered) {
      const int n = written.hasMatch() ? written.captured(1).toInt() : (_wordNumber.count(level) ? _wordNumber[level] : 0) + 1;
      _wordNumber[level] = n;
      item.marker = QString::number(n) + QStringLiteral(". ");
    } else {
      item.marker = QStringLiteral("- ");
    }
    // The indent comes from the shallower levels seen so far: under "1. " a level 2 item starts at
    // column 3. A skipped level adds nothing.
    for (const auto& [l, contentIndent] : _wordIndent) {
      if (l < level) item.indent = std::max(item.indent, contentIndent);
    }
    item.contentIndent = item.indent + int(item.marker.size());
    _wordIndent[level] = item.contentIndent;
    return item;
  }

  // The content goes through its own converter, so its lists, headings and gaps do not mix with
  // the outer ones. Outer marks and links are left behind; whitespace mode is carried over. A
  // quote that yields no blocks leaves just the gap.
  void quote(const GumboNode* el, const Ctx& ctx) {
    flush(2);
    Converter nested(_rules, _known, _depth, _blocksAround + 1);
    Ctx inner;
    inner.preserveWhitespace = ctx.preserveWhitespace;
    nested.walk(el, inner);
    nested.flush(0);
    if (!nested.empty()) {
      Block b;
      b.kind = Kind::quote;
      b.text = nested.serialize();
      b.formatted = nested.hasFormatting();
      emitBlock(std::move(b));
    }
    _boundary = 2;
  }

  static QString rawText(const GumboNode* root) {
    // Iterative: an entry with close set adds the line end after its element.
    struct Step {
      const GumboNode* node;
      bool close;
    };
    QString out;
    std::vector<Step> stack;
    auto pushKids = [&](const GumboNode* n) {
      if (const GumboVector* kids = childrenOf(n)) {
        // Pushed in reverse, so that the stack returns the children in document order.
        for (unsigned i = kids->length; i > 0; --i) stack.push_back({static_cast<const GumboNode*>(kids->data[i - 1]), false});
      }
    };
    pushKids(root);
    while (!stack.empty()) {
      const Step step = stack.back();
      stack.pop_back();
      const GumboNode* n = step.node;
      if (step.close) {
        if (!out.endsWith(u'\n')) out += u'\n';
        continue;
      }
      if (isText(n)) {
        out += textData(n);
        continue;
      }
      if (!isElement(n)) continue;
      const QString name = localName(n);
      if (name == u"br") {
        out += u'\n';
        continue;
      }
      if (skipSet().contains(name)) continue;
      // The closing entry goes in below the children and therefore comes off after the whole
      // subtree. Two divs a and b give "a", newline, "b", newline.
      if (name == u"div" || name == u"p" || name == u"li") stack.push_back({n, true});
      pushKids(n);
    }
    return out;
  }

  void pre(const GumboNode* el) {
    flush(2);
    QString text = rawText(el);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n').replace(QChar(0xA0), u' ');
    // Line ends are normalised before this, so a leading CRLF is also dropped as one newline.
    // Indentation of the first line stays, while all trailing whitespace is cut.
    if (text.startsWith(u'\n')) text.remove(0, 1);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    text.truncate(end);
    if (!isBlank(text)) {
      Block b;
      b.kind = Kind::code;
      b.text = text;
      emitBlock(std::move(b));
    }
    _boundary = 2;
  }

  // steps: the elements from the table down to the cell, the cell included.
  QString cellText(const GumboNode* cell, int steps) const {
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*\\n\\s*"));
    // Cells are cached by node: when an outer table turns out not to be a table, its content is
    // walked again, and nested tables would otherwise convert their cells a second time at each
    // level.
    if (const auto it = _known.cells.find(cell); it != _known.cells.end()) return it->second;
    // table() reaches cells without going through element(), so the levels passed are added by
    // hand. The depth limit then falls at the same element as in an ordinary walk.
    Converter nested(_rules, _known, _depth + steps, _blocksAround + 1);
    nested.convert(cell);
    // A table row is a single line, so blocks and line breaks in the cell are folded into spaces.
    QString text = nested.serialize().replace(lineBreaks, QStringLiteral(" ")).trimmed();
    _known.cells.emplace(cell, text);
    return text;
  }

  // Looks at direct children only, which keeps the rows and cells of nested tables out of the
  // outer table.
  static std::vector<const GumboNode*> childElements(const GumboNode* n, std::initializer_list<GumboTag> tags) {
    std::vector<const GumboNode*> out;
    const GumboVector* kids = childrenOf(n);
    for (unsigned i = 0; kids && i < kids->length; ++i) {
      const auto* c = static_cast<const GumboNode*>(kids->data[i]);
      if (isElement(c) && std::find(tags.begin(), tags.end(), c->v.element.tag) != tags.end()) out.push_back(c);
    }
    return out;
  }

  void table(const GumboNode* el, const Ctx& ctx) {
    flush(2);
    struct RowCells {
      std::vector<const GumboNode*> cells;
      int steps;  // a cell in a row section lies one element deeper
    };
    std::vector<RowCells> rowCells;
    const GumboVector* kids = childrenOf(el);
    for (unsigned i = 0; i < kids->length; ++i) {
      const auto* c = static_cast<const GumboNode*>(kids->data[i]);
      if (!isElement(c)) continue;
      std::vector<const GumboNode*> trs;
      const GumboTag tag = c->v.element.tag;
      const bool section = tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_TFOOT;
      if (tag == GUMBO_TAG_TR) trs.push_back(c);
      else if (section) trs = childElements(c, {GUMBO_TAG_TR});
      for (const GumboNode* tr : trs) {
        std::vector<const GumboNode*> cells = childElements(tr, {GUMBO_TAG_TD, GUMBO_TAG_TH});
        if (!cells.empty()) rowCells.push_back({std::move(cells), section ? 3 : 2});
      }
    }
    // A layout table (one row, or one cell per row) stays text: its cells need
    // no converting of their own.
    const bool mayBeTable = rowCells.size() >= 2 && std::any_of(rowCells.begin(), rowCells.end(), [](const RowCells& row) {
                              return row.cells.size() >= 2;
                            });
    MarkdownTableCodec::Rows rows;
    bool wide = false;
    for (size_t r = 0; mayBeTable && r < rowCells.size(); ++r) {
      QStringList cells;
      bool any = false;
      for (const GumboNode* td : rowCells[r].cells) {
        cells.append(cellText(td, rowCells[r].steps));
        any = any || !cells.back().isEmpty();
      }
      // Rows with no text in them are dropped, so the counts tested above may no longer hold.
      if (!any) continue;
      wide = wide || cells.size() >= 2;
      rows.append(cells);
    }
    // Repeats the test on the rows that remain: two rows of which one is blank leave a single row,
    // and the table is walked as ordinary content instead.
    if (rows.size() < 2 || !wide) {
      walk(el, ctx);
      flush(2);
      return;
    }
    Block b;
    b.kind = Kind::table;
    b.text = MarkdownTableCodec::serialize(rows);
    emitBlock(std::move(b));
    _boundary = 2;
  }

  const ClassRules& _rules;
  // Shared with nested converters and written even from const methods, since it is a reference.
  KnownTexts& _known;
  int _depth;
  int _blocksAround;  // quotes and tables around this converter's root
  std::vector<Block> _blocks;
  std::vector<Run> _pending;
  // The gap wanted before the next block, copied to gapBefore for paragraphs.
  int _boundary = 0;
  std::vector<ListCtx> _lists;
  // The item that flushed text belongs to; empty outside list items.
  std::optional<Item> _item;
  std::optional<int> _heading;
  int _listCounter = 0;
  // Word list level to the content indent of its latest item; _wordNumber maps the level to the
  // last number given.
  std::map<int, int> _wordIndent;
  std::map<int, int> _wordNumber;
  std::optional<QString> _lastWordId;
};

// Looks for body among the root's direct children. Without one it returns the root itself, which
// may be null; the caller checks for that.
const GumboNode* bodyOf(const GumboOutput* out) {
  const GumboNode* root = out->root;
  if (!root || !isElement(root)) return root;
  const GumboVector& kids = root->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    const auto* c = static_cast<const GumboNode*>(kids.data[i]);
    if (isElement(c) && c->v.element.tag == GUMBO_TAG_BODY) return c;
  }
  return root;
}

}  // namespace

}  // namespace html_paste

std::optional<QString> htmlToMarkdown(const QString& html) {
  using namespace html_paste;
  // Checked before parsing, so oversized input costs no more than this comparison.
  if (html.size() > kMaxPastedHtmlChars) return std::nullopt;
  if (html.trimmed().isEmpty()) return std::nullopt;
  const QByteArray utf8 = withinNesting(html, kMaxPastedHtmlNesting).toUtf8();
  // The parse tree's memory is requested through these callbacks, so the arena must stay alive
  // while nodes are read. Gumbo's string pieces also point into utf8, which must remain unchanged
  // for as long.
  ParseArena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate;
  options.deallocator = &ParseArena::release;
  options.userdata = &arena;
  options.max_errors = 0;
  const GumboOutput* out = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
  if (!out || !out->document) return std::nullopt;
  const GumboNode* root = bodyOf(out);
  if (!root) return std::nullopt;
  // Rules and checkboxes are collected from the whole document, since style elements usually sit
  // in the head, outside the body that is converted.
  const ClassRules rules = classRules(out->document);
  KnownTexts known;
  known.itemCheckboxes = itemCheckboxes(out->document);
  Converter converter(rules, known, 0);
  converter.convert(root);
  if (!converter.hasFormatting()) return std::nullopt;
  return converter.serialize();
}

}  // namespace kit
