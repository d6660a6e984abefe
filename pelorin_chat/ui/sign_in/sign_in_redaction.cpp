#include "ui/sign_in/sign_in_redaction.h"

#include <QRegularExpression>

namespace app {

QString redactSignInSecrets(const QString& text) {
  static const QRegularExpression query(
      QStringLiteral(R"(((?:^|[?&;\s])(?:token|session|sessionid|session_id|ss|secret|user-id)=)[^&#\s"'<>]*)"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(query, QStringLiteral("\\1[redacted]"));
  return out;
}

}  // namespace app
