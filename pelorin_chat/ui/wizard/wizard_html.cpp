/*
 * Turns HTML into markdown by a fixed chain of text replacements, without building a document
 * tree. The full conversion removes unwanted elements, rewrites links, headings, list items and
 * breaks, then strips the remaining tags, decodes entities and folds white space. The order
 * matters, since each step works on the text the last one left. The link and entity steps can also
 * be called alone, and both return the text unchanged when a quick search shows nothing to do.
 */
#include "ui/wizard/wizard_html.h"

#include <QRegularExpression>
#include <functional>

namespace app::wizard {
namespace {

using Rx = QRegularExpression;
// The dot has to match line feeds too, because an element's content may run over several lines.
constexpr auto kInsensitiveAll = Rx::CaseInsensitiveOption | Rx::DotMatchesEverythingOption;

// Replaces every match by what `replacement` makes of it.
QString replaceEach(const QString& text, const Rx& re,
                    const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
  // Copies the text between matches as it is and takes the replacement literally, so a backslash
  // in it has no special meaning and its result is not searched again. For "a&#65;b" the match
  // spans 1 to 6: "a" is copied, "A" is added, and "b" follows from position 6.
  QString out;
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = re.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    out += replacement(m);
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

const Rx& anchor() {
  // Group 1 is the opening quote, which \1 requires again at the end of the address; group 2 is
  // the address and group 3 the label. An href without quotes does not match.
  static const Rx re(QStringLiteral("<a\\s+[^>]*?href\\s*=\\s*(['\"])(.*?)\\1[^>]*>(.*?)</a\\s*>"), kInsensitiveAll);
  return re;
}

// A numeric reference as its character; as written when it names no code point.
QString codePoint(const QRegularExpressionMatch& m, int base) {
  bool ok = false;
  const qulonglong code = m.captured(1).toULongLong(&ok, base);
  // A number too large for 64 bits fails to convert and one above the Unicode limit is refused, so
  // "&#1114112;" (0x110000) stays in the text as written.
  if (!ok || code > 0x10FFFF) return m.captured(0);
  const char32_t c = char32_t(code);
  return QString::fromUcs4(&c, 1);
}

// Removes every match of "<[^>]+>" (a '<', at least one character other than
// '>', then '>'): a scan, as a page holds thousands of tags.
QString removeTags(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf(u'<', i);
    if (open < 0) break;
    const qsizetype close = text.indexOf(u'>', open + 1);
    if (close < 0) break;  // no later '<' has a '>' either
    out += QStringView(text).mid(i, open - i);
    // In "a<>b<i>c" the first pair is kept by writing '<' and going on at the '>', which is then
    // copied with the "b"; "<i>" is dropped and the result is "a<>bc".
    if (close == open + 1) {
      out += u'<';  // "<>" is no tag
      i = open + 1;
    } else {
      i = close + 1;
    }
  }
  out += QStringView(text).mid(i);
  return out;
}

// Replaces every run of blanks and tabs ("[ \t]+") by one blank.
QString foldBlanks(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool inRun = false;
  // Line feeds are not blanks here and end a run, so the line structure survives for the later
  // steps.
  for (const QChar c : text) {
    const bool blank = c == u' ' || c == u'\t';
    if (!blank) out += c;
    else if (!inRun) out += u' ';
    inRun = blank;
  }
  return out;
}

}  // namespace

QString wizardHtmlLinksToMarkdown(const QString& text) {
  if (text.isEmpty() || !text.contains(QStringLiteral("<a"))) return text;
  return replaceEach(text, anchor(), [](const QRegularExpressionMatch& m) {
    const QString target = m.captured(2).trimmed();
    const QString label = m.captured(3).trimmed();
    // A link without an address is reduced to its label, and one without a label shows its
    // address: an empty anchor to "u" becomes "[u](u)".
    if (target.isEmpty()) return label;
    return u'[' + (label.isEmpty() ? target : label) + QStringLiteral("](") + target + u')';
  });
}

QString _decodeHtmlEntities(const QString& text) {
  if (!text.contains(u'&')) return text;
  static const std::pair<QString, QString> kEntities[] = {
      {QStringLiteral("&nbsp;"), QStringLiteral(" ")},   {QStringLiteral("&amp;"), QStringLiteral("&")},
      {QStringLiteral("&lt;"), QStringLiteral("<")},     {QStringLiteral("&gt;"), QStringLiteral(">")},
      {QStringLiteral("&quot;"), QStringLiteral("\"")},  {QStringLiteral("&apos;"), QStringLiteral("'")},
      {QStringLiteral("&#39;"), QStringLiteral("'")},    {QStringLiteral("&laquo;"), QStringLiteral("«")},
      {QStringLiteral("&raquo;"), QStringLiteral("»")},  {QStringLiteral("&mdash;"), QStringLiteral("—")},
      {QStringLiteral("&ndash;"), QStringLiteral("–")},  {QStringLiteral("&hellip;"), QStringLiteral("…")},
  };
  QString out = text;
  // Named entities missing from the table stay as they are.
  for (const auto& [entity, replacement] : kEntities) out.replace(entity, replacement);
  static const Rx decimal(QStringLiteral("&#(\\d+);"));
  static const Rx hex(QStringLiteral("&#x([0-9a-fA-F]+);"));
  out = replaceEach(out, decimal, [](const QRegularExpressionMatch& m) { return codePoint(m, 10); });
  out = replaceEach(out, hex, [](const QRegularExpressionMatch& m) { return codePoint(m, 16); });
  return out;
}

QString wizardHtmlToMarkdown(const QString& html) {
  if (html.isEmpty()) return html;
  static const Rx blocks(QStringLiteral("<(script|style|head)[^>]*>.*?</\\1\\s*>"), kInsensitiveAll);
  static const Rx hidden(QStringLiteral("<(\\w+)\\b[^>]*\\bstyle\\s*=\\s*(['\"])[^'\"]*(?:display\\s*:\\s*none|"
                                        "visibility\\s*:\\s*hidden)[^'\"]*\\2[^>]*>.*?</\\1\\s*>"),
                         kInsensitiveAll);
  static const Rx heading(QStringLiteral("<h[1-6][^>]*>(.*?)</h[1-6]\\s*>"), kInsensitiveAll);
  static const Rx listItem(QStringLiteral("<li[^>]*>(.*?)</li\\s*>"), kInsensitiveAll);
  static const Rx lineBreak(QStringLiteral("<br\\s*/?>"), Rx::CaseInsensitiveOption);
  static const Rx blockEnd(QStringLiteral("</(p|div|tr|ul|ol|table|h[1-6])\\s*>"), Rx::CaseInsensitiveOption);
  static const Rx lineFeedBlanks(QStringLiteral(" *\\n *"));
  static const Rx manyLineFeeds(QStringLiteral("\\n{3,}"));

  QString t = html;
  // These elements go together with their content and before the tags are stripped; otherwise
  // script and style text would remain as visible text.
  t.remove(blocks);
  t.remove(hidden);
  // Links, headings, list items and breaks must be rewritten while their tags still exist, as
  // removeTags drops whatever is left.
  t = wizardHtmlLinksToMarkdown(t);
  t = replaceEach(t, heading, [](const QRegularExpressionMatch& m) {
    return QStringLiteral("\n\n## ") + m.captured(1).trimmed() + QStringLiteral("\n\n");
  });
  // Two items "a" and "b" in a ul become "\n- a\n- b", the closing ul adds a blank line, and the
  // final trim leaves "- a\n- b".
  t = replaceEach(t, listItem, [](const QRegularExpressionMatch& m) {
    return QStringLiteral("\n- ") + m.captured(1).trimmed();
  });
  t.replace(lineBreak, QStringLiteral("\n"));
  t.replace(blockEnd, QStringLiteral("\n\n"));
  t = removeTags(t);
  // Decoding comes after the tags are gone, so an escaped "&lt;b&gt;" ends up as the visible text
  // "<b>" and is not removed as a tag.
  t = _decodeHtmlEntities(t);
  t = foldBlanks(t);
  // Blanks around line feeds have to go first: "\n \n \n" becomes three line feeds in a row, which
  // the next step can then cut to two. Tabs are already blanks by now.
  t.replace(lineFeedBlanks, QStringLiteral("\n"));
  t.replace(manyLineFeeds, QStringLiteral("\n\n"));
  return t.trimmed();
}

}  // namespace app::wizard
