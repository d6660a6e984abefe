/*
 * Builds the XML of a request body piece by piece and later fills in the session id. The builder
 * appends to one growing text, checks element names on opening and escapes text values. It
 * remembers the offset of the session placeholder, which withSession uses to make a filled copy,
 * so one body can serve several attempts with different sessions. Misuse, such as a bad name or an
 * unclosed element, throws.
 */
#include "soap/soap_body.h"

#include <stdexcept>

#include "server_log.h"

namespace app {

namespace {

void appendEscaped(QString& out, QChar c) {
  switch (c.unicode()) {
    case u'&': out += QLatin1String("&amp;"); break;
    case u'<': out += QLatin1String("&lt;"); break;
    case u'>': out += QLatin1String("&gt;"); break;
    case u'"': out += QLatin1String("&quot;"); break;
    case u'\'': out += QLatin1String("&apos;"); break;
    default: out += c;
  }
}

// Tab, line feed, carriage return and the rest from U+0020 up, without
// U+FFFE and U+FFFF; surrogates are judged in pairs by the caller.
bool isXmlCharacter(char16_t c) {
  if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r';
  return c != 0xFFFE && c != 0xFFFF;
}

// escapeXml of the text without the characters XML 1.0 cannot carry (a
// body holding one is refused by the server's reader); gives how many were
// left out.
qsizetype appendXmlText(QString& out, QStringView text) {
  qsizetype removed = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    // A proper pair is copied whole, with ++i stepping over its low half, so the test below meets
    // only unpaired surrogates.
    if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c.isSurrogate() || !isXmlCharacter(c.unicode())) {
      // The text "a", U+0001, "b" comes out as "ab" with a count of 1.
      ++removed;
      continue;
    }
    appendEscaped(out, c);
  }
  return removed;
}

}  // namespace

// Unlike appendXmlText it drops nothing: "a<b" becomes "a&lt;b", and a control character stays in.
QString escapeXml(QStringView text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) appendEscaped(out, c);
  return out;
}

bool isPlainXmlName(QStringView name) {
  if (name.isEmpty()) return false;
  auto letter = [](char16_t c) {
    // Judged by UTF-16 unit, so letters outside the basic plane are refused. So is a colon, which
    // rules out "soap:Body".
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= 0x80 && QChar(c).isLetter());
  };
  if (!letter(name.front().unicode())) return false;
  for (const QChar ch : name) {
    const char16_t c = ch.unicode();
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'-' && c != u'.') return false;
  }
  return true;
}

QString SoapBody::withSession(const QString& sessionId) const {
  if (_sessionAt < 0) return _text;
  QString out = _text;
  // Replaces by offset, not by search. In a body that starts with the session line the offset is
  // 11, the length of "<sessionId>".
  out.replace(_sessionAt, kSessionPlaceholder.size(), escapeXml(sessionId));
  return out;
}

void SoapBodyBuilder::startTag(QStringView name) {
  // Names are written without escaping, so this check keeps markup out of them. endTag needs none,
  // as its callers have passed the same name here first.
  if (!isPlainXmlName(name)) throw std::invalid_argument("not a plain XML element name: " + name.toString().toStdString());
  _body._text += QLatin1Char('<');
  _body._text += name;
  _body._text += QLatin1Char('>');
}

void SoapBodyBuilder::endTag(QStringView name) {
  _body._text += QLatin1String("</");
  _body._text += name;
  _body._text += QLatin1Char('>');
}

SoapBodyBuilder& SoapBodyBuilder::sessionLine() {
  if (_body._sessionAt >= 0) throw std::logic_error("a body has one session element");
  startTag(u"sessionId");
  // Taken after the start tag and before the placeholder. The builder only appends, so the offset
  // stays valid.
  _body._sessionAt = _body._text.size();
  _body._text += kSessionPlaceholder;
  endTag(u"sessionId");
  return *this;
}

SoapBodyBuilder& SoapBodyBuilder::text(QStringView name, QStringView value) {
  startTag(name);
  const qsizetype removed = appendXmlText(_body._text, value);
  endTag(name);
  if (removed > 0) {
    // Logs the element name and the count, not the value.
    serverClientLog().log(QStringLiteral("SoapBody"), ServerLogLevel::warning,
                          QStringLiteral("removed %1 characters XML 1.0 cannot carry from <%2>").arg(removed).arg(name),
                          {}, {});
  }
  return *this;
}

SoapBodyBuilder& SoapBodyBuilder::optionalText(QStringView name, const std::optional<QString>& value) {
  // No value writes no element at all, while an empty string writes <name></name>.
  return value ? text(name, *value) : *this;
}

SoapBodyBuilder& SoapBodyBuilder::integer(QStringView name, qint64 value) {
  startTag(name);
  _body._text += QString::number(value);
  endTag(name);
  return *this;
}

SoapBodyBuilder& SoapBodyBuilder::boolean(QStringView name, bool value) {
  startTag(name);
  _body._text += value ? QLatin1String("true") : QLatin1String("false");
  endTag(name);
  return *this;
}

SoapBodyBuilder& SoapBodyBuilder::begin(QStringView name) {
  startTag(name);
  _open.append(name.toString());
  return *this;
}

SoapBodyBuilder& SoapBodyBuilder::end() {
  if (_open.isEmpty()) throw std::logic_error("end() without begin()");
  // Closes the innermost open element: after begin("a") and begin("b"), the first end() closes b.
  endTag(_open.takeLast());
  return *this;
}

SoapBodyBuilder& SoapBodyBuilder::whitespace(QStringView blanks) {
  for (const QChar c : blanks) {
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') throw std::invalid_argument("whitespace only");
  }
  _body._text += blanks;
  return *this;
}

SoapBody SoapBodyBuilder::build() const {
  if (!_open.isEmpty()) throw std::logic_error("unclosed element " + _open.last().toStdString());
  // Gives a copy, so the builder keeps its own text.
  return _body;
}

}  // namespace app
