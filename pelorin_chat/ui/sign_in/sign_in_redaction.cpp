#include "ui/sign_in/sign_in_redaction.h"

#include <QRegularExpression>

namespace app {

QString redactSignInSecrets(const QString& text) {
  // A name is also found in a link that sits percent-encoded inside another
  // link's query value (a provider's message that quotes its sign-in link):
  // there its separators read "%3F", "%26", "%3D", and the value ends at the
  // next encoded separator.
  static const QRegularExpression query(
      QStringLiteral(R"(((?:^|[?&;\s+]|%3F|%26|%3B|%20)(?:token|session|sessionid|session_id|ss|secret|user-id)(?:=|%3D)))"
                     R"((?:[^&#\s"'<>%]|%(?!26|3D|3B|23|20)[0-9A-F]{2})*)"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(query, QStringLiteral("\\1[redacted]"));
  return out;
}

}  // namespace app
