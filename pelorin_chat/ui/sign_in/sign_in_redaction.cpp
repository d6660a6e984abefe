#include "ui/sign_in/sign_in_redaction.h"

#include <QRegularExpression>

namespace app {

namespace {

// Every value of an address's query and fragment: "name=value" keeps its
// name, a part without a name goes whole. Sign-in providers put codes,
// tokens and passwords under many names, in the query or after the "#".
QString redactAddressValues(const QString& address) {
  const qsizetype start = address.indexOf(QRegularExpression(QStringLiteral("[?#]")));
  if (start < 0) return address;
  QString out = address.left(start);
  static const QRegularExpression part(QStringLiteral("([?#&;])([^?#&;]*)"));
  for (QRegularExpressionMatchIterator it = part.globalMatch(address, start); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += m.captured(1);
    const QString text = m.captured(2);
    if (text.isEmpty()) continue;
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    out += equals < 0 ? QStringLiteral("[redacted]") : text.left(equals + 1) + QStringLiteral("[redacted]");
  }
  return out;
}

}  // namespace

QString redactSignInSecrets(const QString& text) {
  // An address: a scheme of two letters or more (a drive letter is not one)
  // up to the next blank or quote.
  static const QRegularExpression address(
      QStringLiteral(R"((?<![A-Za-z0-9+.\-])[A-Za-z][A-Za-z0-9+.\-]+:[^\s"'<>]*)"));
  QString out;
  qsizetype done = 0;
  for (QRegularExpressionMatchIterator it = address.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(text).mid(done, m.capturedStart() - done);
    out += redactAddressValues(m.captured());
    done = m.capturedEnd();
  }
  out += QStringView(text).mid(done);
  // Outside an address, and inside a link that sits percent-encoded in
  // another text (its separators read "%3F", "%26", "%3D"): the values of
  // the names sign-in secrets go by; such a value ends at the next encoded
  // separator.
  static const QRegularExpression named(
      QStringLiteral(R"(((?:^|[?&;#\s+]|%3F|%26|%3B|%23|%20)(?:token|access_token|id_token|refresh_token|auth_token|)"
                     R"(session|sessionid|session_id|ss|secret|client_secret|password|passwd|user-id)(?:=|%3D)))"
                     R"((?:[^&;#\s"'<>%]|%(?!26|3D|3B|23|20)[0-9A-F]{2})*)"),
      QRegularExpression::CaseInsensitiveOption);
  out.replace(named, QStringLiteral("\\1[redacted]"));
  return out;
}

}  // namespace app
