#pragma once
// The pieces of the pasted-HTML converter: the parser's memory and the nesting
// cut before parsing, the parsed nodes, the styles that mark text, the records
// of a conversion and the writing of inline text and blocks as markdown.

#include <gumbo.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kit::html_paste {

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
  ~ParseArena();
  static void* allocate(void* self, size_t size) { return static_cast<ParseArena*>(self)->take(size); }
  static void release(void*, void*) {}

 private:
  static constexpr size_t kChunk = 256 * 1024;
  void* take(size_t size);
  void* own(size_t size);
  std::vector<void*> _chunks;
  char* _next = nullptr;
  size_t _left = 0;
};

// The text with start and end tags deeper than `maxDepth` cut out (what they
// hold stays), so the parser's work stays linear in the nesting.
QString withinNesting(const QString& html, int maxDepth);

// ---- nodes ---------------------------------------------------------------

enum Mark { kBold = 1, kItalic = 2, kStrike = 4, kUnderline = 8, kCode = 16 };
constexpr int kMarkOrder[] = {kBold, kItalic, kStrike, kUnderline, kCode};

// Beyond this element depth a subtree counts as its text alone.
constexpr int kMaxDepth = 160;

bool isText(const GumboNode* n);
bool isElement(const GumboNode* n);
const GumboVector* childrenOf(const GumboNode* n);
// The element's name, lower case ("o:p" for prefixed names).
QString localName(const GumboNode* n);
std::optional<QString> attribute(const GumboNode* n, const char* name);
QString textData(const GumboNode* n);
// The elements the walk drops with what they hold.
const QSet<QString>& skipSet();
// The elements whose content is a block of its own.
const QSet<QString>& blockContainers();
// Text of a subtree in document order, without recursion. With skipDropped,
// the elements the walk drops leave nothing.
QString textContent(const GumboNode* root, bool skipDropped);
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

// The first check box inside each list item that holds one.
std::unordered_map<const GumboNode*, const GumboNode*> itemCheckboxes(const GumboNode* document);
Declarations inlineStyle(const GumboNode* el);
const QRegularExpression& whitespaceRun();
// The class rules of the document's style sheets ("tag.class" or ".class")
// that mark text: weight, style and decoration.
ClassRules classRules(const GumboNode* document);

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

bool isBlank(const QString& s);

// ---- inline text and blocks as markdown ----------------------------------

// The runs of a block (lines split at "\n") written with their markers and links.
Inline buildInline(const std::vector<Run>& runs);
QString spaces(int n);
QString blockText(const Block& b);
// List items and the indented paragraphs inside them.
bool listy(const Block& b);

}  // namespace kit::html_paste
