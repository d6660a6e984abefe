// The parsed nodes as the converter reads them: kinds, names, attributes, text.
#include <QSet>
#include <algorithm>

#include "html_paste.h"

namespace kit::html_paste {

namespace {

// The names of the known tags, made once and shared read-only.
const QString& knownTagName(GumboTag tag) {
  // Built on the first call. The loop stops short of GUMBO_TAG_LAST, so that one slot keeps an
  // empty string.
  static const std::vector<QString> names = [] {
    std::vector<QString> all(size_t(GUMBO_TAG_LAST) + 1);
    for (int t = 0; t < int(GUMBO_TAG_LAST); ++t) all[size_t(t)] = QString::fromLatin1(gumbo_normalized_tagname(GumboTag(t)));
    return all;
  }();
  // The clamp keeps the index inside the table: a tag value out of range gets the first or the
  // last entry instead of a read past the end.
  return names[size_t(std::clamp(int(tag), 0, int(GUMBO_TAG_LAST)))];
}

}  // namespace

bool isText(const GumboNode* n) {
  // These three kinds keep their characters in v.text, so textData may read any node that passes.
  // Comment nodes do not pass, and textContent leaves them out.
  return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
}
// A template node also uses v.element, so v.element may be read once this holds.
bool isElement(const GumboNode* n) { return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE; }

const GumboVector* childrenOf(const GumboNode* n) {
  // v is a union and the type tells which member is valid. Null means the node cannot have
  // children, and the walks take it as a leaf.
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (isElement(n)) return &n->v.element.children;
  return nullptr;
}


// Only for nodes that pass isElement, since v.element is read without a check.
QString localName(const GumboNode* n) {
  const GumboElement& e = n->v.element;
  if (e.tag != GUMBO_TAG_UNKNOWN) return knownTagName(e.tag);
  // Prefixed and unknown names ("o:p") from the tag's source text.
  GumboStringPiece piece = e.original_tag;
  // An element the parser added by itself has no source text, so its name comes back empty.
  if (piece.length == 0 || !piece.data) return {};
  // Narrows the piece in place to the name alone: "<o:p class=x>" becomes "o:p". The piece is a
  // local copy, so the node keeps its full tag text.
  gumbo_tag_from_original_text(&piece);
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

// No value means the attribute is absent; an attribute written without a value gives an empty
// string. The node must be an element.
std::optional<QString> attribute(const GumboNode* n, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  if (!a) return std::nullopt;
  return QString::fromUtf8(a->value);
}

QString textData(const GumboNode* n) { return QString::fromUtf8(n->v.text.text); }

const QSet<QString>& skipSet() {
  // Matched against localName, so entries must be lower case.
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
    // The root is exempt, so a call on a dropped element still returns its text. classRules passes
    // false to read what a style element holds.
    if (n != root && skipDropped && isElement(n) && skipSet().contains(localName(n))) continue;
    if (const GumboVector* kids = childrenOf(n)) {
      // Pushed last to first, so the first child is popped next and the text comes out in document
      // order.
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  }
  return out;
}

// The first element below root (document order) for which pred holds.

}  // namespace kit::html_paste
