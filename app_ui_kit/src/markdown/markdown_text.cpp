/*
 * Turns raw markdown text into the forms the parser compares or stores: decoded references,
 * unescaped strings, percent-encoded targets, folded labels and table cells. Named references go
 * through a binary search of the included entity table, numeric ones are computed in place, and
 * unescapeString() shares that decoder with decodeCharacterReference(). The functions keep no
 * state between calls, and malformed input is not an error: it stays as literal text or gives 0 or
 * a null string.
 */
#include "markdown_text.h"

#include <QByteArray>
#include <cstring>

namespace kit::markdown::detail {

namespace {
#include "html_entities_table.inc"

// A character reference at `pos` ("&...;"): its decoded text and length, or 0.
qsizetype decodeReference(const QString& s, qsizetype pos, QString* decoded) {
  if (pos >= s.size() || s[pos] != u'&') return 0;
  qsizetype i = pos + 1;
  if (i < s.size() && s[i] == u'#') {
    ++i;
    const bool hex = i < s.size() && (s[i] == u'x' || s[i] == u'X');
    if (hex) ++i;
    const qsizetype digitsStart = i;
    uint value = 0;
    // The digit cap keeps `value` far from overflowing: at most 0xFFFFFF or 9999999. One digit
    // more leaves the loop on a digit instead of ";", so the reference is rejected.
    const int maxDigits = hex ? 6 : 7;
    while (i < s.size() && i - digitsStart < maxDigits) {
      const QChar c = s[i];
      int d = -1;
      if (isAsciiDigit(c)) d = c.unicode() - u'0';
      else if (hex && c >= u'a' && c <= u'f') d = c.unicode() - u'a' + 10;
      else if (hex && c >= u'A' && c <= u'F') d = c.unicode() - u'A' + 10;
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + uint(d);
      ++i;
    }
    if (i == digitsStart || i >= s.size() || s[i] != u';') return 0;
    // Zero, surrogates and values past the Unicode range still count as references but decode to
    // U+FFFD, so "&#0;" gives that character and length 4.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    const char32_t cp = value;
    *decoded = QString::fromUcs4(&cp, 1);
    return i + 1 - pos;
  }
  const qsizetype nameStart = i;
  while (i < s.size() && i - nameStart <= 32 && (isAsciiLetter(s[i]) || isAsciiDigit(s[i]))) ++i;
  if (i == nameStart || i >= s.size() || s[i] != u';' || !isAsciiLetter(s[nameStart])) return 0;
  const QString value = lookupEntity(QStringView(s).mid(nameStart, i - nameStart));
  if (value.isNull()) return 0;
  *decoded = value;
  return i + 1 - pos;
}
}  // namespace

QString lookupEntity(QStringView name) {
  if (name.isEmpty() || name.size() > 40) return {};
  const QByteArray key = name.toLatin1();
  const EntityRow* begin = std::begin(kEntityRows);
  const EntityRow* end = std::end(kEntityRows);
  // The binary search needs the table sorted in strcmp order, by byte and with case significant. A
  // row added out of order can make lookups miss.
  const EntityRow* it = std::lower_bound(begin, end, key.constData(),
                                         [](const EntityRow& row, const char* k) { return std::strcmp(row.name, k) < 0; });
  if (it == end || std::strcmp(it->name, key.constData()) != 0) return {};
  return QString::fromUtf8(it->utf8);
}

qsizetype decodeCharacterReference(const QString& s, qsizetype pos, QString* decoded) {
  return decodeReference(s, pos, decoded);
}

QString unescapeString(const QString& text) {
  if (!text.contains(u'\\') && !text.contains(u'&')) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    // Taking both characters at once keeps an escaped "&" from starting a reference: "\&amp;"
    // becomes "&amp;", not "&". A backslash before anything else, or at the end, stays.
    if (c == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1])) {
      out += text[i + 1];
      i += 2;
      continue;
    }
    if (c == u'&') {
      QString decoded;
      if (const qsizetype n = decodeReference(text, i, &decoded)) {
        out += decoded;
        i += n;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

QString normalizeUri(const QString& uri) {
  static const char* kHex = "0123456789ABCDEF";
  const auto isSafe = [](char16_t c) {
    // strchr() also finds the terminating zero, so without the `c != 0` test a NUL would pass as
    // safe.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           (c != 0 && c < 128 && std::strchr(";/?:@&=+$,-_.!~*'()#", char(c)) != nullptr);
  };
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  // Most addresses are all safe characters and valid escapes: they stay as they are.
  qsizetype kept = 0;
  while (kept < uri.size()) {
    const char16_t c = uri[kept].unicode();
    if (isSafe(c)) {
      ++kept;
    } else if (c == u'%' && kept + 2 < uri.size() && uri[kept + 1].unicode() < 128 && isHex(char(uri[kept + 1].unicode())) &&
               uri[kept + 2].unicode() < 128 && isHex(char(uri[kept + 2].unicode()))) {
      kept += 3;
    } else {
      break;
    }
  }
  if (kept == uri.size()) return uri;
  // Encoding works on UTF-8 bytes, so one character can give several escapes: "é" is C3 A9 and
  // becomes "%C3%A9".
  const QByteArray bytes = uri.toUtf8();
  QString out;
  out.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (isSafe(b)) {
      out += QChar(b);
    } else if (b == '%' && i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2])) {
      // The two hex digits are safe characters and follow in the next rounds. A "%" without them
      // becomes "%25".
      out += QLatin1Char('%');
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(kHex[b >> 4]);
      out += QLatin1Char(kHex[b & 15]);
    }
  }
  return out;
}

QString normalizeReference(QStringView label) {
  QString collapsed;
  collapsed.reserve(label.size());
  bool space = false;
  for (QChar c : label) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      space = true;
      continue;
    }
    // A space is written only once a later character arrives, which drops blanks at both ends: "
    // Foo \t bar " becomes "foo bar".
    if (space && !collapsed.isEmpty()) collapsed += u' ';
    space = false;
    collapsed += c;
  }
  QString folded = collapsed.toCaseFolded();
  folded.replace(QChar(0x00DF), QLatin1String("ss"));
  return folded;
}

QStringList splitPipeRow(QStringView line, bool keepEscapedPipes) {
  QStringList cells;
  forEachPipeCell(line, [&](QStringView cell) {
    QString text = cell.toString();
    // Unescaping has to follow the split, or the freed "|" would divide the cell: "a \| b | c"
    // gives "a | b" and "c".
    if (!keepEscapedPipes && cell.contains(QLatin1String("\\|"))) text.replace(QLatin1String("\\|"), QLatin1String("|"));
    cells.append(std::move(text));
  });
  return cells;
}

}  // namespace kit::markdown::detail
