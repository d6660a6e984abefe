#pragma once
// Sign-in secrets in texts that are shown, shared, printed or logged: the
// values of sign-in tokens, session ids and reviewer codes in URL queries
// become "[redacted]".

#include <QString>

namespace app {

QString redactSignInSecrets(const QString& text);

}  // namespace app
