/*
 * Replaces secret values in log text with *** before the text is passed on. redactLogText runs
 * three passes over the text: values inside listed XML elements, values after listed keys, and
 * registered literal values. The name lists and values live in one shared SecretNames, and the
 * public functions lock its mutex while they use it. Names are stored in lower case because the
 * passes lower-case what they find before looking it up.
 */
#include "app_log_kit/log_redaction.h"

#include <QMutex>
#include <QSet>
#include <algorithm>

namespace app {
namespace {

struct SecretNames {
  QMutex mutex;
  // Lower-cased names.
  QSet<QString> elements{"password", "oldpassword", "newpassword", "sessionid", "appsessionid", "authhash",
                         "hash",     "token",       "code",        "sharedsecret"};
  QSet<QString> keys{"password", "oldpassword", "newpassword", "sessionid", "appsessionid", "session",
                     "authhash", "hash",        "token",       "ssotoken",  "sso_token",    "sharedsecret",
                     "secret",   "pin",         "access_token", "refresh_token"};
  QStringList values;
  // (length, last letter) of every listed key: a cheap first test.
  bool keyShape[25][128] = {};

  // Marks are added but not taken back. "pin" marks row 3, column 'n'; another three-letter word
  // ending in n passes this test too and is then sorted out by the real lookup.
  void updateShapes() {
    for (const QString& k : keys) {
      if (k.size() <= 24 && !k.isEmpty() && k.back().unicode() < 128) keyShape[k.size()][k.back().unicode()] = true;
    }
  }
};

SecretNames& names() {
  // The instance is not destroyed, so text can still be masked while other statics go away.
  static SecretNames* instance = [] {
    auto* n = new SecretNames();
    n->updateShapes();
    return n;
  }();
  return *instance;
}

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-'; }

const QString kMask = QStringLiteral("***");

// <prefix:name attr>value</prefix:name> with a listed name: the value becomes ***.
QString maskElements(const QString& text, const QSet<QString>& elements) {
  QString out;
  qsizetype copied = 0;
  qsizetype pos = 0;
  while ((pos = text.indexOf(u'<', pos)) >= 0) {
    qsizetype nameStart = pos + 1;
    // A closing tag, or a '<' at the very end, opens no value.
    if (nameStart >= text.size() || text[nameStart] == u'/') {
      ++pos;
      continue;
    }
    qsizetype nameEnd = nameStart;
    while (nameEnd < text.size() && (isNameChar(text[nameEnd]) || text[nameEnd] == u':')) ++nameEnd;
    const qsizetype tagEnd = text.indexOf(u'>', nameEnd);
    // Skips a '<' that no name follows, as in "a < b", a tag that is not closed, and a
    // self-closing tag, which has no value.
    if (nameEnd == nameStart || tagEnd < 0 || text[tagEnd - 1] == u'/') {
      ++pos;
      continue;
    }
    const QString qname = text.mid(nameStart, nameEnd - nameStart);
    // Prefix and case do not count: "a:Token" is looked up as "token".
    const QString local = qname.mid(qname.lastIndexOf(u':') + 1).toLower();
    if (!elements.contains(local)) {
      // Scanning resumes right after the opening tag, so elements nested in an unlisted one are
      // still examined.
      pos = tagEnd + 1;
      continue;
    }
    // The closing tag is searched with the prefix and case of the opening one. If it is missing,
    // everything to the end of the text is masked.
    const QString closing = QStringLiteral("</") + qname;
    qsizetype close = text.indexOf(closing, tagEnd + 1);
    const qsizetype valueEnd = close < 0 ? text.size() : close;
    out += QStringView(text).mid(copied, tagEnd + 1 - copied);
    out += kMask;
    copied = valueEnd;
    pos = valueEnd;
  }
  // Any replacement moves copied past an opening tag, so 0 means that nothing was masked.
  if (copied == 0) return text;
  out += QStringView(text).mid(copied);
  return out;
}

// Tied to the 25 rows (lengths 0 to 24) of keyShape and to the buffer in isListedKey; these have
// to change together.
constexpr qsizetype kMaxKeyLength = 24;

// Case-insensitive lookup without allocating: the key is lower-cased into a
// small buffer first.
bool isListedKey(QStringView key, const QSet<QString>& keys) {
  // The key must not be longer than kMaxKeyLength, which maskKeyValues checks before calling. The
  // string made below borrows this buffer and must not outlive it.
  char16_t buffer[kMaxKeyLength];
  for (qsizetype i = 0; i < key.size(); ++i) buffer[i] = key[i].toLower().unicode();
  return keys.contains(QString::fromRawData(reinterpret_cast<const QChar*>(buffer), key.size()));
}

bool isValueEnd(QChar c) {
  return c.isSpace() || c == u'&' || c == u',' || c == u';' || c == u'"' || c == u'\'' || c == u'<' ||
         c == u')' || c == u']' || c == u'}' || c == u'|';
}

// Unlike isNameChar this refuses '-', so in "x-token=abc" the key found is "token".
bool isKeyChar(char16_t c) {
  if (c < 128) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
  return QChar(c).isLetterOrNumber();
}

// key=value, key: value, "key":"value" with a listed key: the value becomes ***.
QString maskKeyValues(const QString& text, const SecretNames& names) {
  const QSet<QString>& keys = names.keys;
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype size = text.size();
  QString out;
  qsizetype copied = 0;
  // The next '=' and ':' at or after a position, found with indexOf (which
  // scans many characters at a time) and kept until passed.
  qsizetype nextEquals = text.indexOf(u'='), nextColon = text.indexOf(u':');
  for (;;) {
    if (nextEquals < 0 && nextColon < 0) break;
    qsizetype i;
    // Takes whichever sign comes first, so matches are handled from left to right and copied only
    // moves forward.
    if (nextColon < 0 || (nextEquals >= 0 && nextEquals < nextColon)) {
      i = nextEquals;
      nextEquals = text.indexOf(u'=', i + 1);
    } else {
      i = nextColon;
      nextColon = text.indexOf(u':', i + 1);
    }
    qsizetype keyEnd = i;
    // Blanks may stand between the key (or its closing quote) and the sign.
    while (keyEnd > 0 && (s[keyEnd - 1] == u' ' || s[keyEnd - 1] == u'\t')) --keyEnd;
    if (keyEnd > 0 && s[keyEnd - 1] == u'"') --keyEnd;
    qsizetype keyStart = keyEnd;
    while (keyStart > 0 && keyEnd - keyStart <= kMaxKeyLength && isKeyChar(s[keyStart - 1])) --keyStart;
    // The scan back may go one character past the limit, so a longer word is recognised as too
    // long instead of being matched by its last 24 characters.
    if (keyStart == keyEnd || keyEnd - keyStart > kMaxKeyLength) continue;
    const char16_t c = s[keyEnd - 1];
    const char16_t last = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c < 128 ? c : QChar(c).toLower().unicode();
    if (last >= 128 || !names.keyShape[keyEnd - keyStart][last]) continue;
    if (!isListedKey(QStringView(text).mid(keyStart, keyEnd - keyStart), keys)) continue;
    qsizetype v = i + 1;
    while (v < size && (s[v] == u' ' || s[v] == u'\t')) ++v;
    char16_t quote = 0;
    if (v < size && (s[v] == u'"' || s[v] == u'\'')) quote = s[v++];
    qsizetype valueEnd = v;
    if (quote) {
      // A backslash escapes the next character: an escaped quote does not
      // end the value.
      while (valueEnd < size && s[valueEnd] != quote) valueEnd += s[valueEnd] == u'\\' ? 2 : 1;
      // A backslash as the last character steps one past the end.
      valueEnd = std::min(valueEnd, size);
    } else {
      while (valueEnd < size && !isValueEnd(QChar(s[valueEnd]))) ++valueEnd;
    }
    // An empty value stays as it is.
    if (valueEnd == v) continue;
    out += QStringView(text).mid(copied, v - copied);
    out += kMask;
    copied = valueEnd;
    // Scanning goes on after the masked value.
    if (nextEquals >= 0 && nextEquals < valueEnd) nextEquals = text.indexOf(u'=', valueEnd);
    if (nextColon >= 0 && nextColon < valueEnd) nextColon = text.indexOf(u':', valueEnd);
  }
  if (copied == 0) return text;
  out += QStringView(text).mid(copied);
  return out;
}

}  // namespace

void addLogSecretElementNames(const QStringList& list) {
  QMutexLocker lock(&names().mutex);
  for (const QString& n : list) names().elements.insert(n.toLower());
}

void addLogSecretKeyNames(const QStringList& list) {
  QMutexLocker lock(&names().mutex);
  for (const QString& n : list) names().keys.insert(n.toLower());
  // Without new marks the added keys would fail the first test and not be looked up.
  names().updateShapes();
}

void addLogSecretValue(const QString& value) {
  if (value.size() < 4) return;  // too short to tell apart from ordinary text
  QMutexLocker lock(&names().mutex);
  // Matched later as plain text, with case, wherever it stands.
  if (!names().values.contains(value)) names().values << value;
}

QStringList logSecretElementNames() {
  QMutexLocker lock(&names().mutex);
  return names().elements.values();
}

QStringList logSecretKeyNames() {
  QMutexLocker lock(&names().mutex);
  return names().keys.values();
}

QString redactLogText(const QString& text) {
  const bool maybeXml = text.contains(u'<');
  QMutexLocker lock(&names().mutex);
  // The key pass works on the output of the element pass, and the literal values come last, over
  // what both have left.
  QString out = maybeXml ? maskElements(text, names().elements) : text;
  out = maskKeyValues(out, names());  // finds its '=' and ':' itself
  for (const QString& value : names().values) {
    if (out.contains(value)) out.replace(value, kMask);
  }
  return out;
}

}  // namespace app
