/*
 * Writes a node tree as HTML in one depth-first walk that appends to a single string. renderHtml
 * starts a Writer, in which nodes and node call each other down the tree, and the tag decides
 * where line breaks go. Text nodes are copied as they stand, so their text must arrive already
 * escaped, while attribute values are escaped on the way out, apart from an image's alt.
 */
#include "markdown_html.h"

#include <QSet>

namespace kit::markdown::test {

namespace {

bool isBlockTag(const QString& tag) {
  static const QSet<QString> tags{"p",  "h1", "h2", "h3", "h4", "h5",    "h6",    "blockquote", "pre", "ul",
                                  "ol", "li", "hr", "table", "thead", "tbody", "tr"};
  return tags.contains(tag);
}

class Writer {
 public:
  QString out;

  // Ends the current line only if one is open, so repeated calls never leave a blank line and the
  // output never starts with one.
  void cr() {
    if (!out.isEmpty() && !out.endsWith(u'\n')) out += u'\n';
  }

  void attributes(const Node& n) {
    for (const auto& a : n.attributes) {
      const QString value = n.tag == u"img" && a.first == u"alt" ? a.second : escapeHtml(a.second);
      out += u' ' + a.first + QStringLiteral("=\"") + value + u'"';
    }
  }

  void nodes(const std::vector<Node>& list) {
    for (const Node& n : list) node(n);
  }

  void node(const Node& n) {
    if (n.isText()) {
      out += n.text;
      return;
    }
    const QString& tag = n.tag;
    if (tag == u"br") {
      out += QStringLiteral("<br />\n");
    } else if (tag == u"hr") {
      cr();
      out += QStringLiteral("<hr />\n");
    } else if (tag == u"img") {
      out += QStringLiteral("<img");
      attributes(n);
      out += QStringLiteral(" />");
    } else if (tag == u"input") {
      out += QStringLiteral("<input");
      attributes(n);
      out += QStringLiteral(" disabled=\"\" /> ");
    } else if (tag == u"pre") {
      // No line break goes inside pre, where white space is content.
      cr();
      out += QStringLiteral("<pre>");
      nodes(n.children);
      out += QStringLiteral("</pre>\n");
    } else if (tag == u"ul" || tag == u"ol" || tag == u"blockquote" || tag == u"table" || tag == u"thead" ||
               tag == u"tbody" || tag == u"tr") {
      cr();
      out += u'<' + tag;
      attributes(n);
      out += QStringLiteral(">\n");
      nodes(n.children);
      cr();
      out += QStringLiteral("</") + tag + QStringLiteral(">\n");
    } else if (tag == u"li") {
      cr();
      out += QStringLiteral("<li");
      attributes(n);
      out += u'>';
      for (const Node& c : n.children) {
        // Text in a tight item follows the start tag directly, while a block child starts its own
        // line. Block children end with a line break themselves, which puts the end tag on its own
        // line.
        if (!c.isText() && isBlockTag(c.tag)) cr();
        node(c);
      }
      out += QStringLiteral("</li>\n");
    } else {
      // Table cells are added here because isBlockTag leaves them out; other tags that reach this
      // point stay inline.
      const bool block = isBlockTag(tag) || tag == u"th" || tag == u"td";
      if (block) cr();
      out += u'<' + tag;
      attributes(n);
      out += u'>';
      nodes(n.children);
      out += QStringLiteral("</") + tag + u'>';
      if (block) out += u'\n';
    }
  }
};

}  // namespace

QString renderHtml(const std::vector<Node>& nodes) {
  Writer w;
  w.nodes(nodes);
  return w.out;
}

}  // namespace kit::markdown::test
