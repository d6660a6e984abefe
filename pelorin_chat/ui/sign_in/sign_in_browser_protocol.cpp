// The sign-in browser helper's line protocol (see the header).
#include "ui/sign_in/sign_in_browser_protocol.h"

#include "ui/sign_in/web_auth_rules.h"

namespace app {

namespace web_auth {

namespace {

// A text on one line: line breaks and other control characters become spaces.
QByteArray oneLine(const QString& text) {
  QString flat = text;
  for (QChar& c : flat) {
    // A line break left in would end the message early, and the other side would read the rest as
    // a message of its own.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = u' ';
  }
  return flat.toUtf8();
}

// The line without its "\n"; nothing when too long, or when it holds another
// line break or a NUL.
std::optional<QByteArray> body(const QByteArray& line) {
  QByteArray text = line.endsWith('\n') ? line.chopped(1) : line;
  // The limit counts the text without its final line break, so 65536 bytes plus the break still
  // pass.
  if (text.size() > kMaxBrowserLine || text.contains('\n') || text.contains('\r') || text.contains('\0')) {
    return std::nullopt;
  }
  return text;
}

// isLetter() also accepts letters beyond ASCII, hence the 0x7f test on the first character.
// "my-app" passes; "1app" and an empty name do not.
bool validSchemeName(const QString& scheme) {
  if (scheme.isEmpty() || !scheme.front().isLetter() || scheme.front().unicode() > 0x7f) return false;
  for (QChar c : scheme) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
                    c == u'-' || c == u'.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

QByteArray startLine(const QString& callbackScheme, const QUrl& signInUrl) {
  // Spaces separate the fields, so the URL goes fully encoded: a raw space in it would give
  // parseStartLine a third field.
  return "start " + callbackScheme.toUtf8() + ' ' + signInUrl.toEncoded(QUrl::FullyEncoded) + '\n';
}

std::optional<BrowserStart> parseStartLine(const QByteArray& line) {
  const std::optional<QByteArray> text = body(line);
  if (!text || !text->startsWith("start ")) return std::nullopt;
  const QList<QByteArray> fields = text->mid(6).split(' ');
  // split keeps empty fields, so a doubled space between the scheme and the URL gives three fields
  // and is refused as well.
  if (fields.size() != 2) return std::nullopt;
  BrowserStart start{QString::fromUtf8(fields[0]), QUrl::fromEncoded(fields[1], QUrl::StrictMode)};
  // QUrl gives the scheme in lower case, so an address written as HTTPS passes the comparison
  // below.
  const QString scheme = start.signInUrl.scheme();
  if (!validSchemeName(start.callbackScheme) || !start.signInUrl.isValid() ||
      (scheme != u"https" && scheme != u"http")) {
    return std::nullopt;
  }
  return start;
}

QByteArray windowLine(quint64 id) { return "window " + QByteArray::number(id) + '\n'; }
QByteArray callbackLine(const QString& url) { return "callback " + oneLine(url) + '\n'; }
QByteArray closeLine() { return "close\n"; }
QByteArray logLine(const QString& text) { return "log " + oneLine(text) + '\n'; }

std::optional<BrowserMessage> parseBrowserLine(const QByteArray& line, const QString& callbackScheme) {
  const std::optional<QByteArray> text = body(line);
  if (!text) return std::nullopt;
  if (*text == "close") return BrowserMessage{BrowserEvent::close, 0, {}};
  if (text->startsWith("window ")) {
    const QByteArray digits = text->mid(7);
    // The largest 64-bit value, 18446744073709551615, has 20 digits; a larger number of 20 digits
    // is caught by ok below.
    if (digits.isEmpty() || digits.size() > 20) return std::nullopt;
    // toULongLong would also take a leading sign or blanks, which the protocol does not allow.
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    bool ok = false;
    const quint64 id = digits.toULongLong(&ok);
    if (!ok || id == 0) return std::nullopt;
    return BrowserMessage{BrowserEvent::window, id, {}};
  }
  if (text->startsWith("callback ")) {
    const QString url = QString::fromUtf8(text->mid(9));
    // The check runs on a strictly parsed URL, while the text itself is passed on as received.
    if (!isCallback(QUrl(url, QUrl::StrictMode), callbackScheme)) return std::nullopt;
    return BrowserMessage{BrowserEvent::callback, 0, url};
  }
  if (text->startsWith("log ")) return BrowserMessage{BrowserEvent::log, 0, QString::fromUtf8(text->mid(4))};
  return std::nullopt;
}

}  // namespace web_auth

}  // namespace app
