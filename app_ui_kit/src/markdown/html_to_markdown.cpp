#include "app_ui_kit/markdown/html_to_markdown.h"

#include <gumbo.h>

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

namespace kit {

namespace {

// ---- the parser's memory: one arena per parse, freed at once ------------
// Blocks are carved from 256 KiB chunks and never freed one by one (the
// parser's own frees cost more than they save); the whole tree goes when the
// arena does, never by the parser's recursive walk, so a deeply nested
// document cannot exhaust the stack.
class ParseArena {
 public:
  ParseArena() = default;
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;
  ~ParseArena() {
    for (void* chunk : _chunks) std::free(chunk);
  }
  static void* allocate(void* self, size_t size) { return static_cast<ParseArena*>(self)->take(size); }
  static void release(void*, void*) {}

 private:
  static constexpr size_t kChunk = 256 * 1024;
  void* take(size_t size) {
    size = (size + 15) & ~size_t(15);
    if (size > kChunk / 4) return own(size);
    if (_left < size) {
      _next = static_cast<char*>(own(kChunk));
      _left = kChunk;
    }
    void* p = _next;
    _next += size;
    _left -= size;
    return p;
  }
  void* own(size_t size) {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    _chunks.push_back(p);
    return p;
  }
  std::vector<void*> _chunks;
  char* _next = nullptr;
  size_t _left = 0;
};

// ---- nesting in the source --------------------------------------------
// The parser checks its stack of open elements at every tag, so its work grows
// with the square of the nesting. Before parsing, start and end tags deeper
// than kMaxPastedHtmlNesting are cut out of the text (what they hold stays);
// a light scan of the tags follows the nesting, with the end tags that HTML
// implies for paragraphs, list items and table cells.

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isTagSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// The end of the tag whose name ends at `pos`: after its ">", or the text's end.
qsizetype tagEnd(const QString& s, qsizetype pos) {
  while (pos < s.size()) {
    const QChar c = s[pos];
    if (c == u'>') return pos + 1;
    if (c == u'=') {
      ++pos;
      while (pos < s.size() && isTagSpace(s[pos])) ++pos;
      if (pos < s.size() && (s[pos] == u'"' || s[pos] == u'\'')) {
        const qsizetype close = s.indexOf(s[pos], pos + 1);
        if (close < 0) return s.size();
        pos = close + 1;
      }
      continue;
    }
    ++pos;
  }
  return s.size();
}

// Elements that implicitly end an open element of the same kind, and the
// elements that bound the search for it.
struct ImpliedEnd {
  const char* tag;
  std::initializer_list<const char*> ends;
  std::initializer_list<const char*> within;
};
const ImpliedEnd kImpliedEnds[] = {
    {"li", {"li"}, {"ul", "ol", "menu"}},
    {"dt", {"dt", "dd"}, {"dl"}},
    {"dd", {"dt", "dd"}, {"dl"}},
    {"td", {"td", "th"}, {"tr", "table"}},
    {"th", {"td", "th"}, {"tr", "table"}},
    {"tr", {"tr"}, {"table", "thead", "tbody", "tfoot"}},
    {"p", {"p"}, {}},
    {"option", {"option"}, {}},
};

QString withinNesting(const QString& html, int maxDepth) {
  static const QSet<QString> voidTags{
      QStringLiteral("area"), QStringLiteral("base"),  QStringLiteral("br"),    QStringLiteral("col"),
      QStringLiteral("embed"), QStringLiteral("hr"),   QStringLiteral("img"),   QStringLiteral("input"),
      QStringLiteral("link"), QStringLiteral("meta"),  QStringLiteral("param"), QStringLiteral("source"),
      QStringLiteral("track"), QStringLiteral("wbr"),  QStringLiteral("keygen"), QStringLiteral("basefont"),
      QStringLiteral("bgsound"), QStringLiteral("frame")};
  static const QSet<QString> rawText{QStringLiteral("script"),  QStringLiteral("style"),    QStringLiteral("textarea"),
                                     QStringLiteral("title"),   QStringLiteral("xmp"),      QStringLiteral("iframe"),
                                     QStringLiteral("noembed"), QStringLiteral("noframes")};
  std::vector<QString> open;        // the elements kept, innermost last
  QHash<QString, int> cut;          // start tags cut out, by name, not yet ended
  QString out;
  qsizetype copied = 0;             // text up to here is in out (once something was cut)
  bool cutAny = false;
  const auto cutOut = [&](qsizetype from, qsizetype to) {
    if (!cutAny) out.reserve(html.size());
    cutAny = true;
    out += QStringView(html).mid(copied, from - copied);
    copied = to;
  };
  const auto openIndex = [&](std::initializer_list<const char*> names, std::initializer_list<const char*> within) {
    for (size_t i = open.size(); i > 0; --i) {
      const QString& name = open[i - 1];
      for (const char* n : names)
        if (name == QLatin1String(n)) return qsizetype(i - 1);
      for (const char* w : within)
        if (name == QLatin1String(w)) return qsizetype(-1);
      if (within.size() == 0) return qsizetype(-1);  // only the innermost one ends
    }
    return qsizetype(-1);
  };
  qsizetype pos = 0;
  while ((pos = html.indexOf(u'<', pos)) >= 0) {
    const qsizetype start = pos;
    if (QStringView(html).mid(pos, 4) == u"<!--") {
      const qsizetype close = html.indexOf(QLatin1String("-->"), pos + 4);
      if (close < 0) break;
      pos = close + 3;
      continue;
    }
    const bool end = pos + 1 < html.size() && html[pos + 1] == u'/';
    qsizetype nameStart = pos + (end ? 2 : 1);
    if (nameStart >= html.size() || !isAsciiLetter(html[nameStart])) {
      // "<!...>", "<?...>" and "</...>" without a name run to the next ">";
      // any other "<" is text.
      if (nameStart < html.size() && (end || html[pos + 1] == u'!' || html[pos + 1] == u'?')) {
        const qsizetype close = html.indexOf(u'>', pos);
        if (close < 0) break;
        pos = close + 1;
      } else {
        ++pos;
      }
      continue;
    }
    qsizetype nameEnd = nameStart;
    while (nameEnd < html.size() && !isTagSpace(html[nameEnd]) && html[nameEnd] != u'/' && html[nameEnd] != u'>') ++nameEnd;
    const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
    pos = tagEnd(html, nameEnd);
    if (end) {
      if (auto it = cut.find(name); it != cut.end() && *it > 0) {
        --*it;
        cutOut(start, pos);
        continue;
      }
      for (size_t i = open.size(); i > 0; --i) {
        if (open[i - 1] != name) continue;
        open.resize(i - 1);
        cut.clear();  // ending an element kept ends those cut out inside it
        break;
      }
      continue;
    }
    if (rawText.contains(name)) {
      // Its text up to its end tag holds no elements.
      const QString close = QStringLiteral("</") + name;
      const qsizetype at = html.indexOf(close, pos, Qt::CaseInsensitive);
      pos = at < 0 ? html.size() : at;
      continue;
    }
    if (voidTags.contains(name)) continue;
    for (const ImpliedEnd& rule : kImpliedEnds) {
      if (name != QLatin1String(rule.tag)) continue;
      const qsizetype i = openIndex(rule.ends, rule.within);
      if (i >= 0) open.resize(size_t(i));
      break;
    }
    if (qsizetype(open.size()) >= maxDepth) {
      ++cut[name];
      cutOut(start, pos);
    } else {
      open.push_back(name);
    }
  }
  if (!cutAny) return html;
  out += QStringView(html).mid(copied);
  return out;
}

// ---- nodes ---------------------------------------------------------------

enum Mark { kBold = 1, kItalic = 2, kStrike = 4, kUnderline = 8, kCode = 16 };
constexpr int kMarkOrder[] = {kBold, kItalic, kStrike, kUnderline, kCode};

// Beyond this element depth a subtree counts as its text alone.
constexpr int kMaxDepth = 160;

bool isText(const GumboNode* n) {
  return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
}
bool isElement(const GumboNode* n) { return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE; }

const GumboVector* childrenOf(const GumboNode* n) {
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (isElement(n)) return &n->v.element.children;
  return nullptr;
}

// The names of the known tags, made once and shared read-only.
const QString& knownTagName(GumboTag tag) {
  static const std::vector<QString> names = [] {
    std::vector<QString> all(size_t(GUMBO_TAG_LAST) + 1);
    for (int t = 0; t < int(GUMBO_TAG_LAST); ++t) all[size_t(t)] = QString::fromLatin1(gumbo_normalized_tagname(GumboTag(t)));
    return all;
  }();
  return names[size_t(std::clamp(int(tag), 0, int(GUMBO_TAG_LAST)))];
}

QString localName(const GumboNode* n) {
  const GumboElement& e = n->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return knownTagName(e.tag);
  // Prefixed and unknown names ("o:p") from the tag's source text.
  GumboStringPiece piece = e.original_tag;
  if (piece.length == 0 || !piece.data) return {};
  gumbo_tag_from_original_text(&piece);
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

std::optional<QString> attribute(const GumboNode* n, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  if (!a) return std::nullopt;
  return QString::fromUtf8(a->value);
}

QString textData(const GumboNode* n) { return QString::fromUtf8(n->v.text.text); }

const QSet<QString>& skipSet() {
  static const QSet<QString> names{
      QStringLiteral("script"),   QStringLiteral("style"),  QStringLiteral("head"),    QStringLiteral("title"),
      QStringLiteral("meta"),     QStringLiteral("link"),   QStringLiteral("noscript"), QStringLiteral("template"),
      QStringLiteral("svg"),      QStringLiteral("img"),    QStringLiteral("picture"), QStringLiteral("video"),
      QStringLiteral("audio"),    QStringLiteral("canvas"), QStringLiteral("iframe"),  QStringLiteral("object"),
      QStringLiteral("embed"),    QStringLiteral("input"),  QStringLiteral("select"),  QStringLiteral("textarea"),
      QStringLiteral("map"),      QStringLiteral("area"),   QStringLiteral("colgroup"), QStringLiteral("col"),
      QStringLiteral("o:p")};
  return names;
}

const QSet<QString>& blockContainers() {
  static const QSet<QString> names{
      QStringLiteral("div"),     QStringLiteral("section"),    QStringLiteral("article"), QStringLiteral("header"),
      QStringLiteral("footer"),  QStringLiteral("main"),       QStringLiteral("aside"),   QStringLiteral("nav"),
      QStringLiteral("figure"),  QStringLiteral("figcaption"), QStringLiteral("address"), QStringLiteral("details"),
      QStringLiteral("summary"), QStringLiteral("form"),       QStringLiteral("fieldset"), QStringLiteral("dl"),
      QStringLiteral("dt"),      QStringLiteral("dd"),         QStringLiteral("center"),  QStringLiteral("caption"),
      QStringLiteral("thead"),   QStringLiteral("tbody"),      QStringLiteral("tfoot"),   QStringLiteral("tr"),
      QStringLiteral("td"),      QStringLiteral("th")};
  return names;
}

// Text of a subtree in document order, without recursion. With skipDropped,
// the elements the walk drops leave nothing.
QString textContent(const GumboNode* root, bool skipDropped) {
  QString out;
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (isText(n)) {
      out += textData(n);
      continue;
    }
    if (n != root && skipDropped && isElement(n) && skipSet().contains(localName(n))) continue;
    if (const GumboVector* kids = childrenOf(n)) {
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  }
  return out;
}

// The first element below root (document order) for which pred holds.
template <typename Pred>
const GumboNode* findDescendant(const GumboNode* root, Pred pred) {
  std::vector<const GumboNode*> stack;
  auto pushKids = [&](const GumboNode* n) {
    if (const GumboVector* kids = childrenOf(n)) {
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  };
  pushKids(root);
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (!isElement(n)) continue;
    if (pred(n)) return n;
    pushKids(n);
  }
  return nullptr;
}

// ---- styles ----------------------------------------------------------------

using Declarations = std::map<QString, QString>;
using ClassRules = QHash<QString, Declarations>;
// Texts already worked out, shared by the converters of one paste. A table that
// is not kept as a table is walked again after its cells were converted; without
// these, tables nested in such tables would be converted again at every level,
// and the text under the depth limit taken again by each. A cell is converted
// at the depth the walk meets it, so a node's text is the same from either path.
struct KnownTexts {
  std::unordered_map<const GumboNode*, QString> cells;
  std::unordered_map<const GumboNode*, QString> belowDepthLimit;
  // The first check box inside each list item that holds one, found in one
  // pass over the document (a search below every item would walk nested
  // lists once per level).
  std::unordered_map<const GumboNode*, const GumboNode*> itemCheckboxes;
};

bool isCheckbox(const GumboNode* n) {
  if (!isElement(n) || n->v.element.tag != GUMBO_TAG_INPUT) return false;
  const GumboAttribute* type = gumbo_get_attribute(&n->v.element.attributes, "type");
  return type && QString::fromUtf8(type->value).compare(QLatin1String("checkbox"), Qt::CaseInsensitive) == 0;
}

std::unordered_map<const GumboNode*, const GumboNode*> itemCheckboxes(const GumboNode* document) {
  std::unordered_map<const GumboNode*, const GumboNode*> out;
  std::unordered_set<const GumboNode*> climbed;
  std::vector<const GumboNode*> stack{document};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (isCheckbox(n)) {
      // In document order: an ancestor already climbed has its first box.
      for (const GumboNode* up = n->parent; up && climbed.insert(up).second; up = up->parent) {
        if (isElement(up) && up->v.element.tag == GUMBO_TAG_LI) out.emplace(up, n);
      }
    }
    if (const GumboVector* kids = childrenOf(n)) {
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  }
  return out;
}

Declarations declarations(const QString& text) {
  Declarations out;
  for (const QString& part : text.split(u';')) {
    const qsizetype colon = part.indexOf(u':');
    if (colon <= 0) continue;
    out[part.left(colon).trimmed().toLower()] = part.mid(colon + 1).trimmed().toLower();
  }
  return out;
}

Declarations inlineStyle(const GumboNode* el) {
  const auto style = attribute(el, "style");
  if (!style || style->isEmpty()) return {};
  return declarations(*style);
}

const QRegularExpression& whitespaceRun() {
  static const QRegularExpression re(QStringLiteral("[ \\t\\r\\n\\f]+"));
  return re;
}

ClassRules classRules(const GumboNode* document) {
  static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
  static const QRegularExpression selector(QStringLiteral("^([a-z][a-z0-9]*)?\\.([\\w-]+)$"));
  static const QStringList kept{QStringLiteral("font-weight"), QStringLiteral("font-style"),
                                QStringLiteral("text-decoration"), QStringLiteral("text-decoration-line")};
  ClassRules rules;
  std::vector<const GumboNode*> stack{document};
  std::vector<const GumboNode*> styles;
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (isElement(n) && n->v.element.tag == GUMBO_TAG_STYLE) styles.push_back(n);
    if (const GumboVector* kids = childrenOf(n)) {
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  }
  for (const GumboNode* style : styles) {
    QString css = textContent(style, false);
    css.replace(QLatin1String("<!--"), QLatin1String(" ")).replace(QLatin1String("-->"), QLatin1String(" "));
    css.replace(comment, QStringLiteral(" "));
    for (auto it = rule.globalMatch(css); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      Declarations decls;
      for (const auto& [property, value] : declarations(m.captured(2))) {
        if (kept.contains(property)) decls[property] = value;
      }
      if (decls.empty()) continue;
      for (const QString& raw : m.captured(1).split(u',')) {
        const QRegularExpressionMatch s = selector.match(raw.trimmed().toLower());
        if (!s.hasMatch()) continue;
        Declarations& target = rules[s.captured(1) + u'.' + s.captured(2)];
        for (const auto& [property, value] : decls) target[property] = value;
      }
    }
  }
  return rules;
}

// ---- the conversion's records ------------------------------------------

struct Ctx {
  int marks = 0;
  std::optional<QString> link;
  bool preserveWhitespace = false;
  bool inHeading = false;
};

struct Run {
  QString text;
  int marks = 0;
  std::optional<QString> link;
};

struct Open {
  int mark;
  QString opener;
  QString closer;
};

struct Inline {
  QString text;
  int marks = 0;
  bool mixed = false;
  bool hasLink = false;
};

enum class Kind { paragraph, heading, item, quote, code, table, rule };

struct Block {
  Kind kind = Kind::paragraph;
  QString text;
  int level = 0;
  int indent = 0;
  QString marker;
  int list = 0;
  int gapBefore = 2;
  int marks = 0;
  bool mixed = false;
  bool hasLink = false;
  bool formatted = false;
};

struct ListCtx {
  bool ordered;
  int start;
  int indent;
};

struct Item {
  int list = 0;
  int indent = 0;
  QString marker;
  int contentIndent = 0;
  bool used = false;
};

bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }
bool startsWithSpace(const QString& s) { return !s.isEmpty() && s.front().isSpace(); }
bool endsWithSpace(const QString& s) { return !s.isEmpty() && s.back().isSpace(); }

char32_t lastCodePoint(const QString& s) {
  if (s.isEmpty()) return 0;
  const QChar last = s.back();
  if (last.isLowSurrogate() && s.size() >= 2 && s.at(s.size() - 2).isHighSurrogate())
    return QChar::surrogateToUcs4(s.at(s.size() - 2), last);
  return last.unicode();
}
char32_t firstCodePoint(const QString& s) {
  if (s.isEmpty()) return 0;
  if (s.front().isHighSurrogate() && s.size() >= 2 && s.at(1).isLowSurrogate())
    return QChar::surrogateToUcs4(s.front(), s.at(1));
  return s.front().unicode();
}
bool isWordChar(char32_t c) { return c != 0 && QChar::isLetterOrNumber(c); }

// ---- inline text -----------------------------------------------------------

// Runs sharing marks and link are joined; a stretch of blank runs is one plain
// space, which takes the marks of equal neighbours.
std::vector<Run> cleanLine(std::vector<Run> line) {
  std::vector<Run> spaced;
  for (Run& run : line) {
    if (isBlank(run.text)) {
      Run space{QStringLiteral(" "), 0, std::nullopt};
      if (!spaced.empty() && isBlank(spaced.back().text)) spaced.back() = space;
      else spaced.push_back(space);
    } else {
      spaced.push_back(std::move(run));
    }
  }
  for (size_t i = 1; i + 1 < spaced.size(); ++i) {
    if (isBlank(spaced[i].text) && spaced[i - 1].marks == spaced[i + 1].marks && spaced[i - 1].link == spaced[i + 1].link) {
      spaced[i].marks = spaced[i - 1].marks;
      spaced[i].link = spaced[i - 1].link;
    }
  }
  std::vector<Run> joined;
  for (Run& run : spaced) {
    if (!joined.empty() && joined.back().marks == run.marks && joined.back().link == run.link) joined.back().text += run.text;
    else joined.push_back(std::move(run));
  }
  return joined;
}

struct Marked {
  QString text;
  bool leadingSpace = false;
  bool trailingSpace = false;
};

bool wordFollows(const std::vector<Run>& group, size_t from) {
  size_t j = from;
  while (j < group.size() && (group[j].marks & kItalic)) ++j;
  if (j >= group.size() || j == 0) return false;
  if (endsWithSpace(group[j - 1].text)) return false;
  return isWordChar(firstCodePoint(group[j].text));
}

Open opener(int mark, const QString& text, const QString& written, const std::vector<Run>& group, size_t at) {
  switch (mark) {
    case kBold: return {mark, QStringLiteral("**"), QStringLiteral("**")};
    case kStrike: return {mark, QStringLiteral("~~"), QStringLiteral("~~")};
    case kUnderline: return {mark, QStringLiteral("++"), QStringLiteral("++")};
    case kCode:
      if (text.contains(u'`')) return {mark, QStringLiteral("`` "), QStringLiteral(" ``")};
      return {mark, QStringLiteral("`"), QStringLiteral("`")};
    default: {
      const bool afterNonWord = written.isEmpty() || !isWordChar(lastCodePoint(written));
      if (afterNonWord && !wordFollows(group, at)) return {mark, QStringLiteral("_"), QStringLiteral("_")};
      return {mark, QStringLiteral("*"), QStringLiteral("*")};
    }
  }
}

// A group of runs with their markers, which hug the words: spaces stay outside.
Marked writeMarked(const std::vector<Run>& group) {
  Marked out;
  bool pending = false;
  std::vector<Open> open;
  for (size_t i = 0; i < group.size(); ++i) {
    const Run& run = group[i];
    const QString text = run.text.trimmed();
    if (text.isEmpty()) {
      if (!out.text.isEmpty()) pending = true;
      else out.leadingSpace = true;
      continue;
    }
    size_t keep = 0;
    while (keep < open.size() && (run.marks & open[keep].mark)) ++keep;
    int openMarks = 0;
    for (const Open& o : open) openMarks |= o.mark;
    if (keep > 0 && open[keep - 1].mark == kCode && (run.marks & ~openMarks)) --keep;
    while (open.size() > keep) {
      out.text += open.back().closer;
      open.pop_back();
    }
    if (pending || startsWithSpace(run.text)) {
      if (!out.text.isEmpty()) out.text += u' ';
      else out.leadingSpace = true;
    }
    for (int mark : kMarkOrder) {
      if (!(run.marks & mark)) continue;
      if (std::any_of(open.begin(), open.end(), [mark](const Open& o) { return o.mark == mark; })) continue;
      Open o = opener(mark, text, out.text, group, i);
      out.text += o.opener;
      open.push_back(std::move(o));
    }
    out.text += text;
    pending = endsWithSpace(run.text);
  }
  while (!open.empty()) {
    out.text += open.back().closer;
    open.pop_back();
  }
  out.trailingSpace = pending;
  return out;
}

QString bare(const QString& text) {
  static const QRegularExpression scheme(QStringLiteral("^(?:https?://|ftp://|mailto:|tel:)"));
  QString s = text.trimmed().toLower();
  s.remove(scheme);
  if (s.endsWith(u'/')) s.chop(1);
  return s;
}

QString linkForm(const std::vector<Run>& group, const QString& written, const QString& target) {
  QString raw;
  for (const Run& r : group) raw += r.text;
  if (bare(raw) == bare(target)) return written;
  QString encoded = target;
  encoded.replace(u' ', QLatin1String("%20")).replace(u'(', QLatin1String("%28")).replace(u')', QLatin1String("%29"));
  return u'[' + written + QStringLiteral("](") + encoded + u')';
}

QString writeLine(const std::vector<Run>& runs) {
  QString line;
  bool pending = false;
  size_t i = 0;
  while (i < runs.size()) {
    size_t j = i + 1;
    while (j < runs.size() && runs[j].link == runs[i].link) ++j;
    const std::vector<Run> group(runs.begin() + qsizetype(i), runs.begin() + qsizetype(j));
    const Marked m = writeMarked(group);
    if (m.text.isEmpty()) {
      pending = true;
    } else {
      if ((pending || m.leadingSpace) && !line.isEmpty()) line += u' ';
      line += group.front().link ? linkForm(group, m.text, *group.front().link) : m.text;
      pending = m.trailingSpace;
    }
    i = j;
  }
  return line;
}

Inline buildInline(const std::vector<Run>& runs) {
  std::vector<std::vector<Run>> lines(1);
  for (const Run& run : runs) {
    const QStringList pieces = run.text.split(u'\n');
    for (qsizetype p = 0; p < pieces.size(); ++p) {
      if (p > 0) lines.emplace_back();
      if (!pieces[p].isEmpty()) lines.back().push_back({pieces[p], run.marks, run.link});
    }
  }
  Inline result;
  QSet<int> markSets;
  QStringList written;
  for (std::vector<Run>& line : lines) {
    line = cleanLine(std::move(line));
    for (const Run& r : line) {
      if (isBlank(r.text)) continue;
      result.marks |= r.marks;
      markSets.insert(r.marks);
      if (r.link) result.hasLink = true;
    }
    written.append(writeLine(line));
  }
  result.mixed = markSets.size() > 1;
  qsizetype first = 0;
  qsizetype last = written.size();
  while (first < last && written[first].isEmpty()) ++first;
  while (last > first && written[last - 1].isEmpty()) --last;
  static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
  result.text = written.mid(first, last - first).join(u'\n');
  result.text.replace(manyBreaks, QStringLiteral("\n\n"));
  return result;
}

// ---- blocks ----------------------------------------------------------------

QString spaces(int n) { return QString(qMax(0, n), u' '); }

QString prefixLines(const QString& text, const QString& prefix) {
  QStringList lines = text.split(u'\n');
  for (QString& l : lines) {
    if (!l.isEmpty()) l.prepend(prefix);
  }
  return lines.join(u'\n');
}

QString blockText(const Block& b) {
  switch (b.kind) {
    case Kind::paragraph: return b.indent > 0 ? prefixLines(b.text, spaces(b.indent)) : b.text;
    case Kind::heading: return QString(b.level, u'#') + u' ' + b.text;
    case Kind::item: {
      const qsizetype nl = b.text.indexOf(u'\n');
      QString out = spaces(b.indent) + b.marker + b.text.left(nl < 0 ? b.text.size() : nl);
      if (nl >= 0) out += u'\n' + prefixLines(b.text.mid(nl + 1), spaces(b.indent + int(b.marker.size())));
      return out;
    }
    case Kind::quote: {
      QStringList lines = b.text.split(u'\n');
      for (QString& l : lines) l = l.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + l;
      return lines.join(u'\n');
    }
    case Kind::code: {
      const QString fence = b.text.contains(QLatin1String("```")) ? QStringLiteral("````") : QStringLiteral("```");
      return fence + u'\n' + b.text + u'\n' + fence;
    }
    case Kind::table: return b.text;
    case Kind::rule: return QStringLiteral("---");
  }
  return b.text;
}

bool listy(const Block& b) { return b.kind == Kind::item || (b.kind == Kind::paragraph && b.indent > 0); }

// ---- the converter ---------------------------------------------------------

class Converter {
 public:
  Converter(const ClassRules& rules, KnownTexts& known, int depth, int blocks = 0)
      : _rules(rules), _known(known), _depth(depth), _blocksAround(blocks) {}

  void convert(const GumboNode* root) {
    walk(root, Ctx{});
    flush(0);
  }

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

  static std::optional<QString> linkTarget(const GumboNode* a) {
    static const QRegularExpression scheme(QStringLiteral("^(?:https?|ftp|mailto|tel):"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto href = attribute(a, "href");
    if (!href) return std::nullopt;
    const QString target = href->trimmed();
    if (!scheme.match(target).hasMatch()) return std::nullopt;
    return target;
  }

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
    const QString decoration = value("text-decoration").value_or(QString()) + u' ' +
                               value("text-decoration-line").value_or(QString());
    if (decoration.contains(QLatin1String("underline"))) ctx.marks |= kUnderline;
    if (decoration.contains(QLatin1String("line-through"))) ctx.marks |= kStrike;
    if (const auto ws = value("white-space"))
      ctx.preserveWhitespace = ws->startsWith(QLatin1String("pre")) || *ws == u"break-spaces";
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

  void flush(int boundary, bool wordList = false) {
    if (_pending.empty()) {
      _boundary = std::max(_boundary, boundary);
      return;
    }
    std::vector<Run> runs;
    runs.swap(_pending);
    const Inline in = buildInline(runs);
    if (in.text.isEmpty()) {
      const bool lineBreak = std::any_of(runs.begin(), runs.end(), [](const Run& r) { return r.text.contains(u'\n'); });
      _boundary = std::max(_boundary, lineBreak ? 2 : boundary);
      return;
    }
    Block b;
    b.text = in.text;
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

  void emitBlock(Block b, bool wordList = false) {
    if (!wordList) {
      _wordIndent.clear();
      _wordNumber.clear();
      _lastWordId.reset();
    }
    _blocks.push_back(std::move(b));
  }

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
      if (whole && level >= 1 && level <= 6) {
        heading(el, ctx, level);
        return;
      }
    }
    walk(el, ctx);
    flush(2);
  }

  void list(const GumboNode* el, const Ctx& ctx, bool ordered) {
    flush(2);
    int indent = 0;
    if (_item) indent = _item->used ? _item->contentIndent : _item->indent;
    else if (!_lists.empty()) indent = _lists.back().indent + (_lists.back().ordered ? 3 : 2);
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
      item.marker = gumbo_get_attribute(&checkbox->v.element.attributes, "checked") ? QStringLiteral("- [x] ")
                                                                                      : QStringLiteral("- [ ] ");
      item.contentIndent = indent + 2;
    } else if (ordered) {
      item.marker = QString::number(_lists.back().start) + QStringLiteral(". ");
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
    if (used && !checkbox && ordered) ++_lists.back().start;
  }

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
    const QRegularExpressionMatch levelMatch = levelPattern.match(value);
    const int level = levelMatch.hasMatch() ? levelMatch.captured(1).toInt() : 1;
    const QRegularExpressionMatch idMatch = idPattern.match(value);
    const QString listId = idMatch.hasMatch() ? idMatch.captured(0) : QString();
    const QString markerText = textContent(markerEl, false).replace(QChar(0xA0), u' ').trimmed();
    const QRegularExpressionMatch written = digitsMarker.match(markerText);
    const bool numbered = written.hasMatch() || markerText.contains(digit) || lettersMarker.match(markerText).hasMatch();
    if (!_lastWordId || (level == 1 && listId != *_lastWordId)) ++_listCounter;
    _lastWordId = listId;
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
    for (const auto& [l, contentIndent] : _wordIndent) {
      if (l < level) item.indent = std::max(item.indent, contentIndent);
    }
    item.contentIndent = item.indent + int(item.marker.size());
    _wordIndent[level] = item.contentIndent;
    return item;
  }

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
      if (name == u"div" || name == u"p" || name == u"li") stack.push_back({n, true});
      pushKids(n);
    }
    return out;
  }

  void pre(const GumboNode* el) {
    flush(2);
    QString text = rawText(el);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n').replace(QChar(0xA0), u' ');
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
    if (const auto it = _known.cells.find(cell); it != _known.cells.end()) return it->second;
    Converter nested(_rules, _known, _depth + steps, _blocksAround + 1);
    nested.convert(cell);
    QString text = nested.serialize().replace(lineBreaks, QStringLiteral(" ")).trimmed();
    _known.cells.emplace(cell, text);
    return text;
  }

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
      if (!any) continue;
      wide = wide || cells.size() >= 2;
      rows.append(cells);
    }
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
  KnownTexts& _known;
  int _depth;
  int _blocksAround;  // quotes and tables around this converter's root
  std::vector<Block> _blocks;
  std::vector<Run> _pending;
  int _boundary = 0;
  std::vector<ListCtx> _lists;
  std::optional<Item> _item;
  std::optional<int> _heading;
  int _listCounter = 0;
  std::map<int, int> _wordIndent;
  std::map<int, int> _wordNumber;
  std::optional<QString> _lastWordId;
};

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

std::optional<QString> htmlToMarkdown(const QString& html) {
  if (html.size() > kMaxPastedHtmlChars) return std::nullopt;
  if (html.trimmed().isEmpty()) return std::nullopt;
  const QByteArray utf8 = withinNesting(html, kMaxPastedHtmlNesting).toUtf8();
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
  const ClassRules rules = classRules(out->document);
  KnownTexts known;
  known.itemCheckboxes = itemCheckboxes(out->document);
  Converter converter(rules, known, 0);
  converter.convert(root);
  if (!converter.hasFormatting()) return std::nullopt;
  return converter.serialize();
}

}  // namespace kit
