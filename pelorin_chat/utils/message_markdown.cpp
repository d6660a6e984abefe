#include "utils/message_markdown.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstring>

#include "app_ui_kit/markdown/markdown_table_codec.h"
#include "app_ui_kit/markdown/message_markdown.h"
#include "utils/links/pelorin_links.h"

namespace app {

namespace {

using kit::markdown::InlineParser;
using kit::markdown::InlineSyntax;
using kit::markdown::Node;

#define PATTERN(name, source)                                   \
  const QRegularExpression& name() {                            \
    static const QRegularExpression r(QStringLiteral(source)); \
    return r;                                                   \
  }

PATTERN(listLine, R"((?:^|\n)[ \t]{0,3}(?:[-*+]|\d{1,9}[.)])[ \t]+\S)")
PATTERN(cardLinkCandidate, R"((?i)(?:https?|pelorin)://\S+)")
PATTERN(spaceRun, R"([ \t]+)")
PATTERN(schemeLink, R"(^[A-Za-z][A-Za-z0-9+.\-]*:.+$)")
PATTERN(domainLink, R"(^[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)+(?:[/?#]\S*)?$)")
PATTERN(emailLink, R"(^[A-Za-z0-9_.+\-]+@[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)+$)")
#undef PATTERN

// The top-level names a bare domain may end in.
const char* const kTopLevelNames =
    "com|net|org|io|dev|app|me|info|biz|pro|online|site|store|shop|blog|news|live|life|world|today|tech|ai|tv|co|"
    "cc|fm|im|is|to|gg|chat|email|link|click|space|team|group|digital|network|systems|solutions|agency|expert|"
    "guru|plus|one|top|vip|xyz|club|fun|win|work|art|design|photo|video|game|games|money|market|finance|bank|"
    "travel|wiki|zone|host|cloud|codes|tools|run|page|new|ru|su|by|ua|kz|uz|am|ge|az|md|kg|tj|tm|tr|de|fr|it|"
    "es|nl|pl|cz|sk|uk|us|eu|cn|jp|kr|in|br|ca|au|ch|at|se|no|fi|dk|be|pt|gr|il|ae|rs";

const QSet<QString>& topLevelNames() {
  static const QSet<QString> names = [] {
    QSet<QString> out;
    for (const QString& name : QString::fromLatin1(kTopLevelNames).split(u'|')) out.insert(name);
    return out;
  }();
  return names;
}

// Whether a label is a known top-level name, in any case; labels are ASCII
// letters, digits, "_" and "-", lowered into a buffer of their own.
bool isTopLevelName(QStringView label) {
  constexpr qsizetype kLongest = 16;  // longer than any name in the list
  if (label.size() > kLongest) return false;
  char16_t lowered[kLongest];
  for (qsizetype i = 0; i < label.size(); ++i) {
    const char16_t c = label[i].unicode();
    lowered[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
  }
  return topLevelNames().contains(QString::fromRawData(reinterpret_cast<const QChar*>(lowered), label.size()));
}

QString autoLinkPatternSource() {
  return kit::MessageMarkdown::autoLinkAlternativesSource() +
         QStringLiteral(R"(|(?<![A-Za-z0-9_@.\-])(?:[A-Za-z0-9_\-]+\.)+(?:)") + QLatin1String(kTopLevelNames) +
         QStringLiteral(R"()(?![A-Za-z0-9_\-])(?::[0-9]+)?(?:[/?#][^\s\p{Zs}<>\])}]*)?)");
}

// Inline syntaxes see well-formed UTF-16 (the parser replaces lone surrogates).
constexpr QRegularExpression::MatchOptions kAnchoredNoCheck =
    QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption;

// This test runs at nearly every character of a message: ASCII only, inline.
char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }
// Whether `text` starts with `lowered` (lower-case ASCII) in any case.
bool startsWithAsciiNoCase(QStringView text, const char* lowered) {
  qsizetype i = 0;
  for (; lowered[i]; ++i)
    if (i >= text.size() || asciiLower(text[i].unicode()) != char16_t(lowered[i])) return false;
  return true;
}

// The ASCII classes of address characters: label characters (letters,
// digits, "_", "-") are e-mail characters too, with "." and "+".
enum AddressClass : unsigned char { kEmailChar = 1, kLabelChar = 2 };
constexpr std::array<unsigned char, 128> kAddressClasses = [] {
  std::array<unsigned char, 128> classes{};
  for (int c = 0; c < 128; ++c) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (word || c == '-') classes[size_t(c)] = kEmailChar | kLabelChar;
    else if (c == '.' || c == '+') classes[size_t(c)] = kEmailChar;
  }
  return classes;
}();
inline unsigned char addressClass(char16_t c) { return c < 128 ? kAddressClasses[c] : 0; }

// mayStartAddress() past its first tests: a run of e-mail characters from
// `pos` that ends in "@", or labels joined by "." where a later label is a
// known top-level name that no label character follows.
bool mayStartAddressRun(QStringView s, qsizetype pos, unsigned char kind, char16_t before, unsigned char beforeKind) {
  // An e-mail address: a run of its characters that ends in "@".
  const bool mayBeEmail = !(beforeKind & kEmailChar);
  // A bare domain: it ends at the first character that is neither a label
  // character nor a ".".
  bool mayBeDomain = (kind & kLabelChar) && before != u'@';
  if (!mayBeEmail && !mayBeDomain) return false;
  bool firstLabel = true;
  qsizetype labelStart = pos;
  for (qsizetype i = pos;; ++i) {
    const char16_t at = i < s.size() ? s[i].unicode() : u'\0';
    const unsigned char atKind = addressClass(at);
    if (atKind & kLabelChar) continue;
    if (mayBeDomain && !firstLabel && i > labelStart && isTopLevelName(s.sliced(labelStart, i - labelStart)))
      return true;
    if (!(atKind & kEmailChar)) return mayBeEmail && at == u'@';
    if (at == u'.') {
      firstLabel = false;
      labelStart = i + 1;
    } else {
      mayBeDomain = false;  // a "+"
      if (!mayBeEmail) return false;
    }
  }
}

// The second letter of the schemes and "www." by their first (lower-case
// letters), 0 where none starts: most words are let go on these two letters.
constexpr std::array<char16_t, 26> kPrefixSecondLetters = [] {
  std::array<char16_t, 26> second{};
  second[u'h' - u'a'] = u't';  // "http://", "https://"
  second[u'f' - u'a'] = u't';  // "ftp://"
  second[u'w' - u'a'] = u'w';  // "www."
  second[u'm' - u'a'] = u'a';  // "mailto:"
  second[u't' - u'a'] = u'e';  // "tel:"
  return second;
}();

// Whether one of the schemes or "www." of the pattern starts at `pos`, in
// any case, once its first two letters (lowered) are known to fit.
bool startsAddressPrefix(QStringView s, qsizetype pos, char16_t first) {
  static constexpr const char* kPrefixes[] = {"http://", "https://", "ftp://", "www.", "mailto:", "tel:"};
  for (const char* prefix : kPrefixes)
    if (first == char16_t(prefix[0]) && startsWithAsciiNoCase(s.sliced(pos), prefix)) return true;
  return false;
}

// mayStartAddress() with the character at `pos`, the one before it and
// their classes read by the caller.
inline bool mayStartAddressAfter(QStringView s, qsizetype pos, char16_t c, unsigned char kind, char16_t before,
                                 unsigned char beforeKind) {
  // Every prefix starts with a letter, an e-mail character.
  if (!(kind & kEmailChar)) return false;
  const char16_t lowered = asciiLower(c);
  if (lowered >= u'a' && lowered <= u'z') {
    const char16_t second = kPrefixSecondLetters[lowered - u'a'];
    if (second && pos + 1 < s.size() && asciiLower(s[pos + 1].unicode()) == second && startsAddressPrefix(s, pos, lowered))
      return true;
  }
  // After a label character or a "." neither an e-mail address nor a domain
  // starts.
  if ((beforeKind & kLabelChar) || before == u'.') return false;
  return mayStartAddressRun(s, pos, kind, before, beforeKind);
}

// Whether an address of the auto-link pattern may start at `pos` (never
// false where one starts). It runs at nearly every character of a message,
// so a position inside a run of letters is let go after a few comparisons,
// inline, and a word's start reads the word once.
inline bool mayStartAddress(QStringView s, qsizetype pos) {
  const char16_t c = s[pos].unicode();
  const char16_t before = pos > 0 ? s[pos - 1].unicode() : u' ';
  return mayStartAddressAfter(s, pos, c, addressClass(c), before, addressClass(before));
}

// The first position from `from` on, before `end`, where mayStartAddress()
// holds, or `end`: each character and its class are read once.
qsizetype nextAddressStart(QStringView s, qsizetype from, qsizetype end) {
  char16_t before = from > 0 ? s[from - 1].unicode() : u' ';
  unsigned char beforeKind = addressClass(before);
  for (qsizetype pos = from; pos < end; ++pos) {
    const char16_t c = s[pos].unicode();
    const unsigned char kind = addressClass(c);
    if (mayStartAddressAfter(s, pos, c, kind, before, beforeKind)) return pos;
    before = c;
    beforeKind = kind;
  }
  return end;
}

// The characters that end an address of the pattern's first two
// alternatives ("[^\s\p{Zs}<>\])}]": \s without Unicode properties is
// ASCII only).
bool endsAddress(char16_t c) {
  switch (c) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u' ':
    case u'<':
    case u'>':
    case u']':
    case u')':
    case u'}':
      return true;
    default:
      return c >= 0x80 && QChar::category(c) == QChar::Separator_Space;
  }
}

// The length of the address the auto-link pattern finds at `pos` when it is
// one of its first alternatives ("http://", "https://", "ftp://" or "www."
// and the characters up to a stop), or 0: the pattern is then asked. The
// pattern tries its alternatives in order, so one of these that matches is
// its match.
qsizetype schemeOrWwwAddressLength(QStringView s, qsizetype pos) {
  qsizetype prefix = 0;
  for (const char* p : {"http://", "https://", "ftp://", "www."}) {
    if (startsWithAsciiNoCase(s.sliced(pos), p)) {
      prefix = qsizetype(std::strlen(p));
      break;
    }
  }
  if (prefix == 0) return 0;
  qsizetype end = pos + prefix;
  while (end < s.size() && !endsAddress(s[end].unicode())) ++end;
  return end > pos + prefix ? end - pos : 0;
}

// The length of the e-mail address the auto-link pattern finds at `pos` (its
// fifth alternative: a run of e-mail characters not preceded by one, "@",
// and labels joined by "."), or 0: the pattern is then asked. Only where the
// earlier alternatives cannot match ("mailto:" and "tel:"), and never next
// to a character beyond ASCII (in case-insensitive matching a few of those
// match the pattern's ASCII letters).
qsizetype emailAddressLength(QStringView s, qsizetype pos) {
  const QStringView rest = s.sliced(pos);
  if (startsWithAsciiNoCase(rest, "mailto:") || startsWithAsciiNoCase(rest, "tel:")) return 0;
  if (pos > 0 && (s[pos - 1].unicode() >= 0x80 || (addressClass(s[pos - 1].unicode()) & kEmailChar))) return 0;
  const auto classAt = [&s](qsizetype i) { return i < s.size() ? addressClass(s[i].unicode()) : 0; };
  qsizetype i = pos;
  while (classAt(i) & kEmailChar) ++i;
  if (i == pos || i >= s.size() || s[i] != u'@') return 0;
  const qsizetype domain = ++i;
  while (classAt(i) & kLabelChar) ++i;
  if (i == domain) return 0;
  bool dotted = false;
  while (i < s.size() && s[i] == u'.' && (classAt(i + 1) & kLabelChar)) {
    ++i;
    while (classAt(i) & kLabelChar) ++i;
    dotted = true;
  }
  if (!dotted) return 0;
  for (qsizetype after = i; after < i + 2 && after < s.size(); ++after)
    if (s[after].unicode() >= 0x80) return 0;
  return i - pos;
}

// Addresses, tried before everything else at each position, so an address
// is never broken up by emphasis, escapes or links starting at the same place.
class AutoLinkSyntax final : public InlineSyntax {
 public:
  bool mayStartAt(const QString& s, qsizetype pos) const override { return mayStartAddress(s, pos); }
  qsizetype nextStart(const QString& s, qsizetype from, qsizetype end) const override {
    return nextAddressStart(s, from, end);
  }

  qsizetype match(InlineParser& parser, const QString& s, qsizetype pos) const override {
    QString found;
    if (const qsizetype length = schemeOrWwwAddressLength(s, pos)) {
      found = s.mid(pos, length);
    } else if (const qsizetype email = emailAddressLength(s, pos)) {
      found = s.mid(pos, email);
    } else {
      const QRegularExpressionMatch m = MessageMarkdown::autoLinkPattern().match(
          s, pos, QRegularExpression::NormalMatch, kAnchoredNoCheck);
      if (!m.hasMatch()) return 0;
      found = m.captured(0);
    }
    QString address;
    QString tail;
    MessageMarkdown::splitTrailingPunctuation(found, &address, &tail);
    if (address.isEmpty()) {
      parser.addText(found);
      return found.size();
    }
    Node link = Node::element(QStringLiteral("a"));
    link.children.push_back(Node::textNode(address));
    link.attributes = {{QStringLiteral("href"), address}, {QStringLiteral("autolink"), QStringLiteral("true")}};
    parser.addElement(std::move(link));
    if (!tail.isEmpty()) parser.addText(tail);
    return found.size();
  }
};

// A mention token stays one run of text, so emphasis never splits its id
// (ids may hold and begin with "_").
class MentionSyntax final : public InlineSyntax {
 public:
  bool mayStartAt(const QString& s, qsizetype pos) const override { return s[pos] == u'@'; }
  qsizetype nextStart(const QString& s, qsizetype from, qsizetype end) const override {
    while (from < end && s[from] != u'@') ++from;
    return from;
  }
  // MentionParser::pattern() at `pos`: "@" and 22 id characters.
  qsizetype match(InlineParser& parser, const QString& s, qsizetype pos) const override {
    constexpr qsizetype kLength = 1 + 22;
    if (s.size() - pos < kLength || s[pos] != u'@') return 0;
    for (qsizetype i = pos + 1; i < pos + kLength; ++i) {
      const char16_t c = s[i].unicode();
      if (!(addressClass(c) & kLabelChar)) return 0;
    }
    parser.addText(s.mid(pos, kLength));
    return kLength;
  }
};

// The message document, made once: a document keeps no state between parses
// and its syntaxes hold none, so parses on any thread share it.
const kit::markdown::MarkdownDocument& document() {
  static const kit::markdown::MarkdownDocument messageDocument = [] {
    kit::markdown::DocumentOptions options = kit::MessageMarkdown::dialectOptions();
    options.inlineSyntaxes = {std::make_shared<AutoLinkSyntax>(), std::make_shared<MentionSyntax>()};
    return kit::markdown::MarkdownDocument(std::move(options));
  }();
  return messageDocument;
}

bool isBlockTag(const QString& tag) {
  return tag == u"p" || tag == u"blockquote" || tag == u"pre" || tag == u"li" || tag == u"hr" || tag == u"tr" ||
         tag == u"td" || tag == u"th" || (tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6');
}

void appendStripped(const std::vector<Node>& nodes, QString& out) {
  for (const Node& n : nodes) {
    if (n.isText()) {
      out += MessageMarkdown::unescapeHtml(n.text);
    } else if (n.tag == u"br") {
      out += u' ';
    } else if (n.tag == u"img") {
      out += MessageMarkdown::unescapeHtml(n.attribute(QStringLiteral("alt")));
    } else {
      // A tight list item's text is followed directly by its nested list, an
      // HTML block's text by the next block: a space keeps the two apart.
      if ((isBlockTag(n.tag) || n.tag == u"ul" || n.tag == u"ol" || n.tag == u"table") && !out.isEmpty() &&
          !out.back().isSpace()) {
        out += u' ';
      }
      appendStripped(n.children, out);
      if (isBlockTag(n.tag)) out += u' ';
    }
  }
}

}  // namespace

std::optional<std::vector<Node>> MessageMarkdown::parse(const QString& text) {
  if (text.isEmpty()) return std::vector<Node>{};
  try {
    return document().parse(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool MessageMarkdown::mayHoldAddress(QStringView text) {
  return nextAddressStart(text, 0, text.size()) < text.size();
}

const QRegularExpression& MessageMarkdown::autoLinkPattern() {
  static const QRegularExpression r(autoLinkPatternSource(), QRegularExpression::CaseInsensitiveOption);
  return r;
}

std::optional<QString> MessageMarkdown::cardLinkUserId(const QString& address) {
  if (address.isEmpty()) return std::nullopt;
  const std::optional<QrPayload> card = QrPayload::tryParse(kit::MessageMarkdown::normalizeHref(address));
  if (!card || card->kind != QrPayloadKind::callingCard || !card->userId) return std::nullopt;
  return card->userId;
}

QString MessageMarkdown::unescapeHtml(const QString& text) { return kit::MessageMarkdown::unescapeHtml(text); }

void MessageMarkdown::splitTrailingPunctuation(const QString& found, QString* address, QString* tail) {
  kit::MessageMarkdown::splitTrailingPunctuation(found, address, tail);
}

QString MessageMarkdown::strip(const QString& text, const StripResolvers& resolvers) {
  if (text.isEmpty()) return text;
  const std::optional<std::vector<Node>> nodes = parse(text);
  if (!nodes) return text;
  QString flat;
  flat.reserve(text.size());
  appendStripped(*nodes, flat);
  QString out = flat.replace(spaceRun(), QStringLiteral(" ")).trimmed();
  if (resolvers.resolveMentionName) out = MentionParser::renderPlain(out, resolvers.resolveMentionName);
  if (resolvers.resolveCardLinkName) {
    out = renderCardLinksPlain(out, resolvers.resolveCardLinkName);
    out = renderBareUserIdsPlain(out, resolvers.resolveCardLinkName);
  }
  return out;
}

QString MessageMarkdown::renderCardLinksPlain(const QString& text, const UserNameResolver& resolver) {
  if (text.isEmpty() || !resolver) return text;
  QString out;
  qsizetype from = 0;
  for (auto it = cardLinkCandidate().globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(from, m.capturedStart() - from);
    from = m.capturedEnd();
    QString address;
    QString tail;
    splitTrailingPunctuation(m.captured(0), &address, &tail);
    const std::optional<QString> userId = cardLinkUserId(address);
    const QString name = userId ? resolver(*userId).trimmed() : QString();
    out += name.isEmpty() ? m.captured(0) : name + tail;
  }
  out += QStringView(text).mid(from);
  return out;
}

QString MessageMarkdown::renderBareUserIdsPlain(const QString& text, const UserNameResolver& resolver) {
  if (text.isEmpty() || !resolver) return text;
  QList<QPair<qsizetype, qsizetype>> addresses;
  for (auto it = cardLinkCandidate().globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    addresses.append({m.capturedStart(), m.capturedEnd()});
  }
  QString out;
  qsizetype from = 0;
  for (auto it = MentionParser::barePattern().globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const bool inAddress = std::any_of(addresses.cbegin(), addresses.cend(), [&](const auto& a) {
      return m.capturedStart() < a.second && m.capturedEnd() > a.first;
    });
    if (inAddress) continue;
    const QString name = resolver(m.captured(1)).trimmed();
    if (name.isEmpty()) continue;
    out += QStringView(text).mid(from, m.capturedStart() - from);
    out += name;
    from = m.capturedEnd();
  }
  out += QStringView(text).mid(from);
  return out;
}

bool MessageMarkdown::containsList(const QString& text) {
  return !text.isEmpty() && listLine().match(text).hasMatch();
}

bool MessageMarkdown::isTableSeparatorLine(const QString& line) { return kit::MarkdownTableCodec::isTableSeparatorLine(line); }

bool MessageMarkdown::containsTable(const QString& text) {
  if (text.isEmpty() || !text.contains(u'|') || !text.contains(u'-')) return false;
  for (const QString& line : text.split(u'\n')) {
    if (isTableSeparatorLine(line)) return true;
  }
  return false;
}

bool MessageMarkdown::looksLikeLink(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  for (QChar c : t) {
    if (c.isSpace()) return false;
  }
  return schemeLink().match(t).hasMatch() || domainLink().match(t).hasMatch() || emailLink().match(t).hasMatch();
}

}  // namespace app
