// The message node tree's own helpers: node makers, HTML escaping, depth.
#include "app_ui_kit/markdown/markdown_document.h"

#include <algorithm>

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

namespace {

const char* htmlEntity(char16_t c) {
  return c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : c == u'"' ? "&quot;" : nullptr;
}

// The characters htmlEntity() escapes, as bits: all are below 64.
constexpr quint64 kEscaped = (quint64(1) << '&') | (quint64(1) << '<') | (quint64(1) << '>') | (quint64(1) << '"');

qsizetype firstToEscape(const QString& text) {
  const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
  qsizetype first = 0;
  while (first < text.size() && !(data[first] < 64 && ((kEscaped >> data[first]) & 1))) ++first;
  return first;
}

// The text with the characters from `first` on escaped; the runs between
// them are copied whole.
QString escapedFrom(const QString& text, qsizetype first) {
  QString out;
  out.reserve(text.size() + 8);
  qsizetype from = 0;
  for (qsizetype i = first; i < text.size(); ++i) {
    const char* entity = htmlEntity(text[i].unicode());
    if (!entity) continue;
    out.append(QStringView(text).mid(from, i - from));
    out.append(QLatin1String(entity));
    from = i + 1;
  }
  out.append(QStringView(text).mid(from));
  return out;
}

}  // namespace

QString escapeHtml(const QString& text) {
  const qsizetype first = firstToEscape(text);
  if (first == text.size()) return text;  // most text has nothing to escape: shared, not copied
  return escapedFrom(text, first);
}

namespace detail {

QString escapeHtml(QString&& text) {
  const qsizetype first = firstToEscape(text);
  if (first == text.size()) return std::move(text);
  return escapedFrom(text, first);
}

}  // namespace detail

int treeDepth(const std::vector<Node>& nodes) {
  int depth = 0;
  for (const Node& n : nodes) depth = std::max(depth, n.isText() || n.children.empty() ? 1 : 1 + treeDepth(n.children));
  return depth;
}

}  // namespace kit::markdown
