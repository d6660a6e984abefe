#include "app_ui_kit/markdown/message_markdown.h"

#include <exception>

namespace kit {

namespace {

using markdown::BlockSyntax;
using markdown::DelimiterSyntax;
using markdown::DocumentOptions;

// A line holding nothing but a list marker starts a paragraph, so the marker
// stays visible instead of opening an empty list item.
class LiteralLoneMarkerSyntax final : public BlockSyntax {
 public:
  // "*", "+", "-" or 1 to 9 digits and "." or ")", then only spaces and tabs.
  bool startsParagraph(QStringView line) const override {
    if (line.isEmpty()) return false;
    const QChar c = line[0];
    qsizetype i = 1;
    if (c >= u'0' && c <= u'9') {
      while (i < line.size() && i < 10 && line[i] >= u'0' && line[i] <= u'9') ++i;
      if (i >= line.size() || (line[i] != u'.' && line[i] != u')')) return false;
      ++i;
    } else if (c != u'*' && c != u'+' && c != u'-') {
      return false;
    }
    for (; i < line.size(); ++i)
      if (line[i] != u' ' && line[i] != u'\t') return false;
    return true;
  }
};

const QRegularExpression& schemePrefix() {
  static const QRegularExpression r(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
  return r;
}
// A domain with a port ("example.com:8080/x") is an address, not a scheme.
const QRegularExpression& domainWithPort() {
  static const QRegularExpression r(QStringLiteral(R"(^[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)+:[0-9]+(?:[/?#].*)?$)"),
                                    QRegularExpression::DotMatchesEverythingOption);
  return r;
}
const QRegularExpression& wholeEmail() {
  static const QRegularExpression r(QStringLiteral(R"(^[A-Za-z0-9_.+\-]+@[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)+$)"));
  return r;
}
const QRegularExpression& wholeDomain() {
  static const QRegularExpression r(QStringLiteral(R"(^[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)+(?::[0-9]+)?(?:[/?#].*)?$)"),
                                    QRegularExpression::DotMatchesEverythingOption);
  return r;
}

}  // namespace

DocumentOptions MessageMarkdown::dialectOptions() {
  DocumentOptions options;
  options.blockSyntaxes.push_back(std::make_shared<LiteralLoneMarkerSyntax>());
  options.pipeTables = true;
  options.taskListItems = true;
  options.delimiterSyntaxes.push_back(DelimiterSyntax{u'~', 1, 2, QStringLiteral("del")});
  options.delimiterSyntaxes.push_back(DelimiterSyntax{u'+', 2, 2, QStringLiteral("u")});
  return options;
}

std::optional<std::vector<markdown::Node>> MessageMarkdown::parse(const QString& text) {
  if (text.isEmpty()) return std::vector<markdown::Node>{};
  try {
    // Made once: a document keeps no state between parses.
    static const markdown::MarkdownDocument document(dialectOptions());
    return document.parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QString MessageMarkdown::autoLinkAlternativesSource() {
  // Stop characters end an address: white space, "<", ">", "]", ")", "}".
  // An e-mail address never starts inside a run of its own characters (the
  // run's first character would have matched), which keeps a scan linear.
  return QStringLiteral(
      R"((?:https?|ftp)://[^\s\p{Zs}<>\])}]+)"
      R"(|www\.[^\s\p{Zs}<>\])}]+)"
      R"(|mailto:[A-Za-z0-9_.+\-]+@[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)+)"
      R"(|tel:\+?[0-9\s().\-]+)"
      R"(|(?<![A-Za-z0-9_.+\-])[A-Za-z0-9_.+\-]+@[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)+)");
}

const QRegularExpression& MessageMarkdown::autoLinkPattern() {
  static const QRegularExpression r(autoLinkAlternativesSource(), QRegularExpression::CaseInsensitiveOption);
  return r;
}

void MessageMarkdown::splitTrailingPunctuation(const QString& found, QString* address, QString* tail) {
  static const QString punctuation = autoLinkTrailingPunctuation();
  qsizetype end = found.size();
  while (end > 0 && punctuation.contains(found[end - 1])) --end;
  *address = found.left(end);
  *tail = found.mid(end);
}

QString MessageMarkdown::normalizeHref(const QString& address) {
  const QString t = address.trimmed();
  if (t.isEmpty()) return t;
  if (schemePrefix().match(t).hasMatch() && !domainWithPort().match(t).hasMatch()) return t;
  if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) return QStringLiteral("https://") + t;
  if (wholeEmail().match(t).hasMatch()) return QStringLiteral("mailto:") + t;
  if (wholeDomain().match(t).hasMatch()) return QStringLiteral("https://") + t;
  return t;
}

QString MessageMarkdown::unescapeHtml(const QString& text) {
  if (text.isEmpty() || !text.contains(u'&')) return text;
  QString out = text;
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  out.replace(QLatin1String("&#39;"), QLatin1String("'"));
  out.replace(QLatin1String("&apos;"), QLatin1String("'"));
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out;
}

}  // namespace kit
