// The styles that mark pasted text: inline styles, class rules of the style
// sheets, and the check boxes of list items.
#include <QStringList>
#include <unordered_set>

#include "html_paste.h"

namespace kit::html_paste {

namespace {

// The type is compared without regard to case because attribute values keep the case of the
// source.
bool isCheckbox(const GumboNode* n) {
  if (!isElement(n) || n->v.element.tag != GUMBO_TAG_INPUT) return false;
  const GumboAttribute* type = gumbo_get_attribute(&n->v.element.attributes, "type");
  return type && QString::fromUtf8(type->value).compare(QLatin1String("checkbox"), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::unordered_map<const GumboNode*, const GumboNode*> itemCheckboxes(const GumboNode* document) {
  std::unordered_map<const GumboNode*, const GumboNode*> out;
  std::unordered_set<const GumboNode*> climbed;
  std::vector<const GumboNode*> stack{document};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    // Each ancestor is climbed at most once, which keeps the whole pass linear. With a box in an
    // inner item of an outer item, the first box is recorded for both; a second box in the inner
    // item stops at the first ancestor already seen, as everything above that was climbed too.
    if (isCheckbox(n)) {
      // In document order: an ancestor already climbed has its first box.
      for (const GumboNode* up = n->parent; up && climbed.insert(up).second; up = up->parent) {
        if (isElement(up) && up->v.element.tag == GUMBO_TAG_LI) out.emplace(up, n);
      }
    }
    if (const GumboVector* kids = childrenOf(n)) {
      // Reverse pushing matters here: the first box met wins, so the walk must follow document
      // order.
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
    }
  }
  return out;
}

Declarations declarations(const QString& text) {
  Declarations out;
  for (const QString& part : text.split(u';')) {
    const qsizetype colon = part.indexOf(u':');
    // Drops parts with no colon or nothing before it, such as the empty part after a final ";". A
    // repeated property keeps its last value: "color:red;color:blue" gives blue.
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
  // The no-break space is not in the set, so it is not part of a run.
  static const QRegularExpression re(QStringLiteral("[ \\t\\r\\n\\f]+"));
  return re;
}

ClassRules classRules(const GumboNode* document) {
  static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption);
  // Neither part may hold a brace, so in "@media print { .a { font-style: italic } }" the match is
  // the inner rule.
  static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
  // One class with an optional tag: "p.note" gives "p" and "note", ".note" an empty tag and
  // "note". Selectors such as "p", "#x" or ".a .b" do not match.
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
    // Style sheets may be wrapped in these markers; left in place, the opening one would join the
    // first selector and keep it from matching.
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
        // Rules merge by property and later ones win: ".a{font-weight:bold}" followed by
        // ".a{font-weight:normal;font-style:italic}" leaves normal and italic. Keys are lower
        // case, "p.note" or ".note".
        Declarations& target = rules[s.captured(1) + u'.' + s.captured(2)];
        for (const auto& [property, value] : decls) target[property] = value;
      }
    }
  }
  return rules;
}

}  // namespace kit::html_paste
