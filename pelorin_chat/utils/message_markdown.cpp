#include "utils/message_markdown.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

#include "ui/links/pelorin_links.h"

namespace app {

namespace {

const QString kTrailingPunctuation = QStringLiteral(".,;:!?)]}>");


#define PATTERN(name, source)                                   \
  const QRegularExpression& name() {                            \
    static const QRegularExpression r(QStringLiteral(source)); \
    return r;                                                   \
  }

PATTERN(fenceOpen, R"(^( {0,3})(`{3,}|~{3,})(.*)$)")
PATTERN(atxHeading, R"(^ {0,3}#{1,6}(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$)")
PATTERN(thematicBreak, R"(^ {0,3}(?:(?:\*[ \t]*){3,}|(?:-[ \t]*){3,}|(?:_[ \t]*){3,})$)")
PATTERN(quoteLine, R"(^ {0,3}> ?(.*)$)")
PATTERN(listItem, R"(^( {0,3})([-*+]|\d{1,9}[.)])([ \t]+)(.*)$)")
PATTERN(loneListMarker, R"(^ {0,3}(?:[-*+]|\d{1,9}[.)])[ \t]*$)")
PATTERN(setextUnderline, R"(^ {0,3}(?:=+|-+)[ \t]*$)")
PATTERN(taskBox, R"(^ {0,3}\[[ xX]\][ \t]+)")
PATTERN(separatorLine, R"(^[ \t]*\|?[ \t]*:?-{3,}:?[ \t]*(?:\|[ \t]*:?-{3,}:?[ \t]*)+\|?[ \t]*$)")
PATTERN(listLine, R"((?:^|\n)[ \t]{0,3}(?:[-*+]|\d{1,9}[.)])[ \t]+\S)")
PATTERN(cardLinkCandidate, R"((?i)(?:https?|pelorin)://\S+)")
PATTERN(spaceRun, R"([ \t]+)")
PATTERN(schemeLink, R"(^[A-Za-z][A-Za-z0-9+.\-]*:.+$)")
PATTERN(domainLink, R"(^[\w\-]+(?:\.[\w\-]+)+(?:[/?#]\S*)?$)")
PATTERN(emailLink, R"(^[\w.+\-]+@[\w\-]+(?:\.[\w\-]+)+$)")
PATTERN(angleAutolink, R"(^<([A-Za-z][A-Za-z0-9+.\-]{1,31}:[^\s<>]*|[\w.+\-]+@[\w\-]+(?:\.[\w\-]+)+)>)")
PATTERN(inlineAutolink, R"(^(?i)(?:(?:https?|ftp)://|www\.)[^\s<>\]\)\}]+)")
PATTERN(entity, R"(^&(?:#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z]{2,8});)")
#undef PATTERN

int indentOf(const QString& line) {
  int col = 0;
  for (QChar c : line) {
    if (c == u' ') ++col;
    else if (c == u'\t') col += 4 - col % 4;
    else break;
  }
  return col;
}

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

// Removes up to `columns` columns of leading indentation.
QString dedent(const QString& line, int columns) {
  int col = 0;
  qsizetype i = 0;
  while (i < line.size() && col < columns) {
    if (line[i] == u' ') ++col;
    else if (line[i] == u'\t') col += 4 - col % 4;
    else break;
    ++i;
  }
  return line.mid(i);
}

// ---- Inline flattening ----

bool isAsciiPunct(QChar c) { return c.unicode() < 128 && c.isPrint() && !c.isLetterOrNumber() && c != u' '; }
bool isPunctLike(QChar c) { return c.isPunct() || c.isSymbol(); }

struct Piece {
  QString text;  // literal text; for a delimiter run, one marker character
  bool delimiter = false;
  int count = 0;
  int original = 0;
  bool canOpen = false;
  bool canClose = false;
};

QString flattenInline(const QString& text);

QString decodeEntity(const QString& ref) {
  const QString body = ref.mid(1, ref.size() - 2);
  if (body.startsWith(u'#')) {
    bool ok = false;
    const uint code = (body.size() > 1 && (body[1] == u'x' || body[1] == u'X')) ? body.mid(2).toUInt(&ok, 16)
                                                                                : body.mid(1).toUInt(&ok, 10);
    if (!ok || code == 0 || code > 0x10FFFF) return QString(QChar(0xFFFD));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
  }
  static const QHash<QString, QString> named{{"amp", "&"},   {"lt", "<"},    {"gt", ">"},  {"quot", "\""},
                                             {"apos", "'"},  {"nbsp", " "},  {"copy", "©"}, {"reg", "®"},
                                             {"hellip", "…"}, {"mdash", "—"}, {"ndash", "–"}};
  const auto it = named.constFind(body);
  return it == named.cend() ? ref : *it;
}

// The end of the bracketed text that starts at `open` ("["), or -1.
qsizetype matchingBracket(const QString& s, qsizetype open) {
  int depth = 0;
  for (qsizetype i = open; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'\\') {
      ++i;
    } else if (c == u'[') {
      ++depth;
    } else if (c == u']') {
      if (--depth == 0) return i;
    }
  }
  return -1;
}

// After "]" at `close`: an inline destination "(...)"; gives the index past ")" or -1.
qsizetype inlineDestinationEnd(const QString& s, qsizetype close) {
  qsizetype i = close + 1;
  if (i >= s.size() || s[i] != u'(') return -1;
  int depth = 1;
  for (++i; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'\\') {
      ++i;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (--depth == 0) return i + 1;
    } else if (c == u'\n' && depth == 1 && i + 1 < s.size() && s[i + 1] == u'\n') {
      return -1;
    }
  }
  return -1;
}

void addDelimiterRun(std::vector<Piece>& pieces, const QString& s, qsizetype start, qsizetype length) {
  const QChar marker = s[start];
  const QChar before = start > 0 ? s[start - 1] : QChar(u' ');
  const QChar after = start + length < s.size() ? s[start + length] : QChar(u' ');
  const bool left = !after.isSpace() && (!isPunctLike(after) || before.isSpace() || isPunctLike(before));
  const bool right = !before.isSpace() && (!isPunctLike(before) || after.isSpace() || isPunctLike(after));
  Piece p;
  p.text = QString(marker);
  p.delimiter = true;
  p.count = p.original = int(length);
  if (marker == u'_') {
    p.canOpen = left && (!right || isPunctLike(before));
    p.canClose = right && (!left || isPunctLike(after));
  } else {
    p.canOpen = left;
    p.canClose = right;
  }
  pieces.push_back(p);
}

bool delimitersPair(const Piece& opener, const Piece& closer) {
  if (opener.text != closer.text || opener.count == 0) return false;
  const QChar marker = opener.text[0];
  if (marker == u'~' || marker == u'+') return opener.original == closer.original;
  if ((opener.canClose || closer.canOpen) && (opener.original + closer.original) % 3 == 0 &&
      !(opener.original % 3 == 0 && closer.original % 3 == 0)) {
    return false;
  }
  return true;
}

// Pairs delimiter runs the way emphasis, strike-through and underline do; paired
// markers vanish, unpaired ones stay as text.
QString resolveDelimiters(std::vector<Piece>& pieces) {
  for (size_t c = 0; c < pieces.size(); ++c) {
    Piece& closer = pieces[c];
    if (!closer.delimiter || !closer.canClose) continue;
    while (closer.count > 0) {
      qsizetype found = -1;
      for (qsizetype o = qsizetype(c) - 1; o >= 0; --o) {
        const Piece& opener = pieces[size_t(o)];
        if (opener.delimiter && opener.canOpen && delimitersPair(opener, closer)) {
          found = o;
          break;
        }
      }
      if (found < 0) break;
      Piece& opener = pieces[size_t(found)];
      const QChar marker = opener.text[0];
      const int use = (marker == u'~' || marker == u'+') ? opener.count
                      : (opener.count >= 2 && closer.count >= 2) ? 2
                                                                  : 1;
      opener.count -= use;
      closer.count -= use;
      for (size_t k = size_t(found) + 1; k < c; ++k) {
        pieces[k].canOpen = false;
        pieces[k].canClose = false;
      }
    }
  }
  QString out;
  for (const Piece& p : pieces) out += p.delimiter ? p.text.repeated(p.count) : p.text;
  return out;
}

QString flattenInline(const QString& s) {
  std::vector<Piece> pieces;
  QString literal;
  auto flushLiteral = [&] {
    if (!literal.isEmpty()) pieces.push_back(Piece{literal});
    literal.clear();
  };
  auto addLiteral = [&](const QString& text) {
    flushLiteral();
    pieces.push_back(Piece{text});
  };
  qsizetype i = 0;
  while (i < s.size()) {
    const QChar c = s[i];
    const QStringView rest = QStringView(s).mid(i);
    if (c == u'\\' && i + 1 < s.size() && isAsciiPunct(s[i + 1])) {
      literal += s[i + 1];
      i += 2;
      continue;
    }
    if (c == u'h' || c == u'H' || c == u'f' || c == u'F' || c == u'w' || c == u'W') {
      const bool wordBefore = i > 0 && (s[i - 1].isLetterOrNumber() || s[i - 1] == u'_');
      const QRegularExpressionMatch m = wordBefore ? QRegularExpressionMatch() : inlineAutolink().match(rest);
      if (m.hasMatch()) {
        literal += m.captured(0);
        i += m.capturedLength(0);
        continue;
      }
    }
    if (c == u'`') {
      qsizetype run = 1;
      while (i + run < s.size() && s[i + run] == u'`') ++run;
      qsizetype j = i + run;
      qsizetype close = -1;
      while (j < s.size()) {
        if (s[j] != u'`') {
          ++j;
          continue;
        }
        qsizetype r = 1;
        while (j + r < s.size() && s[j + r] == u'`') ++r;
        if (r == run) {
          close = j;
          break;
        }
        j += r;
      }
      if (close < 0) {
        literal += s.mid(i, run);
        i += run;
        continue;
      }
      QString code = s.mid(i + run, close - i - run);
      code.replace(u'\n', u' ');
      if (code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ') && !code.trimmed().isEmpty()) {
        code = code.mid(1, code.size() - 2);
      }
      addLiteral(code);
      i = close + run;
      continue;
    }
    if (c == u'<') {
      const QRegularExpressionMatch m = angleAutolink().match(rest);
      if (m.hasMatch()) {
        addLiteral(m.captured(1));
        i += m.capturedLength(0);
        continue;
      }
    }
    if (c == u'&') {
      const QRegularExpressionMatch m = entity().match(rest);
      if (m.hasMatch()) {
        literal += decodeEntity(m.captured(0));
        i += m.capturedLength(0);
        continue;
      }
    }
    if (c == u'[' || (c == u'!' && i + 1 < s.size() && s[i + 1] == u'[')) {
      const qsizetype open = c == u'!' ? i + 1 : i;
      const qsizetype close = matchingBracket(s, open);
      const qsizetype end = close < 0 ? -1 : inlineDestinationEnd(s, close);
      if (end > 0) {
        addLiteral(flattenInline(s.mid(open + 1, close - open - 1)));
        i = end;
        continue;
      }
    }
    if (c == u'*' || c == u'_' || c == u'~' || c == u'+') {
      qsizetype run = 1;
      while (i + run < s.size() && s[i + run] == c) ++run;
      const bool delimiter = (c == u'*' || c == u'_') || (c == u'~' && run <= 2) || (c == u'+' && run == 2);
      if (delimiter) {
        flushLiteral();
        addDelimiterRun(pieces, s, i, run);
      } else {
        literal += s.mid(i, run);
      }
      i += run;
      continue;
    }
    literal += c;
    ++i;
  }
  flushLiteral();
  return resolveDelimiters(pieces);
}

// The inline text of a paragraph's lines: leading blanks dropped, hard breaks
// read as one space, soft breaks kept as line feeds.
QString paragraphText(const QStringList& lines) {
  QString joined;
  for (qsizetype k = 0; k < lines.size(); ++k) {
    QString line = lines[k];
    qsizetype start = 0;
    while (start < line.size() && (line[start] == u' ' || line[start] == u'\t')) ++start;
    line = line.mid(start);
    if (k + 1 == lines.size()) {
      joined += line;
      break;
    }
    qsizetype end = line.size();
    while (end > 0 && line[end - 1] == u' ') --end;
    if (line.endsWith(u'\\')) {
      joined += line.left(line.size() - 1) + u' ';
    } else if (line.size() - end >= 2) {
      joined += line.left(end) + u' ';
    } else {
      joined += line.left(end) + u'\n';
    }
  }
  while (!joined.isEmpty() && (joined.back() == u' ' || joined.back() == u'\t')) joined.chop(1);
  return flattenInline(joined);
}

// ---- Block flattening ----

bool startsListItemWithContent(const QString& line, bool interruptingParagraph) {
  const QRegularExpressionMatch m = listItem().match(line);
  if (!m.hasMatch() || isBlank(m.captured(4))) return false;
  if (!interruptingParagraph) return true;
  const QString marker = m.captured(2);
  return marker.size() == 1 && !marker[0].isDigit() ? true : marker.startsWith(QLatin1String("1")) && marker.size() == 2;
}

bool interruptsParagraph(const QString& line) {
  return isBlank(line) || fenceOpen().match(line).hasMatch() || atxHeading().match(line).hasMatch() ||
         thematicBreak().match(line).hasMatch() || quoteLine().match(line).hasMatch() ||
         startsListItemWithContent(line, true);
}

QStringList splitRow(const QString& line) {
  QString row = line.trimmed();
  if (row.startsWith(u'|')) row.remove(0, 1);
  if (row.endsWith(u'|') && !row.endsWith(QLatin1String("\\|"))) row.chop(1);
  QStringList cells;
  QString cell;
  for (qsizetype i = 0; i < row.size(); ++i) {
    if (row[i] == u'\\' && i + 1 < row.size() && row[i + 1] == u'|') {
      cell += u'|';
      ++i;
    } else if (row[i] == u'|') {
      cells.append(cell.trimmed());
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  cells.append(cell.trimmed());
  return cells;
}

void flattenBlocks(const QStringList& lines, QString& out) {
  qsizetype i = 0;
  const qsizetype n = lines.size();
  while (i < n) {
    const QString& line = lines[i];
    if (isBlank(line)) {
      ++i;
      continue;
    }
    if (loneListMarker().match(line).hasMatch()) {
      // A marker alone stays text: a paragraph with it.
      QStringList para{line};
      for (++i; i < n && !interruptsParagraph(lines[i]); ++i) para.append(lines[i]);
      out += paragraphText(para) + u' ';
      continue;
    }
    if (const QRegularExpressionMatch m = fenceOpen().match(line);
        m.hasMatch() && !(m.captured(2)[0] == u'`' && m.captured(3).contains(u'`'))) {
      const int fenceIndent = int(m.captured(1).size());
      const QString fence = m.captured(2);
      QStringList code;
      for (++i; i < n; ++i) {
        const QString t = lines[i].trimmed();
        if (indentOf(lines[i]) < 4 && t.startsWith(fence[0]) && t.size() >= fence.size() &&
            t == QString(t.size(), fence[0])) {
          ++i;
          break;
        }
        code.append(dedent(lines[i], fenceIndent));
      }
      const QString body = code.join(u'\n');
      out += body + (code.isEmpty() ? QString() : QStringLiteral("\n")) + u' ';
      continue;
    }
    if (line.contains(u'|') && i + 1 < n && MessageMarkdown::isTableSeparatorLine(lines[i + 1])) {
      auto addRow = [&](const QString& row) {
        for (const QString& cell : splitRow(row)) out += flattenInline(cell) + u' ';
        out += u' ';
      };
      addRow(line);
      for (i += 2; i < n && !isBlank(lines[i]) && !interruptsParagraph(lines[i]); ++i) addRow(lines[i]);
      continue;
    }
    if (const QRegularExpressionMatch m = listItem().match(line); m.hasMatch()) {
      const int markerEnd = int(m.captured(1).size() + m.captured(2).size());
      int column = markerEnd;
      for (QChar c : m.captured(3)) column += c == u'\t' ? 4 - column % 4 : 1;
      const int spaces = column - markerEnd;
      const int contentColumn = markerEnd + (spaces > 4 ? 1 : spaces);
      QString first = m.captured(4);
      if (spaces > 4) first = QString(spaces - 1, u' ') + first;
      first.remove(taskBox());
      QStringList item{first};
      bool lastBlank = false;
      for (++i; i < n; ++i) {
        const QString& next = lines[i];
        if (isBlank(next)) {
          lastBlank = true;
          item.append(QString());
          continue;
        }
        if (indentOf(next) >= contentColumn) {
          item.append(dedent(next, contentColumn));
        } else if (!lastBlank && !interruptsParagraph(next) && !listItem().match(next).hasMatch()) {
          item.append(next);
        } else {
          break;
        }
        lastBlank = false;
      }
      flattenBlocks(item, out);
      out += u' ';
      continue;
    }
    if (const QRegularExpressionMatch m = atxHeading().match(line); m.hasMatch()) {
      out += flattenInline(m.captured(1).trimmed()) + u' ';
      ++i;
      continue;
    }
    if (indentOf(line) >= 4) {
      QStringList code;
      for (; i < n && (isBlank(lines[i]) || indentOf(lines[i]) >= 4); ++i) code.append(dedent(lines[i], 4));
      while (!code.isEmpty() && isBlank(code.back())) code.removeLast();
      out += code.join(u'\n') + QStringLiteral("\n ");
      continue;
    }
    if (quoteLine().match(line).hasMatch()) {
      QStringList inner;
      for (; i < n; ++i) {
        const QRegularExpressionMatch q = quoteLine().match(lines[i]);
        if (q.hasMatch()) inner.append(q.captured(1));
        else if (!isBlank(lines[i]) && !interruptsParagraph(lines[i]) && !inner.isEmpty() && !isBlank(inner.back()))
          inner.append(lines[i]);
        else
          break;
      }
      flattenBlocks(inner, out);
      out += u' ';
      continue;
    }
    if (thematicBreak().match(line).hasMatch()) {
      out += u' ';
      ++i;
      continue;
    }
    QStringList para{line};
    for (++i; i < n; ++i) {
      if (setextUnderline().match(lines[i]).hasMatch()) {
        ++i;  // the underline makes the paragraph a heading; both end in one space
        break;
      }
      if (interruptsParagraph(lines[i])) break;
      para.append(lines[i]);
    }
    out += paragraphText(para) + u' ';
  }
}

}  // namespace

QString MessageMarkdown::unescapeHtml(const QString& text) {
  if (text.isEmpty()) return text;
  QString out = text;
  out.replace(QLatin1String("&lt;"), QLatin1String("<"));
  out.replace(QLatin1String("&gt;"), QLatin1String(">"));
  out.replace(QLatin1String("&quot;"), QLatin1String("\""));
  out.replace(QLatin1String("&#39;"), QLatin1String("'"));
  out.replace(QLatin1String("&apos;"), QLatin1String("'"));
  out.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return out;
}

void MessageMarkdown::splitTrailingPunctuation(const QString& found, QString* address, QString* tail) {
  qsizetype end = found.size();
  while (end > 0 && kTrailingPunctuation.contains(found[end - 1])) --end;
  *address = found.left(end);
  *tail = found.mid(end);
}

QString MessageMarkdown::strip(const QString& text, const StripResolvers& resolvers) {
  if (text.isEmpty()) return text;
  QString flat;
  flat.reserve(text.size());
  QString normalized = text;
  normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  flattenBlocks(normalized.split(u'\n'), flat);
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
    const std::optional<QrPayload> card = address.isEmpty() ? std::nullopt : QrPayload::tryParse(address);
    const QString name = card && card->userId ? resolver(*card->userId).trimmed() : QString();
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

bool MessageMarkdown::isTableSeparatorLine(const QString& line) { return separatorLine().match(line).hasMatch(); }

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
