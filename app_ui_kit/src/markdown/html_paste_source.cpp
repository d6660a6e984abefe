// The pasted HTML before its parse: the parser's arena and the nesting cut.
#include <QHash>
#include <QSet>
#include <cstdlib>
#include <new>

#include "html_paste.h"

namespace kit::html_paste {

namespace {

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

}  // namespace

ParseArena::~ParseArena() {
  for (void* chunk : _chunks) std::free(chunk);
}

void* ParseArena::take(size_t size) {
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

void* ParseArena::own(size_t size) {
  void* p = std::malloc(size);
  if (!p) throw std::bad_alloc();
  _chunks.push_back(p);
  return p;
}

// ---- nesting in the source --------------------------------------------
// The parser checks its stack of open elements at every tag, so its work grows
// with the square of the nesting. Before parsing, start and end tags deeper
// than kMaxPastedHtmlNesting are cut out of the text (what they hold stays);
// a light scan of the tags follows the nesting, with the end tags that HTML
// implies for paragraphs, list items and table cells.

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

}  // namespace kit::html_paste
