#pragma once
// A CommonMark parser on QString (offsets in UTF-16 code units) that yields
// the message node tree: text nodes (HTML-escaped text) and elements (tag,
// attributes, children). A document is configured with extra block syntaxes,
// extra inline syntaxes tried before the standard ones at every position and
// delimiter-run syntaxes for custom markers; it keeps no state between parses.
//
// Texts come from peers, so nesting is bounded: container blocks deeper than
// kMaxBlockNesting and inline elements deeper than kMaxInlineNesting go on as
// text, and the parse stays linear in the length of the text.

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

namespace kit::markdown {

struct Node {
  // Empty for a text node.
  QString tag;
  // The text of a text node, HTML-escaped (except the text of an auto-link).
  QString text;
  // Attribute values as they are, except an image's "alt", which is
  // HTML-escaped like text.
  QList<QPair<QString, QString>> attributes;
  std::vector<Node> children;
  // False for empty elements (br, hr, img, input).
  bool hasChildren = true;

  bool isText() const { return tag.isEmpty(); }
  QString attribute(const QString& name) const;

  static Node textNode(const QString& escapedText);
  static Node element(const QString& tag, std::vector<Node> children = {});
  static Node emptyElement(const QString& tag);
};

// Tree depth bounds: container blocks (block quote, list, list item) and
// inline elements (emphasis, links, images and the custom ones).
inline constexpr int kMaxBlockNesting = 32;
inline constexpr int kMaxInlineNesting = 24;
// No parse gives a tree deeper than this (containers, a table's four levels,
// inline elements and their text).
// Parentheses nested inside a link target.
inline constexpr int kMaxLinkParentheses = 32;
inline constexpr int kMaxTreeDepth = kMaxBlockNesting + 4 + kMaxInlineNesting + 1;

QString escapeHtml(const QString& text);

class InlineParser;

// An inline syntax, tried at each position before the standard inline syntaxes.
class InlineSyntax {
 public:
  virtual ~InlineSyntax() = default;
  // A cheap test that lets the parser skip positions; `source` is the whole
  // inline text of the block, well-formed UTF-16 (a pattern may match it
  // with QRegularExpression::DontCheckSubjectStringMatchOption).
  virtual bool mayStartAt(const QString& source, qsizetype pos) const = 0;
  // The first position from `from` on, before `end`, where mayStartAt holds,
  // or `end`: the parser asks this over each run of plain text. A syntax may
  // scan faster than position by position; the answer must be the same.
  virtual qsizetype nextStart(const QString& source, qsizetype from, qsizetype end) const {
    while (from < end && !mayStartAt(source, from)) ++from;
    return from;
  }
  // Adds nodes through `parser` and gives the number of characters consumed,
  // or 0 when nothing matches at `pos`.
  virtual qsizetype match(InlineParser& parser, const QString& source, qsizetype pos) const = 0;
};

// Text between equal runs of a custom marker becomes an element of `tag`.
// Runs shorter than `minRun` or longer than `maxRun` stay text; openers and
// closers pair only when their runs have the same length. The markers work
// inside words too.
struct DelimiterSyntax {
  QChar marker;
  int minRun = 1;
  int maxRun = 1;
  QString tag;
};

// A block syntax, tried at the start of a block before the standard ones.
class BlockSyntax {
 public:
  virtual ~BlockSyntax() = default;
  // The line from the block's first character; true when the line starts a
  // paragraph instead of whatever the standard syntaxes would make of it.
  virtual bool startsParagraph(QStringView line) const { return false; }
};

class InlineParser {
 public:
  // Adds text (escaped later, when the tree is built) or raw text (kept as is).
  virtual void addText(const QString& text) = 0;
  virtual void addRawText(const QString& text) = 0;
  // Adds an element whose children are text nodes already escaped as given.
  virtual void addElement(Node element) = 0;

 protected:
  ~InlineParser() = default;
};

struct DocumentOptions {
  std::vector<std::shared_ptr<const BlockSyntax>> blockSyntaxes;
  std::vector<std::shared_ptr<const InlineSyntax>> inlineSyntaxes;
  std::vector<DelimiterSyntax> delimiterSyntaxes;
  // Pipe tables (a header row, a delimiter row, body rows).
  bool pipeTables = false;
  // "[ ]" / "[x]" at the start of a list item's text makes a check box.
  bool taskListItems = false;
};
// Raw HTML is never passed through: an HTML block becomes one text node
// holding its lines as written, and inline HTML stays text.

// Work counted while parsing, so tests can check that a parse stays linear
// in its text without timing it.
struct ParseStats {
  // Nodes and delimiters visited by the inline phase while it pairs
  // emphasis and closes links.
  qsizetype inlineSteps = 0;
};

class MarkdownDocument {
 public:
  explicit MarkdownDocument(DocumentOptions options = {});
  ~MarkdownDocument();
  MarkdownDocument(const MarkdownDocument&) = delete;
  MarkdownDocument& operator=(const MarkdownDocument&) = delete;

  std::vector<Node> parse(const QString& text, ParseStats* stats = nullptr) const;

 private:
  DocumentOptions _options;
};

// The depth of a node list (a text node counts one level).
int treeDepth(const std::vector<Node>& nodes);

}  // namespace kit::markdown
